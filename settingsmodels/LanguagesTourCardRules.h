#pragma once

#include "settingsmodels/LanguagesTourStep.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

namespace orvelle::settingsmodels {

// What the tour's card says and offers on each step.
struct LanguagesTourCardText {
    enum class Eyebrow { none, stepLabel, check };
    Eyebrow eyebrow = Eyebrow::none;
    QString stepLabel;  // "Step 2 of 3"
    QString title;
    QString body;
    std::optional<QString> primary;    // calls onNext on intro, onEnd elsewhere
    std::optional<QString> secondary;  // calls onEnd

    // `names`: the picked languages as one phrase; `hasAsked`: the languages step was answered.
    static LanguagesTourCardText of(LanguagesTourStep step, bool hasAsked, const QString& names);
};

namespace LanguagesTourRules {
// The control a step points at; none on the intro.
std::optional<TourTarget> target(LanguagesTourStep step);
// The target's rectangle grown by 6 on every side.
QRectF hole(const QRectF& target);
// The dim: the whole rectangle with the hole cut out (even-odd).
QPainterPath dim(const QRectF& bounds, const std::optional<QRectF>& hole);
}  // namespace LanguagesTourRules

}  // namespace orvelle::settingsmodels
