#pragma once

#include "settingsmodels/LanguageList.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class SpokenLanguages;
class SpokenLanguagesPicker;
class Translation;
class TextButton;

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

    LanguagesSheet(Texts texts, LanguageList& list, QObject* changes, const char* changeSignal,
                      std::function<void()> onClose, QWidget* parent = nullptr);

    static LanguagesSheet* spoken(SpokenLanguages& languages, std::function<void()> onClose, QWidget* parent = nullptr);
    static LanguagesSheet* translation(Translation& translation, std::function<void()> onClose,
                                          QWidget* parent = nullptr);

    SpokenLanguagesPicker* picker() const { return picker_; }
    TextButton* doneButton() const { return done_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    std::function<void()> onClose_;
    SpokenLanguagesPicker* picker_;
    TextButton* done_;
};

}  // namespace orvelle
