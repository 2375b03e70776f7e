#pragma once

#include "ui/MacTheme.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace orvelle {

class MacTween;

// One hint to draw: its text and the mark's bounds in the host's coordinates.
struct MacInfoHint {
    QString text;
    QRectF anchor;
    bool operator==(const MacInfoHint&) const = default;
};

// The dark bubble and where it goes.
struct MacInfoBubble {
    static constexpr qreal maxWidth = 260;
    static constexpr QColor fill = MacTheme::fillHintDark;
    // The text's one-line width rounded up, plus 24, at most 260.
    static qreal preferredWidth(qreal textWidth) { return std::min(maxWidth, std::ceil(textWidth) + 24); }
    static qreal preferredWidth(const QString& text);
    // The bubble's top-left: aligned with the mark, 6 below it, kept 8 inside both sides of the host
    // (the left margin wins when the host is too narrow).
    static QPointF origin(const QRectF& anchor, qreal hostWidth, qreal bubbleWidth) {
        return {std::max<qreal>(8, std::min(hostWidth - bubbleWidth - 8, anchor.left())), anchor.bottom() + 6};
    }
    static QSizeF size(const QString& text);
    static void paint(QPainter& painter, const QPointF& origin, const QString& text);
};

// The overlay of one window or sheet that draws the hovered mark's hint; it never takes clicks or hover.
class MacInfoHintLayer : public QWidget {
    Q_OBJECT
public:
    // Lays a layer over `root` (the host) and keeps it covering the root.
    static MacInfoHintLayer* install(QWidget* root);
    // The layer of the nearest host above `widget`; none without one.
    static MacInfoHintLayer* find(QWidget* widget);

    const std::optional<MacInfoHint>& hint() const { return hint_; }
    // The first mark that reports wins until it clears its hint.
    void show(QWidget* mark, const QString& text);
    void clear(QWidget* mark);
    // Where the bubble is drawn now (empty without a hint), and how far it has faded in.
    QRectF bubbleRect() const;
    qreal bubbleOpacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    explicit MacInfoHintLayer(QWidget* root);
    QPointer<QWidget> mark_;
    std::optional<MacInfoHint> hint_;
    std::optional<MacInfoHint> drawn_;  // the hint on screen, kept while it fades out
    MacTween* fade_;
};

}  // namespace orvelle
