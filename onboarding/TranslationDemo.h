#pragma once

#include "notch/NotchGeometry.h"
#include "notch/NotchPillStripValues.h"
#include "notch/NotchState.h"
#include "onboarding/DemoFilm.h"

namespace orvelle::onboarding {

// The translate film: in 13 s the pointer opens the strip, turns translation to Arabic, an English
// sentence is spoken, and the Arabic sentence types itself into a message field.
class TranslationDemo : public DemoFilm {
    Q_OBJECT
public:
    static inline const QString spoken = QStringLiteral("See you tomorrow at 10.");
    static inline const QString typed = QStringLiteral("أراك غدًا في الساعة العاشرة.");
    static const QStringList tones;
    static const QStringList chipTexts;
    static constexpr QPointF rest{400, 200};
    static constexpr double loopSeconds = 13;
    static constexpr double stillSeconds = 10.5;

    static notch::NotchState notchState(double t);
    static bool isListOpen(double t);
    static double voiceLevel(double t);
    static notch::NotchTranslationDemo translationState(double t);
    static notch::NotchGeometry stripGeometry(notch::NotchState state, bool listOpen, const notch::NotchTextWidths& widths);
    static QList<DemoKeyframe> pointerKeys(const notch::NotchTextWidths& widths);
    static QPointF pointer(double t, const notch::NotchTextWidths& widths);
    static qreal pointerScale(double t);
    static qreal captionOpacity(double t);
    // The Arabic characters typed so far and their opacity.
    static qsizetype typedCount(double t);
    static qreal typedOpacity(double t);
    static QString accessibleLabel();

    TranslationDemo(Clock& clock, QWidget* parent = nullptr);

protected:
    void advanceTo(double t) override;
    void paintScene(QPainter& painter, double t) override;

private:
    notch::NotchPillStrip* strip_;
};

}  // namespace orvelle::onboarding
