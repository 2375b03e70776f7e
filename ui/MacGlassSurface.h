#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace orvelle {

// A translucent rounded background that looks like glass: the tint, a bright rim fading from the top-left
// along the edges, and a soft shade inside the bottom-right edge. It fills the space it is given.
class MacGlassSurface : public QWidget {
    Q_OBJECT
public:
    MacGlassSurface(qreal cornerRadius, QColor tint, QWidget* parent = nullptr);

    // The rim's line width for a surface of this size: 0.085 × √(shorter side), kept between 0.7 and 1.4.
    static qreal rimWidth(QSizeF size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const QImage& innerShade(qreal dpr);

    qreal radius_;
    QColor tint_;
    QImage shade_;  // blurred once per size
};

}  // namespace orvelle
