#pragma once

#include "core/StripDisplay.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvelle::ui {

// One screen as the display lookup sees it. Frames are in Qt's global coordinates (logical pixels, y
// down), the space of the pointer; a frame holds its left and top edges but not its right and bottom ones.
struct DisplayScreen {
    std::optional<std::uint32_t> number;  // none: the screen has no display number
    QRectF frame;
    qreal safeAreaTop = 0;  // the top inset of the screen's safe area (a notch)
    bool builtIn = false;
    QPointer<QScreen> screen;  // the platform's screen, when there is one
};

// The platform's screens, read afresh on every call, in the platform's order; injected so that the lookup
// can be tested over any list.
class ScreenList {
public:
    virtual ~ScreenList() = default;
    virtual std::vector<DisplayScreen> screens() const = 0;
    // The index of the main screen in screens(), or none.
    virtual std::optional<std::size_t> mainScreen() const = 0;
    virtual QPointF pointerLocation() const = 0;
};

// Connects screens to display numbers for the notch strip: none of these keeps anything.
namespace DisplayLookup {

std::optional<std::uint32_t> displayID(const DisplayScreen& screen);
// One candidate per screen with a number, in the order of the screens.
std::vector<StripDisplay::Candidate> stripDisplayCandidates(const ScreenList& list);
// The number of the first screen under the pointer; none when that screen has none or no screen holds it.
std::optional<std::uint32_t> pointerDisplayID(const ScreenList& list);
// The first screen with the number; else (or without a number) the main screen, else the first, else none.
std::optional<DisplayScreen> screen(std::optional<std::uint32_t> number, const ScreenList& list);

}  // namespace DisplayLookup

// Qt's screens. A display number is derived from the output's name (stable while the output stays
// connected); panels on the connectors of built-in displays (eDP, LVDS, DSI) count as built in; Linux
// reports no notch, so the safe area's top inset is 0.
class QtScreenList final : public ScreenList {
public:
    std::vector<DisplayScreen> screens() const override;
    std::optional<std::size_t> mainScreen() const override;
    QPointF pointerLocation() const override;

    static std::optional<std::uint32_t> numberForName(const QString& outputName);
    static bool isBuiltInName(const QString& outputName);
};

}  // namespace orvelle::ui
