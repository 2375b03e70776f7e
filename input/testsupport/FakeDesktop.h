#pragma once

#include "input/desktop/Accessibility.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/Workspace.h"

#include <map>
#include <memory>

namespace orvelle::testing {

// An element whose every answer a test sets.
class FakeElement final : public AxElement {
public:
    std::expected<QString, AxStatus> roleValue = QStringLiteral("text");
    AxRoleKind kind = AxRoleKind::other;
    QString accessibleName;
    bool secure = false;
    std::map<QString, std::expected<bool, AxStatus>> settable;  // absent: attributeUnsupported
    std::expected<QString, AxStatus> text = QString();
    std::expected<UnitRange, AxStatus> selection = UnitRange{};
    std::expected<QString, AxStatus> selected = std::unexpected(AxStatus::noValue);
    std::expected<QRectF, AxStatus> rangeBounds = std::unexpected(AxStatus::attributeUnsupported);
    std::expected<QRectF, AxStatus> ownFrame = std::unexpected(AxStatus::attributeUnsupported);
    std::shared_ptr<FakeElement> windowElement;
    std::expected<std::shared_ptr<AxElement>, AxStatus> parentElement = std::unexpected(AxStatus::noValue);
    std::optional<QString> documentUrl;
    AxStatus setSelectionStatus = AxStatus::success;
    std::optional<UnitRange> lastSetSelection;

    std::expected<QString, AxStatus> role() const override { return roleValue; }
    AxRoleKind roleKind() const override { return kind; }
    QString name() const override { return accessibleName; }
    bool isSecure() const override { return secure; }
    std::expected<bool, AxStatus> isSettable(const QString& attribute) const override {
        const auto it = settable.find(attribute);
        return it == settable.end() ? std::expected<bool, AxStatus>(std::unexpected(AxStatus::attributeUnsupported)) : it->second;
    }
    std::expected<QString, AxStatus> value() const override { return text; }
    std::expected<UnitRange, AxStatus> selectedRange() const override { return selection; }
    std::expected<QString, AxStatus> selectedText() const override { return selected; }
    AxStatus setSelectedRange(UnitRange r) override {
        lastSetSelection = r;
        if (setSelectionStatus == AxStatus::success) selection = r;
        return setSelectionStatus;
    }
    std::expected<QRectF, AxStatus> boundsForRange(UnitRange) const override { return rangeBounds; }
    std::expected<QRectF, AxStatus> frame() const override { return ownFrame; }
    std::shared_ptr<AxElement> window() const override { return windowElement; }
    std::expected<std::shared_ptr<AxElement>, AxStatus> parent() const override { return parentElement; }
    std::optional<QString> url() const override { return documentUrl; }
    bool sameAs(const AxElement& other) const override { return &other == this; }

    void makeEditable() {
        for (const char* a : {"AXSelectedText", "AXValue", "AXSelectedTextRange"}) settable[a] = true;
    }
};

class FakeAccessibility final : public Accessibility {
public:
    bool trusted = true;
    std::map<qint64, std::expected<AxElementRef, AxStatus>> focus;  // absent: noValue
    // The focus a second read finds (after a wake-up), when set.
    std::map<qint64, std::expected<AxElementRef, AxStatus>> focusAfterFirstRead;
    AxStatus treeAnswer = AxStatus::attributeUnsupported;
    int treeRequests = 0, enhancedRequests = 0, focusReads = 0;
    std::map<int, std::pair<AxElementRef, std::function<void()>>> watchers;
    int nextWatch = 1;
    bool watchRefused = false;

    bool isTrusted() const override { return trusted; }
    std::expected<AxElementRef, AxStatus> focusedElement(qint64 pid) override {
        ++focusReads;
        if (const auto later = focusAfterFirstRead.find(pid); later != focusAfterFirstRead.end()) {
            auto first = focus.contains(pid) ? focus.at(pid) : std::unexpected(AxStatus::noValue);
            focus.insert_or_assign(pid, later->second);
            focusAfterFirstRead.erase(later);
            return first;
        }
        const auto it = focus.find(pid);
        return it == focus.end() ? std::expected<AxElementRef, AxStatus>(std::unexpected(AxStatus::noValue)) : it->second;
    }
    AxStatus requestTree(qint64) override {
        ++treeRequests;
        return treeAnswer;
    }
    AxStatus requestEnhancedInterface(qint64) override {
        ++enhancedRequests;
        return AxStatus::success;
    }
    int watchValue(const AxElementRef& element, std::function<void()> fn) override {
        if (watchRefused) return 0;
        watchers.emplace(nextWatch, std::make_pair(element, std::move(fn)));
        return nextWatch++;
    }
    void cancelWatch(int id) override { watchers.erase(id); }
    void changeValue() {
        const auto copy = watchers;
        for (const auto& [id, w] : copy) w.second();
    }
};

class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> front;
    qint64 own = 1;
    std::map<int, std::pair<qint64, std::function<void()>>> watches;
    int nextWatch = 1;

    std::optional<RunningApplication> frontmost() const override { return front; }
    qint64 ownPid() const override { return own; }
    bool isRunning(qint64 pid) const override { return pid > 0; }
    int watchTermination(qint64 pid, std::function<void()> fn) override {
        watches.emplace(nextWatch, std::make_pair(pid, std::move(fn)));
        return nextWatch++;
    }
    void cancelWatch(int id) override { watches.erase(id); }
    void bringToFront(const RunningApplication& app) {
        front = app;
        emit activated(app.pid);
    }
    void terminate(qint64 pid) {
        const auto copy = watches;
        for (const auto& [id, w] : copy)
            if (w.first == pid && watches.erase(id)) w.second();
    }
};

class FakeInputMonitor final : public GlobalInputMonitor {
public:
    std::map<int, std::function<void(const RawInputEvent&)>> listeners;
    int nextId = 1;
    int add(std::function<void(const RawInputEvent&)> fn) override {
        listeners.emplace(nextId, std::move(fn));
        return nextId++;
    }
    void remove(int id) override { listeners.erase(id); }
    void send(RawInputEvent::Kind kind, RawInputEvent::Key key = RawInputEvent::Key::other, bool ours = false) {
        const auto copy = listeners;
        for (const auto& [id, fn] : copy)
            if (listeners.contains(id)) {
                RawInputEvent event;
                event.kind = kind;
                event.key = key;
                event.ours = ours;
                fn(event);
            }
    }
    void keyDown(RawInputEvent::Key key = RawInputEvent::Key::other) { send(RawInputEvent::Kind::keyDown, key); }
};

}  // namespace orvelle::testing
