/*
 * Maps each look and phase to concrete paint values and blends two such sets while a tween runs;
 * the functions hold no state. phase() picks the phase, look() gives its colours and opacity, and
 * blend() mixes two looks by progress. The two easing helpers build the curves the transitions run
 * on.
 */
#include "ui/InteractiveStyle.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"

#include <QPointF>

namespace orvelle::ui {

namespace {
constexpr QColor clear = Theme::clear;
}  // namespace

Animation Animation::easeOut(std::chrono::milliseconds d) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The first control point sits on the start, so the change sets off without a slow start;
    // (0.58, 1) levels it out at the end.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return {d, curve};
}

Animation Animation::easeInOut(std::chrono::milliseconds d) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return {d, curve};
}

InteractiveStyle::Phase InteractiveStyle::phase(bool enabled, bool hovering, bool pressed) {
    if (enabled && pressed) return Phase::pressed;
    if (enabled && hovering) return Phase::hovered;
    return Phase::rest;
}

InteractiveStyle::Look InteractiveStyle::look(Hover hover, Phase phase) {
    // Each table below lists rest, hovered and pressed in that order, to match this index.
    const int i = phase == Phase::rest ? 0 : phase == Phase::hovered ? 1 : 2;
    switch (hover) {
    case Hover::ghost: {
        const qreal opacity[] = {1, 1, 0.78};
        // The label colour is set in all three phases, so a blend between them never switches it.
        return {clear, Theme::onInk, opacity[i], phase == Phase::hovered, InteractivePalette::ghostLabel};
    }
    case Hover::ground: {
        const QColor ground[] = {clear, Theme::fillSubtle, Theme::lineHover};
        return {ground[i], Theme::onInk, 1, false, {}};
    }
    case Hover::groundOnDark: {
        const QColor ground[] = {clear, Theme::whiteGhostHover, Theme::whiteGhostPressed};
        return {ground[i], Theme::onInk, 1, false, {}};
    }
    case Hover::surface: {
        const QColor multiply[] = {Theme::onInk, Theme::fillHover, Theme::fillSubtle};
        return {clear, multiply[i], 1, false, {}};
    }
    case Hover::pale: {
        const QColor multiply[] = {Theme::onInk, Theme::fillSubtle, Theme::lineHover};
        return {clear, multiply[i], 1, false, {}};
    }
    case Hover::fill: {
        const qreal opacity[] = {1, 0.86, 0.78};
        return {clear, Theme::onInk, opacity[i], false, {}};
    }
    case Hover::own: {
        const qreal opacity[] = {1, 1, 0.78};
        return {clear, Theme::onInk, opacity[i], false, {}};
    }
    }
    return {clear, Theme::onInk, 1, false, {}};
}

// At t = 0 or 1 one look is returned whole. In between, underline and label colour come from `to`,
// and the rest is mixed: opacity 1 to 0.86 at t = 0.5 gives 0.93.
InteractiveStyle::Look InteractiveStyle::blend(const Look& from, const Look& to, qreal t) {
    if (t <= 0) return from;
    if (t >= 1) return to;
    // A ground that appears keeps its own colour and fades in, rather than passing through black.
    auto ground = [&] {
        if (from.ground.alpha() == 0 && to.ground.alpha() == 0) return clear;
        QColor a = from.ground.alpha() == 0 ? QColor(to.ground.red(), to.ground.green(), to.ground.blue(), 0) : from.ground;
        QColor b = to.ground.alpha() == 0 ? QColor(from.ground.red(), from.ground.green(), from.ground.blue(), 0) : to.ground;
        return Drawing::mix(a, b, t);
    };
    return {ground(), Drawing::mix(from.multiply, to.multiply, t), from.opacity + (to.opacity - from.opacity) * t, to.underline,
            to.labelColor};
}

}  // namespace orvelle::ui
