#pragma once

#include "ui/Theme.h"

#include <QDialog>

#include <functional>

namespace orvelle::ui {

class SymbolButton;
class TextButton;

// The one confirmation dialog: a white card 343 wide with a bold title, a close button, the message and
// the buttons Cancel and a confirm button whose caption the caller chooses (red when the action destroys
// something). It closes itself on every way out; confirming runs `onConfirm` first and closes after, so
// the callback still sees the dialog. Escape cancels, Return confirms.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& message, const QString& confirmTitle, bool isDestructive,
                     std::function<void()> onConfirm, QWidget* parent = nullptr);

    // Opens a dialog over `window` (modal to that window) that deletes itself once closed.
    static ConfirmDialog* present(QWidget* window, const QString& title, const QString& message,
                                     const QString& confirmTitle, bool isDestructive, std::function<void()> onConfirm);

    SymbolButton* closeButton() const { return close_; }
    TextButton* cancelButton() const { return cancel_; }
    TextButton* confirmButton() const { return confirm_; }

    static constexpr int cardWidth = 343;
    static constexpr QColor destructiveFill = Theme::dangerFill;

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    void confirm();

    std::function<void()> onConfirm_;
    SymbolButton* close_;
    TextButton* cancel_;
    TextButton* confirm_;
};

}  // namespace orvelle::ui
