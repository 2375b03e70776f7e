/*
 * Builds the whole card in the constructor, fixes its size, and leaves the rest to signals and
 * keys. Close and Cancel go straight to QDialog's reject(); the confirm button and the Return key
 * meet in confirm(), which calls the callback and then accept(). present() opens the dialog and
 * returns without waiting for an answer, so a confirmation reaches the caller through the
 * callback.
 */
#include "ui/ConfirmDialog.h"

#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orvelle::ui {

ConfirmDialog::ConfirmDialog(const QString& title, const QString& message, const QString& confirmTitle,
                                   bool isDestructive, std::function<void()> onConfirm, QWidget* parent)
    : QDialog(parent), onConfirm_(std::move(onConfirm)) {
    setWindowTitle(title);
    // Without a parent there is no window to block, so the dialog blocks the whole application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    // The rows bring their own margins, so the column adds none; the gap under the header is its
    // bottom margin of 10.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the title wraps, the close button stays at the top trailing corner.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 10);
    header->setSpacing(8);
    auto* titleLabel = new TextLabel(TextBlock(title, Font::system(18, QFont::Bold)), Theme::inkStrong);
    header->addWidget(titleLabel, 1, Qt::AlignTop);
    close_ = new SymbolButton({.name = QStringLiteral("xmark"),
                                  .size = 11,
                                  .weight = QFont::DemiBold,
                                  .color = Theme::inkSubdued,
                                  .frame = QSizeF(27.15, 27.15),
                                  .circle = Theme::fillSubtle},
                                 {InteractiveStyle::Hover::pale, 8, {}},
                                 QCoreApplication::translate("ConfirmDialog", "Close"));
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* messageBox = new QVBoxLayout;
    messageBox->setContentsMargins(24, 0, 24, 24);
    // The label is added even for an empty message, so the 24 points under it stay.
    messageBox->addWidget(new TextLabel(TextBlock(message, Font::system(14), 3), Theme::inkSubdued));
    column->addLayout(messageBox);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 24);
    buttons->setSpacing(12);
    // The stretch takes the spare width and pushes both buttons to the trailing edge.
    buttons->addStretch();
    cancel_ = new TextButton({.text = QCoreApplication::translate("ConfirmDialog", "Cancel"),
                                 .font = Font::system(14),
                                 .color = Theme::inkStrong,
                                 .fill = Qt::white,
                                 .stroke = Theme::lineControl,
                                 .plateRadius = 12,
                                 .sidePadding = 24,
                                 .height = 44},
                                {InteractiveStyle::Hover::surface, 8, {}});
    confirm_ = new TextButton({.text = confirmTitle,
                                  .font = Font::system(14),
                                  .color = Qt::white,
                                  .fill = isDestructive ? destructiveFill : QColor(Qt::black),
                                  .plateRadius = 12,
                                  .sidePadding = 28,
                                  .height = 44},
                                 {InteractiveStyle::Hover::fill, 8, {}});
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    // All rows have to be in the column before its height is measured, or the fixed size would be
    // too small.
    column->addLayout(buttons);

    // Always 343 wide; longer texts make the card taller, never wider.
    setFixedSize(cardWidth, column->heightForWidth(cardWidth));

    // The keyboard starts on the confirm button: Return confirms, Tab reaches Cancel, Escape cancels.
    startKeyboardOn(confirm_);
    // The dialog is not on screen yet; Qt remembers the choice and gives the button the keyboard
    // once the window is active.
    confirm_->setFocus(Qt::OtherFocusReason);

    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, &ConfirmDialog::confirm);
}

ConfirmDialog* ConfirmDialog::present(QWidget* window, const QString& title, const QString& message,
                                            const QString& confirmTitle, bool isDestructive, std::function<void()> onConfirm) {
    auto* dialog = new ConfirmDialog(title, message, confirmTitle, isDestructive, std::move(onConfirm), window);
    // Deletion comes through the event loop after closing, so a caller that keeps the returned
    // pointer should hold it in a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void ConfirmDialog::confirm() {
    // The callback runs while the dialog is still up; it closes afterwards.
    if (onConfirm_) onConfirm_();
    // The dialog has to survive the callback, because this call is made on it afterwards.
    accept();
}

// Keys get here when the focused child did not take them, so a focused Cancel can act on Return
// before this default does.
void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    // Return is the default action; Escape (the cancel action) is QDialog's own reject.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace orvelle::ui
