#pragma once

#include "settingsmodels/LanguageList.h"

#include <QWidget>

#include <functional>

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::settingsmodels { class Translation; }
namespace orvelle::ui { class TextButton; }
namespace orvelle::settings {

class SpokenLanguagesPicker;

// The sheet around the language picker: headline with its hint, subtitle, close control, the picker and
// Done. Closing is up to the presenter: every way out calls `onClose`.
class LanguagesSheet : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString subtitle;
        QString hint;
    };
    static const Texts spokenTexts;
    static const Texts translationTexts;

    LanguagesSheet(Texts texts, settingsmodels::LanguageList& list, QObject* changes, const char* changeSignal,
                      std::function<void()> onClose, QWidget* parent = nullptr);

    static LanguagesSheet* spoken(settingsmodels::SpokenLanguages& languages, std::function<void()> onClose, QWidget* parent = nullptr);
    static LanguagesSheet* translation(settingsmodels::Translation& translation, std::function<void()> onClose,
                                          QWidget* parent = nullptr);

    SpokenLanguagesPicker* picker() const { return picker_; }
    ui::TextButton* doneButton() const { return done_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    std::function<void()> onClose_;
    SpokenLanguagesPicker* picker_;
    ui::TextButton* done_;
};

}  // namespace orvelle::settings
