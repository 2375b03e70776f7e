#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace orvelle::input { class PushToTalk; }
namespace orvelle::app {

class AppNotchWiring;

// Where the dictation shortcut's press, release and lock go: to what it drives (the dictation), and only
// while the session runs and the shortcut is allowed (onboarding forbids it while it teaches the keys).
// Main thread.
class ShortcutRouter : public QObject {
    Q_OBJECT
public:
    // What the shortcut drives; none until the dictation controller is wired.
    struct Target {
        std::function<void()> begin;
        std::function<void(std::optional<double>)> endUtterance;
        std::function<void()> lockHandsFree;
    };

    // `pushToTalk`: the shortcut itself.
    explicit ShortcutRouter(input::PushToTalk& pushToTalk, QObject* parent = nullptr);

    void setTarget(Target target) { target_ = std::move(target); }
    // The strip hears of presses and locks; it is built after the model, so it comes later.
    void attachNotch(AppNotchWiring& notch) { notch_ = &notch; }

    void press();
    void release(std::optional<double> heldFor);
    void lock();

    bool isHotKeyAvailable() const { return hotKeyAvailable_; }
    void setHotKeyAvailable(bool available);
    // Whether the shortcut is seen system-wide while the session runs.
    bool isLive() const;

    // The session's switch: the key watch is installed only while the session runs; at its end a hold
    // still active ends as a release, and a running utterance ends without one.
    void sessionStarting();
    void sessionEnding();
    void setSessionRunning(bool running) { sessionRunning_ = running; }

signals:
    void hotKeyAvailableChanged();

private:
    bool mayAct() const { return sessionRunning_ && hotKeyAvailable_; }

    input::PushToTalk& pushToTalk_;
    AppNotchWiring* notch_ = nullptr;
    Target target_;
    bool sessionRunning_ = false;
    bool hotKeyAvailable_ = true;
};

}  // namespace orvelle::app
