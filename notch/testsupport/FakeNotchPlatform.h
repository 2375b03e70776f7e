/*
 * In-memory versions of the screens, surfaces, input monitor and selection probe that the strip's
 * panel works with. The surfaces just remember what they were last told, and the monitor keeps the
 * callbacks it was given for a test to call. Everything happens synchronously inside the call,
 * with no display or event loop needed.
 */
#pragma once

#include "notch/NotchInputMonitor.h"
#include "notch/NotchPanelSurface.h"
#include "ui/DisplayLookup.h"

#include <functional>
#include <vector>

namespace orvelle::testing {

// Screens side by side, the pointer where the test puts it.
class FakeScreens final : public ui::ScreenList {
public:
    std::vector<ui::DisplayScreen> list;
    QPointF pointer;
    std::vector<ui::DisplayScreen> screens() const override { return list; }
    // The first screen in the list is the main one; an empty list has none.
    std::optional<std::size_t> mainScreen() const override {
        return list.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    QPointF pointerLocation() const override { return pointer; }
};

class FakePanelSurface final : public notch::NotchPanelSurface {
public:
    bool visible = false;
    QRectF rect;
    QRegion clickArea;
    // Not owned: the strip must outlive any use of this pointer.
    notch::NotchStrip* hosted = nullptr;
    bool isVisible() const override { return visible; }
    QRectF frame() const override { return rect; }
    void setFrame(const QRectF& f) override { rect = f; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    void setClickArea(const QRegion& area) override { clickArea = area; }
    void host(notch::NotchStrip& strip) override { hosted = &strip; }
};

class FakeCoachSurface final : public notch::NotchCoachSurface {
public:
    bool visible = false;
    QRectF rect;
    bool isVisible() const override { return visible; }
    void setFrame(const QRectF& f) override { rect = f; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
};

// Holds one callback of each kind, so a second watch of the same kind replaces the first.
class FakeMonitor final : public notch::NotchInputMonitor {
public:
    struct Handle final : notch::NotchMonitorHandle {
        // Points into the monitor, which must therefore outlive its handles.
        std::function<void()>* slot;
        explicit Handle(std::function<void()>* s) : slot(s) {}
        ~Handle() override { *slot = nullptr; }
    };
    std::function<void()> moved, clicked;
    std::function<void(const notch::NotchCaretEvent&)> caret;
    std::function<void()> caretAlive;  // set while the caret monitor is installed
    QPointF at;

    std::unique_ptr<notch::NotchMonitorHandle> watchPointer(std::function<void()> fn) override {
        moved = std::move(fn);
        return std::make_unique<Handle>(&moved);
    }
    std::unique_ptr<notch::NotchMonitorHandle> watchCaret(std::function<void(const notch::NotchCaretEvent&)> fn) override {
        caret = std::move(fn);
        // A handle can clear only a function<void()>, and caret has another type, so this marker
        // is cleared in its place. After the handle goes, caret itself is still set; check
        // caretAlive to see whether the watch is installed.
        caretAlive = [] {};
        return std::make_unique<Handle>(&caretAlive);
    }
    std::unique_ptr<notch::NotchMonitorHandle> watchClicks(std::function<void()> fn) override {
        clicked = std::move(fn);
        return std::make_unique<Handle>(&clicked);
    }
    QPointF pointer() const override { return at; }
    void moveTo(QPointF p) {
        // Set before the callback runs, so a watcher that asks for pointer() gets the new
        // position.
        at = p;
        if (moved) moved();
    }
};

class FakeSelectionProbe final : public notch::NotchSelectionProbe {
public:
    int asked = 0;
    bool answer = true;
    void checkEditableSelection(std::function<void(bool)> reply) override {
        ++asked;
        // Replies before the call returns, with the count already raised.
        reply(answer);
    }
};

}  // namespace orvelle::testing
