#pragma once

#include <QColor>
#include <QWidget>

namespace orvelle::ui {

// A translucent rounded background that looks like glass (Drawing::paintGlass): the tint, a bright rim
// fading from the top-left along the edges, and a soft shade inside the bottom-right edge. It fills the
// space it is given and lets the pointer through to what lies on it.
class GlassSurface : public QWidget {
    Q_OBJECT
public:
    GlassSurface(qreal cornerRadius, QColor tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal radius_;
    QColor tint_;
};

}  // namespace orvelle::ui
