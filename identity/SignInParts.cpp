/*
 * Provides the shared building blocks of the sign-in screens: small widget factories, a base
 * screen and a message line. A screen fills its column between construction and finishPage(),
 * which centres the column vertically and places it in the page. Focus works as a pending request:
 * showing the screen or calling refocusTarget() raises it, and giveFocus() meets it as soon as the
 * target is enabled. The message line reserves its height while empty and grows with longer text.
 */
#include "identity/SignInParts.h"

#include "ui/Font.h"
#include "ui/Outset.h"
#include "ui/TextBlock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvelle::identity {

namespace {
const QMargins ghostInsets(6, 4, 6, 4);
}  // namespace

ui::TextButton* SignInParts::ghostButton(const QString& title, bool underlined, QColor colour,
                                        std::function<void()> action) {
    QFont font = ui::Font::system(13);
    font.setUnderline(underlined);
    ui::TextButton::Label label{.text = title, .font = font, .color = colour};
    auto* button = new ui::TextButton(label, {ui::InteractiveStyle::Hover::ghost, 8, ghostInsets});
    button->setAccessibleName(title);
    // The button is the connection's context, so the stored action is released with it. An empty
    // action makes the click do nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

QHBoxLayout* SignInParts::ghostButtonRow(QWidget* row) {
    // The same 4 pixels above and below go to the outset and to the layout margins; change them
    // together. The side insets are left out.
    const QMargins reach(0, ghostInsets.top(), 0, ghostInsets.bottom());
    ui::Outset::apply(row, reach);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(reach);
    return layout;
}

QWidget* SignInParts::gap(int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

QLabel* SignInParts::textLabel(const QString& text, qreal size, QColor colour) {
    auto* label = new QLabel(text);
    // Without this QLabel guesses the format and would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::Font::system(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

// Works on a copy of the label so that font, underline and colour survive. The accessible name is
// set separately and would otherwise keep the old title.
void SignInParts::setTitle(ui::TextButton* button, const QString& title) {
    auto label = button->label();
    label.text = title;
    button->setLabel(label);
    button->setAccessibleName(title);
}

SignInScreen::SignInScreen(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), onBack_(std::move(onBack)), columnWidget_(new QWidget) {
    columnWidget_->setFixedWidth(334);
    column_ = new QVBoxLayout(columnWidget_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    // First of two stretches; finishPage() adds the second, and widgets added in between end up
    // vertically centred.
    column_->addStretch(1);
}

// Call once, after the column is filled: anything added later would sit below the closing stretch.
// The stretch in the row pushes the fixed-width column to the right edge.
void SignInScreen::finishPage(Clock& clock, AuthPage::ChooserFactory chooser) {
    column_->addStretch(1);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(columnWidget_);
    new AuthPage(content, clock, std::move(chooser), this);
    setFixedSize(AuthPage::pageSize);
}

void SignInScreen::keyPressEvent(QKeyEvent* e) {
    // The window's exit command.
    if (e->key() == Qt::Key_Escape && onBack_) {
        onBack_();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Does not move the focus itself; a request that is already pending is met when the new target's
// enabled state next changes.
void SignInScreen::setFocusTarget(QWidget* target) {
    if (focusTarget_) focusTarget_->removeEventFilter(this);
    focusTarget_ = target;
    if (focusTarget_) focusTarget_->installEventFilter(this);
}

// If the target is disabled, for instance during a request, the focus waits until it is enabled
// again.
void SignInScreen::refocusTarget() {
    focusPending_ = true;
    giveFocus();
}

void SignInScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    focusPending_ = true;
    giveFocus();
}

void SignInScreen::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Drops an unmet request, so enabling the target while the screen is hidden does not take the
    // focus.
    focusPending_ = false;
}

bool SignInScreen::eventFilter(QObject* watched, QEvent* event) {
    // EnabledChange also arrives on disabling; giveFocus() checks the state and then does nothing.
    if (watched == focusTarget_ && event->type() == QEvent::EnabledChange) giveFocus();
    return QWidget::eventFilter(watched, event);
}

void SignInScreen::giveFocus() {
    // A disabled widget refuses the focus.
    if (!focusPending_ || !focusTarget_ || !focusTarget_->isEnabled()) return;
    // One request gives focus once, so later enabling does not pull it away from where the user
    // has moved.
    focusPending_ = false;
    focusTarget_->setFocus();
}

SignInMessage::SignInMessage(int height, qreal fontSize, QColor colour, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), height_(height), fontSize_(fontSize), colour_(colour), alignment_(alignment) {
    setMinimumHeight(height);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts call heightForWidth() only when the policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SignInMessage::heightForWidth(int width) const {
    if (text_.isEmpty() || width <= 0) return height_;
    const QSizeF size = ui::TextBlock(text_, ui::Font::system(fontSize_)).sizeForWidth(width);
    // With a reserved height of 20, text 16 high gives 20 and text 33.2 high gives 34; rounding up
    // keeps the last line from being clipped.
    return std::max(height_, int(std::ceil(size.height())));
}

void SignInMessage::setText(const std::optional<QString>& text) {
    const QString next = text.value_or(QString());
    // No text and an empty text count as the same, and setting the same message again causes
    // neither layout nor repaint.
    if (next == text_) return;
    text_ = next;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void SignInMessage::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::TextBlock block(text_, ui::Font::system(fontSize_));
    const QSizeF size = block.sizeForWidth(width());
    qreal x = 0;
    // Text 100 wide in a 300 wide widget starts at x = 100. Alignments other than the two centred
    // ones fall back to the left and top edges.
    if (alignment_ & Qt::AlignHCenter) x = (width() - size.width()) / 2;
    const qreal y = (alignment_ & Qt::AlignVCenter) ? (height() - size.height()) / 2 : 0;
    block.paint(p, QPointF(x, y), width(), colour_);
}

}  // namespace orvelle::identity
