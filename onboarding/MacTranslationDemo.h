#pragma once

#include "notch/MacNotchGeometry.h"
#include "notch/MacNotchPillStripValues.h"
#include "notch/MacNotchState.h"
#include "onboarding/MacDemoFilm.h"

namespace orvelle {

// The translate film: in 13 s the pointer opens the strip, turns translation to Arabic, an English
// sentence is spoken, and the Arabic sentence types itself into a message field.
class MacTranslationDemo : public MacDemoFilm {
    Q_OBJECT
public:
    static inline const QString spoken = QStringLiteral("See you tomorrow at 10.");
    static inline const QString typed = QStringLiteral("أراك غدًا في الساعة العاشرة.");
    static const QStringList tones;
    static const QStringList chipTexts;
    static constexpr QPointF rest{400, 200};
    static constexpr double loopSeconds = 13;
    static constexpr double stillSeconds = 10.5;

    static MacNotchState notchState(double t);
    static bool isListOpen(double t);
    static double voiceLevel(double t);
    static MacNotchTranslationDemo translationState(double t);
    static MacNotchGeometry stripGeometry(MacNotchState state, bool listOpen, const MacNotchTextWidths& widths);
    static QList<DemoKeyframe> pointerKeys(const MacNotchTextWidths& widths);
    static QPointF pointer(double t, const MacNotchTextWidths& widths);
    static qreal pointerScale(double t);
    static qreal captionOpacity(double t);
    // The Arabic characters typed so far and their opacity.
    static qsizetype typedCount(double t);
    static qreal typedOpacity(double t);
    static QString accessibleLabel();

    MacTranslationDemo(Clock& clock, QWidget* parent = nullptr);

protected:
    void advanceTo(double t) override;
    void paintScene(QPainter& painter, double t) override;

private:
    MacNotchPillStrip* strip_;
};

}  // namespace orvelle
