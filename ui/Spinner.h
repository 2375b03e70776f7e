#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QPainter;
class QRectF;
class QWidget;

namespace orvelle::ui {

// The small circular progress spinner that busy buttons show in place of their icon: eight spokes whose
// brightness runs round once a second. The owner paints it where it wants; the spinner only keeps it
// turning while it spins and the owner is on screen.
class Spinner : public QObject {
    Q_OBJECT
public:
    explicit Spinner(QWidget* owner);

    void setSpinning(bool on);
    bool isSpinning() const { return spinning_; }

    void paint(QPainter& painter, const QRectF& box, const QColor& color) const;
    // The side of the small control size.
    static constexpr qreal smallSide = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> owner_;
    QVariantAnimation turn_;
    bool spinning_ = false;
};

}  // namespace orvelle::ui
