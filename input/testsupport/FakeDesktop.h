/*
 * Fakes of the accessibility tree, the workspace and the input monitor, held in memory and steered
 * by tests through public fields. Callbacks are kept under ids that count up from 1, and they run
 * only when the test calls changeValue(), terminate() or send(). Each of these goes over a copy of
 * the callbacks, so one may add or cancel registrations while it runs. They differ in whether a
 * callback cancelled during the round still runs.
 */
#pragma once

#include "input/desktop/Accessibility.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/Workspace.h"

#include <map>
#include <memory>

namespace orvelle::testing {

// An element whose every answer a test sets.
class FakeElement final : public input::AxElement {
public:
    // Each std::expected field holds either an answer or the status to fail with, so a test can
    // make one attribute fail while the others still answer.
    std::expected<QString, input::AxStatus> roleValue = QStringLiteral("text");
    input::AxRoleKind kind = input::AxRoleKind::other;
    QString accessibleName;
    bool secure = false;
    std::map<QString, std::expected<bool, input::AxStatus>> settable;  // absent: attributeUnsupported
    std::expected<QString, input::AxStatus> text = QString();
    std::expected<UnitRange, input::AxStatus> selection = UnitRange{};
    // Defaults to noValue, whereas the two rectangles below default to attributeUnsupported; a
    // test that needs bounds has to set them.
    std::expected<QString, input::AxStatus> selected = std::unexpected(input::AxStatus::noValue);
    std::expected<QRectF, input::AxStatus> rangeBounds = std::unexpected(input::AxStatus::attributeUnsupported);
    std::expected<QRectF, input::AxStatus> ownFrame = std::unexpected(input::AxStatus::attributeUnsupported);
    std::shared_ptr<FakeElement> windowElement;
    // Owning, as windowElement is: two elements that point at each other through these fields keep
    // each other alive until one link is reset.
    std::expected<std::shared_ptr<input::AxElement>, input::AxStatus> parentElement = std::unexpected(input::AxStatus::noValue);
    std::optional<QString> documentUrl;
    input::AxStatus setSelectionStatus = input::AxStatus::success;
    // Empty until the first setSelectedRange(), then the range last asked for, even when the
    // request was refused.
    std::optional<UnitRange> lastSetSelection;

    std::expected<QString, input::AxStatus> role() const override { return roleValue; }
    input::AxRoleKind roleKind() const override { return kind; }
    QString name() const override { return accessibleName; }
    bool isSecure() const override { return secure; }
    std::expected<bool, input::AxStatus> isSettable(const QString& attribute) const override {
        const auto it = settable.find(attribute);
        // The first arm spells out its type because a bare std::unexpected and the stored
        // std::expected have to meet in one type.
        return it == settable.end() ? std::expected<bool, input::AxStatus>(std::unexpected(input::AxStatus::attributeUnsupported)) : it->second;
    }
    std::expected<QString, input::AxStatus> value() const override { return text; }
    std::expected<UnitRange, input::AxStatus> selectedRange() const override { return selection; }
    std::expected<QString, input::AxStatus> selectedText() const override { return selected; }
    input::AxStatus setSelectedRange(UnitRange r) override {
        lastSetSelection = r;
        // With a failing status the old selection stays, so selectedRange() still gives it while
        // lastSetSelection shows the attempt.
        if (setSelectionStatus == input::AxStatus::success) selection = r;
        return setSelectionStatus;
    }
    std::expected<QRectF, input::AxStatus> boundsForRange(UnitRange) const override { return rangeBounds; }
    std::expected<QRectF, input::AxStatus> frame() const override { return ownFrame; }
    std::shared_ptr<input::AxElement> window() const override { return windowElement; }
    std::expected<std::shared_ptr<input::AxElement>, input::AxStatus> parent() const override { return parentElement; }
    std::optional<QString> url() const override { return documentUrl; }
    // Identity is the object's address: two fakes with equal fields are different elements.
    bool sameAs(const input::AxElement& other) const override { return &other == this; }

    // Changes what isSettable() answers and nothing else; setSelectedRange() goes by
    // setSelectionStatus alone. Other entries in the map are kept.
    void makeEditable() {
        for (const char* a : {"AXSelectedText", "AXValue", "AXSelectedTextRange"}) settable[a] = true;
    }
};

// Holds one focus answer for each process, and counts focus reads and requests so that a test can
// check how often they were made.
class FakeAccessibility final : public input::Accessibility {
public:
    bool trusted = true;
    std::map<qint64, std::expected<input::AxElementRef, input::AxStatus>> focus;  // absent: noValue
    // The focus a second read finds (after a wake-up), when set.
    std::map<qint64, std::expected<input::AxElementRef, input::AxStatus>> focusAfterFirstRead;
    input::AxStatus treeAnswer = input::AxStatus::attributeUnsupported;
    int treeRequests = 0, enhancedRequests = 0, focusReads = 0;
    std::map<int, std::pair<input::AxElementRef, std::function<void()>>> watchers;
    int nextWatch = 1;
    // Makes watchValue() store nothing and return 0, which is no valid id because ids start at 1.
    bool watchRefused = false;

    bool isTrusted() const override { return trusted; }
    std::expected<input::AxElementRef, input::AxStatus> focusedElement(qint64 pid) override {
        ++focusReads;
        // The later answer is used once. With no focus for pid 7 and a later element E, the first
        // read returns noValue and moves E into `focus`; the second returns E. The old answer is
        // copied before it is overwritten, and the entry is erased only after its value has been
        // taken.
        if (const auto later = focusAfterFirstRead.find(pid); later != focusAfterFirstRead.end()) {
            auto first = focus.contains(pid) ? focus.at(pid) : std::unexpected(input::AxStatus::noValue);
            focus.insert_or_assign(pid, later->second);
            focusAfterFirstRead.erase(later);
            return first;
        }
        const auto it = focus.find(pid);
        return it == focus.end() ? std::expected<input::AxElementRef, input::AxStatus>(std::unexpected(input::AxStatus::noValue)) : it->second;
    }
    input::AxStatus requestTree(qint64) override {
        ++treeRequests;
        return treeAnswer;
    }
    input::AxStatus requestEnhancedInterface(qint64) override {
        ++enhancedRequests;
        return input::AxStatus::success;
    }
    int watchValue(const input::AxElementRef& element, std::function<void()> fn) override {
        if (watchRefused) return 0;
        watchers.emplace(nextWatch, std::make_pair(element, std::move(fn)));
        return nextWatch++;
    }
    void cancelWatch(int id) override { watchers.erase(id); }
    // Runs every watcher, whichever element it was registered for. One that an earlier callback
    // cancels in the same round still runs, from the copy.
    void changeValue() {
        const auto copy = watchers;
        for (const auto& [id, w] : copy) w.second();
    }
};

class FakeWorkspace final : public input::Workspace {
public:
    std::optional<input::RunningApplication> front;
    qint64 own = 1;
    std::optional<bool> ownTakesText;
    std::map<int, std::pair<qint64, std::function<void()>>> watches;
    int nextWatch = 1;

    std::optional<input::RunningApplication> frontmost() const override { return front; }
    qint64 ownPid() const override { return own; }
    std::optional<bool> ownFocusTakesText() const override { return ownTakesText; }
    // Any positive pid counts as running, also after terminate() was called for it.
    bool isRunning(qint64 pid) const override { return pid > 0; }
    int watchTermination(qint64 pid, std::function<void()> fn) override {
        watches.emplace(nextWatch, std::make_pair(pid, std::move(fn)));
        return nextWatch++;
    }
    void cancelWatch(int id) override { watches.erase(id); }
    void bringToFront(const input::RunningApplication& app) {
        // Set before the signal, so a slot that asks frontmost() already gets the new application.
        front = app;
        emit activated(app.pid);
    }
    void terminate(qint64 pid) {
        // Erasing is part of the condition: a watch is removed before it runs and so fires once,
        // and one cancelled by an earlier callback is skipped because erase() returns 0. The
        // function itself lives on in the copy.
        const auto copy = watches;
        for (const auto& [id, w] : copy)
            if (w.first == pid && watches.erase(id)) w.second();
    }
};

class FakeInputMonitor final : public input::GlobalInputMonitor {
public:
    std::map<int, std::function<void(const input::RawInputEvent&)>> listeners;
    int nextId = 1;
    int add(std::function<void(const input::RawInputEvent&)> fn) override {
        listeners.emplace(nextId, std::move(fn));
        return nextId++;
    }
    void remove(int id) override { listeners.erase(id); }
    void send(const input::RawInputEvent& event) {
        // A listener removed during the round is skipped, and one added during it first hears the
        // next event. The copy also keeps a listener alive that removes itself while it runs.
        const auto copy = listeners;
        for (const auto& [id, fn] : copy)
            if (listeners.contains(id)) fn(event);
    }
    // Fields of the event not named here keep their defaults.
    void send(input::RawInputEvent::Kind kind, input::RawInputEvent::Key key = input::RawInputEvent::Key::other, bool ours = false) {
        input::RawInputEvent event;
        event.kind = kind;
        event.key = key;
        event.ours = ours;
        send(event);
    }
    void keyDown(input::RawInputEvent::Key key = input::RawInputEvent::Key::other) { send(input::RawInputEvent::Kind::keyDown, key); }
};

}  // namespace orvelle::testing
