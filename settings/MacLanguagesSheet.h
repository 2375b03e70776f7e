#pragma once

#include "settingsmodels/MacLanguageList.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class MacSpokenLanguages;
class MacSpokenLanguagesPicker;
class MacTranslation;
class TextButton;

// The sheet around the language picker: headline with its hint, subtitle, close control, the picker and
// Done. Closing is up to the presenter: every way out calls `onClose`.
class MacLanguagesSheet : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString subtitle;
        QString hint;
    };
    static const Texts spokenTexts;
    static const Texts translationTexts;

    MacLanguagesSheet(Texts texts, MacLanguageList& list, QObject* changes, const char* changeSignal,
                      std::function<void()> onClose, QWidget* parent = nullptr);

    static MacLanguagesSheet* spoken(MacSpokenLanguages& languages, std::function<void()> onClose, QWidget* parent = nullptr);
    static MacLanguagesSheet* translation(MacTranslation& translation, std::function<void()> onClose,
                                          QWidget* parent = nullptr);

    MacSpokenLanguagesPicker* picker() const { return picker_; }
    TextButton* doneButton() const { return done_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    std::function<void()> onClose_;
    MacSpokenLanguagesPicker* picker_;
    TextButton* done_;
};

}  // namespace orvelle
