#pragma once

#include "core/Clock.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace orvelle::notch { class NotchPillStrip; }
namespace orvelle::notch { class NotchTextWidths; }
namespace orvelle::ui { class TextMeasurer; }
namespace orvelle::onboarding {


struct DemoKeyframe {
    double time;
    QPointF point;
};

// The pointer's place at `t` on a keyframe track: the rest point after the last keyframe, the first
// keyframe's point before it, otherwise a smoothstep between the two keyframes around `t`.
QPointF demoKeyframePoint(double t, const QList<DemoKeyframe>& keys, QPointF rest);

// A strip of a film, drawn at 80 % about the film's top centre and moved across by `dx`.
void paintDemoStrip(QPainter& painter, notch::NotchPillStrip& strip, qreal dx = 0);

// The light menu bar of the teaching films' miniature desktop.
struct DemoMenuBar {
    static void paint(QPainter& painter, qreal width, qreal height);
};

// The drawn arrow pointer, its tip at `tip`, scaled about the tip (a click is 0.82).
struct DemoPointer {
    static void paint(QPainter& painter, QPointF tip, qreal scale);
};

// A teaching film: a 544.842 × 218 scene that is a pure function of the seconds since the film came on
// screen, taken modulo its length, redrawn at most 60 times a second on the clock. Under reduced motion
// it stands still at one moment, redrawn only for the first second while the strip settles into it. The
// frame has rounded corners, a faint border and a soft shadow.
class DemoFilm : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF frame{544.842, 218};
    static constexpr QMarginsF shadowRoom{24, 12, 24, 36};

    DemoFilm(Clock& clock, double length, double stillAt, QString label, QWidget* parent = nullptr);
    ~DemoFilm() override;

    // The film's time now (negative while the clock reads earlier than the start).
    double time() const;
    // Starts the film from its first second.
    void restart();
    // One frame: brings the scene to the film's time and redraws it.
    void step();
    bool isRunning() const { return tick_.active(); }
    double length() const { return length_; }
    const notch::NotchTextWidths& widths() const { return *widths_; }

protected:
    Clock& clock() const { return clock_; }
    // The film's strip: never on screen itself, drawn into the scene, its motion timed by the film's clock.
    notch::NotchPillStrip* makeStrip(int height);
    // The scene at `t`, in frame coordinates.
    virtual void paintScene(QPainter& painter, double t) = 0;
    // Called before a frame is drawn, with the film's time.
    virtual void advanceTo(double) {}

    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Clock& clock_;
    std::unique_ptr<ui::TextMeasurer> measurer_;
    std::unique_ptr<notch::NotchTextWidths> widths_;
    double length_;
    double stillAt_;
    Instant start_;
    TimerHandle tick_;
};

}  // namespace orvelle::onboarding
