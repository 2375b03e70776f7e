/*
 * Lays out and paints one toast as a row of icon disc, message and optional button. Width is
 * settled first and height follows from how the message wraps; measuring and painting both take
 * the message width from textWidth(), so they agree on the line breaks. Pointer and click events
 * are only passed on, as hoverChanged and the callback given at construction, and the card never
 * changes the toast itself.
 */
#include "ui/ToastView.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/TextBlock.h"
#include "ui/ToastActionButton.h"

#include <QPainter>

#include <cmath>

namespace orvelle::ui {

namespace {
constexpr qreal toastIconSide = 16, toastSpacing = 10, toastLeading = 14, vertical = 9, minHeight = 44;
}  // namespace

// Each bound can only shrink the result: an ideal width of 480 is cut to the limit of 300, then to
// 200 if that is offered.
qreal ToastTextWidth::width(qreal idealWidth, std::optional<qreal> proposedWidth) const {
    qreal w = std::min(limit, idealWidth);
    if (proposedWidth) w = std::min(w, *proposedWidth);
    return w;
}

// The text block reads the member toast_, not the moved-from parameter; this relies on toast_
// being declared before text_.
ToastView::ToastView(ToastCenter::Toast toast, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent),
      toast_(std::move(toast)),
      onAction_(std::move(onAction)),
      text_(std::make_unique<TextBlock>(toast_.text, Font::system(13, QFont::Medium), 0, 2)) {
    setAttribute(Qt::WA_Hover);
    // One accessible element that reads the message (and, as a child, the button).
    setAccessibleName(toast_.text);
    if (toast_.action) {
        button_ = new ToastActionButton(toast_.action->title, this);
        connect(button_, &QAbstractButton::clicked, this, [this] {
            if (onAction_) onAction_();
        });
    }
    // Comes after the button is created, because its width is part of the size hint.
    resize(sizeHint());
}

// Defined here because the header only forward-declares TextBlock, and unique_ptr needs the full
// type to delete it.
ToastView::~ToastView() = default;

qreal ToastView::chromeWidth() const {
    const qreal row = toastLeading + toastIconSide + toastSpacing;
    // Without a button this is 14 + 16 + 10 + 14 = 54; with one it is 69 plus the button's width.
    return button_ ? row + toastSpacing + 10 + button_->sizeHint().width() + 9 : row + 14;
}

qreal ToastView::textWidth(std::optional<qreal> cardWidth) const {
    std::optional<qreal> proposed;
    // A card narrower than its fixed parts would give a negative width, so the message gets 0
    // instead.
    if (cardWidth) proposed = std::max<qreal>(0, *cardWidth - chromeWidth());
    return ToastTextWidth{300}.width(text_->idealWidth(), proposed);
}

int ToastView::heightForWidth(int width) const {
    const qreal text = text_->sizeForWidth(textWidth(width)).height();
    const qreal button = button_ ? button_->sizeHint().height() : 0;
    // A 26-point button gives 26 + 18 = 44, exactly the minimum; text 32 high makes the card 50.
    return int(std::ceil(std::max(minHeight, std::max({toastIconSide, text, button}) + 2 * vertical)));
}

QSize ToastView::sizeHint() const {
    // Rounding up keeps the message from losing a fraction of a point and wrapping needlessly.
    const int w = int(std::ceil(chromeWidth() + textWidth()));
    return QSize(w, heightForWidth(w));
}

void ToastView::resizeEvent(QResizeEvent*) {
    if (!button_) return;
    const QSize b = button_->sizeHint();
    // The 9 on the right must match the one in chromeWidth(), or the gap to the message changes.
    button_->setGeometry(width() - 9 - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(QRectF(rect()), cornerRadius), fill);

    const qreal cy = height() / 2.0;
    const QRectF disc(toastLeading, cy - toastIconSide / 2, toastIconSide, toastIconSide);
    p.setPen(Qt::NoPen);
    p.setBrush(ToastCenter::discColor(toast_.kind));
    p.drawEllipse(disc);
    const qreal side = Glyphs::symbolSide(9);
    Glyphs::paint(p, ToastCenter::symbolName(toast_.kind), QRectF(disc.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  Qt::white, QFont::Bold);

    // Uses the actual width, since the host may make the card narrower than its hint.
    const qreal tw = textWidth(width());
    const QSizeF text = text_->sizeForWidth(tw);
    text_->paint(p, QPointF(disc.right() + toastSpacing, cy - text.height() / 2), tw, Qt::white);
}

void ToastView::enterEvent(QEnterEvent* e) {
    emit hoverChanged(true);
    QWidget::enterEvent(e);
}

void ToastView::leaveEvent(QEvent* e) {
    emit hoverChanged(false);
    QWidget::leaveEvent(e);
}

}  // namespace orvelle::ui
