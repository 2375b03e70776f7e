#pragma once

#include "core/Clock.h"
#include "input/shortcut/MacShortcutHold.h"
#include "input/shortcut/ModifierWatch.h"

#include <QObject>

#include <functional>
#include <optional>

namespace orvelle {

class UserDefaults;

// How a shortcut press reaches telemetry: the shortcut's telemetry name and whether onboarding is done
// ("live") or not ("tutorial"). The composition root wires it to the telemetry client.
using ShortcutPressedReporter = std::function<void(ShortcutTelemetryKey key, bool live)>;

// Sees the push-to-talk shortcut anywhere on the desktop and turns it into press, release (with the hold
// length, none for the end of a hands-free lock) and lock callbacks. Never swallows or alters a key.
class MacPushToTalk : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onPress;
        std::function<void(std::optional<double> heldFor)> onRelease;
        std::function<void()> onLock;
    };

    MacPushToTalk(Callbacks callbacks, ModifierWatch& watch, Clock& clock, UserDefaults& defaults,
                  ShortcutPressedReporter reporter = {}, QObject* parent = nullptr);
    ~MacPushToTalk() override;

    void start();
    void stop();
    // Linux has no trust prompt: tries to set up the watch every second for a minute.
    void requestAccessibility();
    void abandonHold();

    bool isHeld() const { return isHeld_; }
    bool isLocked() const { return isLocked_; }
    bool worksOutsideTheApp() const { return worksOutsideTheApp_; }
    QString lastEvent() const { return lastEvent_; }
    MacDictationShortcut shortcut() const { return shortcut_; }
    void setShortcut(MacDictationShortcut shortcut);
    const MacShortcutHold& hold() const { return hold_; }
    MacShortcutKeySet keysDown() const { return keysDown_; }
    bool isRecordingShortcut() const { return isRecordingShortcut_; }
    void setRecordingShortcut(bool recording);
    bool isSuspended() const { return isSuspended_; }
    void setSuspended(bool suspended);
    bool hasEventTap() const { return watch_.isInstalled(); }

    // A change of the shortcut keys and shift, as the watch reports it.
    void modifiersChanged(const MacShortcutKeySet& keys, bool shift);
    // "modifiers " + the symbols of the keys in code-point order + "⇧" with shift.
    static QString describe(const MacShortcutKeySet& keys, bool shift);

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
    void handle(MacShortcutHold::Action action);
    void endCapture();
    void armSecondPressExpiry();
    void resetHold();
    void setHeld(bool v);
    void setLocked(bool v);
    void setKeysDown(MacShortcutKeySet keys);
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
    MacDictationShortcut shortcut_;
    MacShortcutHold hold_;
    MacShortcutKeySet keysDown_;
    bool isRecordingShortcut_ = false;
    bool isSuspended_ = false;
    TimerHandle expiryTimer_;
    TimerHandle trustPoll_;
    int trustAttempts_ = 0;
};

}  // namespace orvelle
