/*
 * A hovered mark calls show() and later clear(), and the layer paints the bubble over its host at
 * the fade's current opacity. Two copies of the hint make the fade-out possible: hint_ is what a
 * mark asks for now, while drawn_ is what is painted and outlasts it until the fade is back at 0.
 */
#include "ui/InfoHintLayer.h"

#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/TextBlock.h"
#include "ui/Theme.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace orvelle::ui {

namespace {
QFont bubbleFont() { return Font::system(12); }
TextBlock bubbleText(const QString& text) { return TextBlock(text, bubbleFont(), 4.2); }
}  // namespace

qreal InfoBubble::preferredWidth(const QString& text) {
    return preferredWidth(QFontMetricsF(bubbleFont()).horizontalAdvance(text));
}

QSizeF InfoBubble::size(const QString& text) {
    const qreal width = preferredWidth(text);
    return {width, bubbleText(text).sizeForWidth(width - 24).height() + 18};
}

void InfoBubble::paint(QPainter& p, const QPointF& origin, const QString& text) {
    const QRectF r(origin, size(text));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Drawing::drawShadow(p, r, 8, Drawing::Shadow{Theme::shadowHint, 8, QPointF(0, 3)});
    p.fillPath(Drawing::continuousRect(r, 8), fill);
    bubbleText(text).paint(p, r.topLeft() + QPointF(12, 9), r.width() - 24, Qt::white);
    p.restore();
}

InfoHintLayer::InfoHintLayer(QWidget* root) : QWidget(root), fade_(new Tween(this, InteractiveMotion::hover())) {
    connect(fade_, &Tween::valueChanged, this, [this](qreal v) {
        // show() also puts the fade at 0 when the text changes, but hint_ is set by then, so only
        // a finished fade-out drops the drawn hint.
        if (v == 0 && !hint_) drawn_.reset();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("InfoHintLayer"));
    root->installEventFilter(this);
    setGeometry(root->rect());
    raise();
}

InfoHintLayer* InfoHintLayer::install(QWidget* root) { return new InfoHintLayer(root); }

InfoHintLayer* InfoHintLayer::find(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* layer = w->findChild<InfoHintLayer*>(QString(), Qt::FindDirectChildrenOnly)) return layer;
    return nullptr;
}

bool InfoHintLayer::eventFilter(QObject* watched, QEvent* event) {
    // A child added later would stack above the layer, so it is raised again.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void InfoHintLayer::show(QWidget* mark, const QString& text) {
    // mark_ turns null when its widget is destroyed, so a mark deleted without clear() doesn't
    // block the next one.
    if (mark_ && mark_ != mark) return;
    mark_ = mark;
    hint_ = InfoHint{text, QRectF(mark->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(mark->size()))};
    // A new text fades in; the same text again (or a move between marks) changes nothing that fades.
    if (!drawn_ || drawn_->text != hint_->text) fade_->setTarget(0, false);
    drawn_ = hint_;
    fade_->setTarget(1, !MotionSettings::reducesMotion(this));
    raise();
    update();
}

void InfoHintLayer::clear(QWidget* mark) {
    if (mark_ != mark) return;
    mark_.clear();
    hint_.reset();
    fade_->setTarget(0, !MotionSettings::reducesMotion(this));
    // Covers a fade that is at 0 already, when no further value change may come to drop the hint.
    if (fade_->value() == 0) drawn_.reset();
    update();
}

QRectF InfoHintLayer::bubbleRect() const {
    if (!drawn_) return {};
    const QSizeF size = InfoBubble::size(drawn_->text);
    // In a host 300 wide, a bubble of 200 for a mark at 150 starts at 300 - 200 - 8 = 92.
    return QRectF(InfoBubble::origin(drawn_->anchor, width(), size.width()), size);
}

qreal InfoHintLayer::bubbleOpacity() const { return drawn_ ? fade_->value() : 0; }

void InfoHintLayer::paintEvent(QPaintEvent*) {
    if (!drawn_ || fade_->value() <= 0) return;
    QPainter p(this);
    p.setOpacity(fade_->value());
    InfoBubble::paint(p, bubbleRect().topLeft(), drawn_->text);
}

}  // namespace orvelle::ui
