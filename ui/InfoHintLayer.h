#pragma once

#include "ui/Theme.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace orvelle::ui {

class Tween;

// One hint to draw: its text and the mark's bounds in the host's coordinates.
struct InfoHint {
    QString text;
    QRectF anchor;
    bool operator==(const InfoHint&) const = default;
};

// The dark bubble and where it goes.
struct InfoBubble {
    static constexpr qreal maxWidth = 260;
    static constexpr QColor fill = Theme::fillHintDark;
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
class InfoHintLayer : public QWidget {
    Q_OBJECT
public:
    // Lays a layer over `root` (the host) and keeps it covering the root.
    static InfoHintLayer* install(QWidget* root);
    // The layer of the nearest host above `widget`; none without one.
    static InfoHintLayer* find(QWidget* widget);

    const std::optional<InfoHint>& hint() const { return hint_; }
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
    explicit InfoHintLayer(QWidget* root);
    QPointer<QWidget> mark_;
    std::optional<InfoHint> hint_;
    std::optional<InfoHint> drawn_;  // the hint on screen, kept while it fades out
    Tween* fade_;
};

}  // namespace orvelle::ui
