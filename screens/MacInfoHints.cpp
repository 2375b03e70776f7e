/*
 * Shows a text bubble over a root widget while the pointer is on a small info mark. The mark
 * searches its ancestors for the overlay layer and hands it its text; the layer keeps one hint at
 * a time, tied to the mark that set it, and paints the bubble itself. The search happens on hover,
 * so a layer must already be installed on an ancestor, or nothing is shown.
 */
#include "screens/MacInfoHints.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/MacFont.h"
#include "ui/MacTextBlock.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace orvelle::screens {

namespace {
QFont bubbleFont() { return MacFont::system(12); }
MacTextBlock bubbleText(const QString& text) { return MacTextBlock(text, bubbleFont(), 4.2); }
}  // namespace

qreal MacInfoBubble::preferredWidth(const QString& text) {
    return preferredWidth(QFontMetricsF(bubbleFont()).horizontalAdvance(text));
}

QSizeF MacInfoBubble::size(const QString& text) {
    const qreal width = preferredWidth(text);
    // 24 is the padding of 12 on both sides and 18 the 9 above and below. They match the (12, 9)
    // offset in paint, so change them together.
    return {width, bubbleText(text).sizeForWidth(width - 24).height() + 18};
}

void MacInfoBubble::paint(QPainter& p, const QPointF& origin, const QString& text) {
    const QRectF r(origin, size(text));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Drawing::drawShadow(p, r, 8, Drawing::Shadow{QColor(0, 0, 0, 46), 8, QPointF(0, 3)});
    p.fillPath(Drawing::continuousRect(r, 8), fill);
    bubbleText(text).paint(p, r.topLeft() + QPointF(12, 9), r.width() - 24, Qt::white);
    p.restore();
}

MacInfoHintLayer::MacInfoHintLayer(QWidget* root) : QWidget(root) {
    // The layer covers the whole root, so without this it would take the clicks and hovers meant
    // for the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("MacInfoHintLayer"));
    root->installEventFilter(this);
    setGeometry(root->rect());
    raise();
}

MacInfoHintLayer* MacInfoHintLayer::install(QWidget* root) { return new MacInfoHintLayer(root); }

MacInfoHintLayer* MacInfoHintLayer::find(QWidget* widget) {
    // Looks only at direct children at each level on the way up, so the nearest layer wins.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* layer = w->findChild<MacInfoHintLayer*>(QString(), Qt::FindDirectChildrenOnly)) return layer;
    return nullptr;
}

bool MacInfoHintLayer::eventFilter(QObject* watched, QEvent* event) {
    // A child added later would stack above the layer, so that event raises it again, just as a
    // resize refits it.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void MacInfoHintLayer::show(QWidget* mark, const QString& text) {
    // The first mark keeps the bubble until it clears it; a request from another mark meanwhile is
    // dropped, not queued.
    if (mark_ && mark_ != mark) return;
    mark_ = mark;
    // Mapping to the parent also gives layer coordinates, because the layer fills the parent's
    // rect from (0, 0).
    hint_ = MacInfoHint{text, QRectF(mark->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(mark->size()))};
    raise();
    update();
}

void MacInfoHintLayer::clear(QWidget* mark) {
    if (mark_ != mark) return;
    mark_.clear();
    hint_.reset();
    update();
}

QRectF MacInfoHintLayer::bubbleRect() const {
    if (!hint_) return {};
    const QSizeF size = MacInfoBubble::size(hint_->text);
    return QRectF(MacInfoBubble::origin(hint_->anchor, width(), size.width()), size);
}

void MacInfoHintLayer::paintEvent(QPaintEvent*) {
    if (!hint_) return;
    QPainter p(this);
    MacInfoBubble::paint(p, bubbleRect().topLeft(), hint_->text);
}

MacInfoMark::MacInfoMark(const QString& hint, QWidget* parent) : QWidget(parent), hint_(hint) {
    setFixedSize(12, 12);
    setAccessibleName(hint);
}

void MacInfoMark::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    if (auto* layer = MacInfoHintLayer::find(this)) {
        if (hovering) layer->show(this, hint_);
        else layer->clear(this);
    }
}

void MacInfoMark::enterEvent(QEnterEvent*) { setHovering(true); }
void MacInfoMark::leaveEvent(QEvent*) { setHovering(false); }
// Hiding ends the hover too, so the bubble goes even if no leave event has come; a later one then
// changes nothing.
void MacInfoMark::hideEvent(QHideEvent*) { setHovering(false); }

void MacInfoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphs::paint(p, QStringLiteral("HomeInfo"), rect(), QColor(156, 163, 175));
}

}  // namespace orvelle::screens
