#pragma once

#include "ui/Theme.h"

#include <QWidget>

namespace orvelle::ui {

// Marks a history entry whose text the optimise mode rewrote: a pale orange capsule with the magic glyph
// and "Optimized". Always at its own size.
class OptimisedBadge : public QWidget {
    Q_OBJECT
public:
    explicit OptimisedBadge(QWidget* parent = nullptr);

    // The room the history rows keep for the badge: measured once per process, then the same on every read.
    static qreal width();
    // The rule behind width(): the label's measured width rounded up to a whole point, plus 22 and 8.
    static qreal widthFor(qreal labelWidth);

    static constexpr QColor tint = Theme::accent;
    static constexpr QColor ground = Theme::accentWash;
    static const QString label;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace orvelle::ui
