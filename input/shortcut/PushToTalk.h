#pragma once

#include "core/Clock.h"
#include "input/shortcut/ShortcutHold.h"
#include "input/shortcut/ModifierWatch.h"

#include <QObject>

#include <functional>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::input {


// How a shortcut press reaches telemetry: the shortcut's telemetry name and whether onboarding is done
// ("live") or not ("tutorial"). Required: the composition root wires it to the telemetry client.
using ShortcutPressedReporter = std::function<void(ShortcutTelemetryKey key, bool live)>;

// Sees the push-to-talk shortcut anywhere on the desktop and turns it into press, release (with the hold
// length, none for the end of a hands-free lock) and lock callbacks. Never swallows or alters a key.
class PushToTalk : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onPress;
        std::function<void(std::optional<double> heldFor)> onRelease;
        std::function<void()> onLock;
    };

    PushToTalk(Callbacks callbacks, ModifierWatch& watch, Clock& clock, UserDefaults& defaults,
                  ShortcutPressedReporter reporter, QObject* parent = nullptr);
    ~PushToTalk() override;

    void start();
    void stop();
    // Linux has no trust prompt: tries to set up the watch every second for a minute.
    void requestAccessibility();
    void abandonHold();

    bool isHeld() const { return isHeld_; }
    bool isLocked() const { return isLocked_; }
    bool worksOutsideTheApp() const { return worksOutsideTheApp_; }
    QString lastEvent() const { return lastEvent_; }
    DictationShortcut shortcut() const { return shortcut_; }
    void setShortcut(DictationShortcut shortcut);
    const ShortcutHold& hold() const { return hold_; }
    ShortcutKeySet keysDown() const { return keysDown_; }
    bool isRecordingShortcut() const { return isRecordingShortcut_; }
    void setRecordingShortcut(bool recording);
    bool isSuspended() const { return isSuspended_; }
    void setSuspended(bool suspended);
    bool hasEventTap() const { return watch_.isInstalled(); }

    // A change of the shortcut keys and shift, as the watch reports it.
    void modifiersChanged(const ShortcutKeySet& keys, bool shift);
    // "modifiers " + the symbols of the keys in code-point order + "⇧" with shift.
    static QString describe(const ShortcutKeySet& keys, bool shift);

signals:
    void isHeldChanged();
    void isLockedChanged();
    void worksOutsideTheAppChanged();
    void lastEventChanged();
    void shortcutChanged();
    void holdChanged();
    void keysDownChanged();
    void isRecordingShortcutChanged();
    void isSuspendedChanged();

private:
    double uptime() const;
    void installEventTap();
    void removeEventTap();
    void handle(ShortcutHold::Action action);
    void endCapture();
    void armSecondPressExpiry();
    void resetHold();
    void setHeld(bool v);
    void setLocked(bool v);
    void setKeysDown(ShortcutKeySet keys);
    void setWorksOutside(bool v);

    Callbacks callbacks_;
    ModifierWatch& watch_;
    Clock& clock_;
    UserDefaults& defaults_;
    ShortcutPressedReporter reporter_;
    bool isHeld_ = false;
    bool isLocked_ = false;
    bool worksOutsideTheApp_ = false;
    QString lastEvent_ = QStringLiteral("none seen");
    DictationShortcut shortcut_;
    ShortcutHold hold_;
    ShortcutKeySet keysDown_;
    bool isRecordingShortcut_ = false;
    bool isSuspended_ = false;
    TimerHandle expiryTimer_;
    TimerHandle trustPoll_;
    int trustAttempts_ = 0;
};

}  // namespace orvelle::input
