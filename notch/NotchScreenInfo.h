#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

class QScreen;

namespace orvelle::notch {

// What a screen says about a camera housing at its top edge. Linux screens have none: the real backend
// answers from configuration only (absent unless configured), tests and renders give one.
struct NotchScreenArea {
    QRectF frame;
    qreal safeAreaTop = 0;
    std::optional<QRectF> auxiliaryTopLeft;
    std::optional<QRectF> auxiliaryTopRight;
};

class NotchScreenInfo {
public:
    virtual ~NotchScreenInfo() = default;
    virtual NotchScreenArea area(const QRectF& screenFrame) const = 0;
};

// The screen backend: no housing unless a cutout is configured, in which case it sits at the top
// centre of every screen.
class ConfiguredNotchScreenInfo final : public NotchScreenInfo {
public:
    explicit ConfiguredNotchScreenInfo(std::optional<QSizeF> cutout = std::nullopt) : cutout_(cutout) {}
    NotchScreenArea area(const QRectF& screenFrame) const override;

private:
    std::optional<QSizeF> cutout_;
};

// The housing's size, or none for a screen without one.
std::optional<QSizeF> notchCutout(const NotchScreenArea& screen);

}  // namespace orvelle::notch
