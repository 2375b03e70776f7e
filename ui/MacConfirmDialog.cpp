/*
 * Builds a modal card with a title, a message and two buttons, and runs a callback if the user
 * confirms. The constructor lays out and wires everything; present() is the route that also opens
 * the dialog and lets it delete itself. The confirm button and the Return key both end in
 * confirm(), which calls the callback and then accepts. The close button, the cancel button and
 * Escape end in QDialog's reject, which leaves the callback uncalled.
 */
#include "ui/MacConfirmDialog.h"

#include "ui/MacFont.h"
#include "ui/MacSymbolButton.h"
#include "ui/MacTextButton.h"
#include "ui/MacTextLabel.h"
#include "ui/MacTheme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orvelle {

namespace {
}  // namespace

MacConfirmDialog::MacConfirmDialog(const QString& title, const QString& message, const QString& confirmTitle,
                                   bool isDestructive, std::function<void()> onConfirm, QWidget* parent)
    : QDialog(parent), onConfirm_(std::move(onConfirm)) {
    setWindowTitle(title);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Qt fills the background with the palette's Window colour, so setting it to white keeps the
    // card white whatever the desktop theme. The palette is changed as a copy and takes effect
    // only with setPalette.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the title wraps, the close button stays at the top trailing corner.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 10);
    header->setSpacing(8);
    auto* titleLabel = new MacTextLabel(MacTextBlock(title, MacFont::system(18, QFont::Bold)), MacTheme::inkStrong);
    // Stretch 1 against the close button's 0 gives the title all the spare width, which pushes the
    // button to the trailing edge.
    header->addWidget(titleLabel, 1, Qt::AlignTop);
    close_ = new MacSymbolButton({.name = QStringLiteral("xmark"),
                                  .size = 11,
                                  .weight = QFont::DemiBold,
                                  .color = MacTheme::inkSubdued,
                                  .frame = QSizeF(27.15, 27.15),
                                  .circle = MacTheme::fillSubtle},
                                 {MacInteractiveStyle::Hover::pale, 8, {}},
                                 QCoreApplication::translate("MacConfirmDialog", "Close"));
    header->addWidget(close_, 0, Qt::AlignTop);
    // The widgets in the header were created without a parent. Adding the row to the dialog's own
    // layout makes the dialog their parent, so it deletes them; the two rows below rely on the
    // same step.
    column->addLayout(header);

    auto* messageBox = new QVBoxLayout;
    // With 24 on each side, a 343 wide card leaves the message 295 to wrap in. The top margin is 0
    // because the header already ends with 10 of its own.
    messageBox->setContentsMargins(24, 0, 24, 24);
    messageBox->addWidget(new MacTextLabel(MacTextBlock(message, MacFont::system(14), 3), MacTheme::inkSubdued));
    column->addLayout(messageBox);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 24);
    buttons->setSpacing(12);
    // The stretch comes before the buttons and takes the spare width, so they sit together at the
    // trailing edge.
    buttons->addStretch();
    cancel_ = new MacTextButton({.text = QCoreApplication::translate("MacConfirmDialog", "Cancel"),
                                 .font = MacFont::system(14),
                                 .color = MacTheme::inkStrong,
                                 .fill = Qt::white,
                                 .stroke = MacTheme::lineControl,
                                 .plateRadius = 12,
                                 .sidePadding = 24,
                                 .height = 44},
                                {MacInteractiveStyle::Hover::surface, 8, {}});
    confirm_ = new MacTextButton({.text = confirmTitle,
                                  .font = MacFont::system(14),
                                  .color = Qt::white,
                                  .fill = isDestructive ? destructiveFill : QColor(Qt::black),
                                  .plateRadius = 12,
                                  .sidePadding = 28,
                                  .height = 44},
                                 {MacInteractiveStyle::Hover::fill, 8, {}});
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);

    // Always 343 wide; longer texts make the card taller, never wider.
    setFixedSize(cardWidth, column->heightForWidth(cardWidth));

    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, &MacConfirmDialog::confirm);
}

MacConfirmDialog* MacConfirmDialog::present(QWidget* window, const QString& title, const QString& message,
                                            const QString& confirmTitle, bool isDestructive, std::function<void()> onConfirm) {
    auto* dialog = new MacConfirmDialog(title, message, confirmTitle, isDestructive, std::move(onConfirm), window);
    // The dialog is deleted once it closes, so the returned pointer is good only until then.
    // open() returns at once, which means the outcome reaches the caller through the callback and
    // not through this call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// An empty callback is allowed and the dialog then just closes; calling an empty std::function
// would throw. The callback must leave the dialog alive, because accept() still runs on it
// afterwards.
void MacConfirmDialog::confirm() {
    // The callback runs while the dialog is still up; it closes afterwards.
    if (onConfirm_) onConfirm_();
    accept();
}

void MacConfirmDialog::keyPressEvent(QKeyEvent* event) {
    // Return is the default action; Escape (the cancel action) is QDialog's own reject.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning here keeps the key from QDialog, whose own handling of Return looks for a
        // default QPushButton to click.
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace orvelle
