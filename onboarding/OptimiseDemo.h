#pragma once

#include "notch/NotchGeometry.h"
#include "notch/NotchState.h"
#include "onboarding/DemoFilm.h"

#include <memory>

namespace orvelle::notch { class NotchPillStrip; }
namespace orvelle::onboarding {


// The optimise film: in 15 s the pointer selects a message, opens the strip, clicks optimise, the user
// asks for a shorter and friendlier message, and the rewrite types itself in.
class OptimiseDemo : public DemoFilm {
    Q_OBJECT
public:
    static inline const QString written = QStringLiteral(
        "Hi, just checking in again about the invoice from last month, it\u2019s now quite overdue and I\u2019d really "
        "appreciate it if someone could look into this.");
    static inline const QString rewritten =
        QStringLiteral("Hi, a quick follow-up on last month\u2019s invoice. Could someone take a look this week? Thanks!");
    static inline const QString request = QStringLiteral("Make it shorter and friendlier");
    static const QList<DemoKeyframe> pointerKeys;
    static constexpr QPointF rest{470, 196};
    static constexpr double loopSeconds = 15;
    static constexpr double stillSeconds = 4.0;

    // What the message card shows at a moment.
    struct Card {
        bool isRewrite = false;
        qsizetype selected = 0;  // characters selected from the start (written message)
        qsizetype typed = 0;     // characters shown (rewrite); the rest keep their place unseen
        qreal opacity = 1;
        bool operator==(const Card&) const = default;
    };
    struct Caption {
        QString text;
        qreal opacity = 0;
        bool operator==(const Caption&) const = default;
    };

    static notch::NotchState notchState(double t);
    static Card messageCard(double t);
    static Caption requestCaption(double t);
    static double voiceLevel(double t);
    static QPointF pointer(double t);
    static qreal pointerScale(double t);
    // The strip's look for the film's states, with a cutout 150 wide.
    static notch::NotchGeometry stripGeometry(notch::NotchState state, const notch::NotchTextWidths& widths);

    OptimiseDemo(Clock& clock, QWidget* parent = nullptr);

protected:
    void advanceTo(double t) override;
    void paintScene(QPainter& painter, double t) override;

private:
    notch::NotchPillStrip* strip_;
};

}  // namespace orvelle::onboarding
