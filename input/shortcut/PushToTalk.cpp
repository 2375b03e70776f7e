/*
 * Feeds modifier reports from the watch into the hold_ state machine and turns the actions it
 * returns into callbacks, signals and flags. Reports enter through modifiersChanged(), a timer
 * enters through hold_.expire(), and resets enter through resetHold(); these paths meet in
 * handle(), which then sets the timer for the new phase. isHeld_ records whether a capture was
 * really started, so releases and locks without one are dropped.
 */
#include "input/shortcut/PushToTalk.h"

#include "input/InputLog.h"
#include "core/UserDefaults.h"

#include <QPointer>

#include <algorithm>

namespace orvelle::input {

namespace {
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

// hold_ is built from shortcut_, so shortcut_ has to stay declared before it in the class.
PushToTalk::PushToTalk(Callbacks callbacks, ModifierWatch& watch, Clock& clock, UserDefaults& defaults,
                             ShortcutPressedReporter reporter, QObject* parent)
    : QObject(parent), callbacks_(std::move(callbacks)), watch_(watch), clock_(clock), defaults_(defaults),
      reporter_(std::move(reporter)), shortcut_(DictationShortcuts::current(defaults)), hold_(shortcut_) {}

PushToTalk::~PushToTalk() { watch_.remove(); }

double PushToTalk::uptime() const { return toSeconds(clock_.now().time_since_epoch()); }

void PushToTalk::start() {
    installEventTap();
    ORV_LOG(hotkey) << "hot key started — accessibility=" << boolText(watch_.isPermitted())
                    << " inputMonitoring=" << boolText(watch_.seesOtherApplications())
                    << " tap=" << boolText(worksOutsideTheApp_);
}

// The watch goes first so that no new report arrives; resetHold() then ends a running capture
// through onRelease.
void PushToTalk::stop() {
    removeEventTap();
    resetHold();
    setKeysDown({});
}

void PushToTalk::installEventTap() {
    if (watch_.isInstalled() || !watch_.isPermitted()) return;
    // The watch keeps this handler and may outlive the object, so a late call finds a null pointer
    // instead.
    QPointer<PushToTalk> self(this);
    if (!watch_.install([self](const ShortcutKeySet& keys, bool shift) {
            if (self) self->modifiersChanged(keys, shift);
        })) {
        ORV_LOG_ERROR(hotkey) << "event tap refused — accessibility trust missing";
        return;
    }
    const bool outside = watch_.seesOtherApplications();
    setWorksOutside(outside);
    ORV_LOG(hotkey) << "event tap installed — inputMonitoring=" << boolText(outside);
}

void PushToTalk::removeEventTap() {
    watch_.remove();
    setWorksOutside(false);
}

// Polls once a second and ends as soon as the watch works, or at the 60th tick. A new request
// starts the count again.
void PushToTalk::requestAccessibility() {
    trustAttempts_ = 0;
    trustPoll_ = clock_.every(std::chrono::seconds(1), this, [this] {
        ++trustAttempts_;
        if (worksOutsideTheApp_) return trustPoll_.cancel();
        if (watch_.isPermitted()) installEventTap();
        if (worksOutsideTheApp_ || trustAttempts_ >= 60) trustPoll_.cancel();
    });
}

// Ends a hold without calling onRelease. The timer is cancelled too, or a tap waiting for its
// second press could still expire into an action.
void PushToTalk::abandonHold() {
    if (!isHeld_) return;
    hold_.abandon();
    emit holdChanged();
    expiryTimer_.cancel();
    setHeld(false);
    setLocked(false);
}

void PushToTalk::setShortcut(DictationShortcut shortcut) {
    if (shortcut == shortcut_) return;
    shortcut_ = shortcut;
    emit shortcutChanged();
    // Must run before hold_ is replaced: it ends a capture begun with the old shortcut, and
    // endCapture() reads the length from the old hold_.
    resetHold();
    hold_ = ShortcutHold(shortcut);
    emit holdChanged();
    setKeysDown({});
}

void PushToTalk::setRecordingShortcut(bool recording) {
    // Runs even if recording is already on. Switching it off resets nothing, as reports were
    // ignored meanwhile.
    if (recording) {
        resetHold();
        setKeysDown({});
    }
    if (recording == isRecordingShortcut_) return;
    isRecordingShortcut_ = recording;
    emit isRecordingShortcutChanged();
}

// Blocks new presses in handle(); a capture already running goes on and can still be released.
void PushToTalk::setSuspended(bool suspended) {
    if (suspended == isSuspended_) return;
    isSuspended_ = suspended;
    emit isSuspendedChanged();
}

void PushToTalk::resetHold() {
    const bool active = hold_.reset();
    emit holdChanged();
    // `none` is passed on as well, because handle() also cancels or renews the expiry timer.
    handle(active ? ShortcutHold::Action::release : ShortcutHold::Action::none);
}

// Control and command with shift give "modifiers ⌃⌘⇧"; with nothing down the text is just
// "modifiers " with its trailing space.
QString PushToTalk::describe(const ShortcutKeySet& keys, bool shift) {
    // The log writes keys in the compact glyphs of the event stream's own vocabulary, never shown to a user.
    const auto glyph = [](ShortcutModifierKey k) {
        switch (k) {
        case ShortcutModifierKey::fn: return QStringLiteral("fn");
        case ShortcutModifierKey::control: return QString(QChar(0x2303));
        case ShortcutModifierKey::option: return QString(QChar(0x2325));
        case ShortcutModifierKey::command: return QString(QChar(0x2318));
        }
        return QString();
    };
    QStringList symbols;
    for (ShortcutModifierKey k : keys) symbols << glyph(k);
    // Ascending code points: "fn" first, then ⌃ (2303), ⌘ (2318), ⌥ (2325).
    std::sort(symbols.begin(), symbols.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return QStringLiteral("modifiers ") + symbols.join(QString()) + (shift ? QString(QChar(0x21E7)) : QString());
}

void PushToTalk::modifiersChanged(const ShortcutKeySet& keys, bool shift) {
    if (isRecordingShortcut_) return;
    const QString event = describe(keys, shift);
    if (event != lastEvent_) {
        lastEvent_ = event;
        emit lastEventChanged();
    }
    const double now = uptime();
    // The new keys and shift must be in place before advance() judges them.
    hold_.modifiersDown = keys;
    hold_.shiftDown = shift;
    const auto action = hold_.advance(now);
    emit holdChanged();
    handle(action);
    // Lit keys are those down that belong to the shortcut: for fn + command, holding fn + option
    // lights fn. Both ranges must be sorted alike for std::set_intersection.
    ShortcutKeySet lit;
    const auto mine = DictationShortcuts::keySet(hold_.shortcut);
    std::set_intersection(mine.begin(), mine.end(), hold_.modifiersDown.begin(), hold_.modifiersDown.end(),
                          std::inserter(lit, lit.end()));
    setKeysDown(lit);
}

void PushToTalk::handle(ShortcutHold::Action action) {
    using A = ShortcutHold::Action;
    switch (action) {
    case A::none: break;
    case A::press: {
        if (isSuspended_ || isHeld_) break;
        setHeld(true);
        ORV_LOG(hotkey) << "shortcut held — starting capture";
        const ShortcutTelemetryKey key = DictationShortcuts::telemetryKey(shortcut_);
        // Queued, so the report runs from the event loop after the press is handled. The key is
        // captured now; the onboarding flag is read when the report runs.
        QMetaObject::invokeMethod(this, [this, key] {
            reporter_(key, defaults_.boolean(QStringLiteral("mac.onboarding.complete")));
        }, Qt::QueuedConnection);
        if (callbacks_.onPress) callbacks_.onPress();
        break;
    }
    case A::release:
        if (!isHeld_) break;
        ORV_LOG(hotkey) << "shortcut let go — ending capture";
        endCapture();
        break;
    case A::doublePress:
        if (!isHeld_) break;
        setLocked(true);
        ORV_LOG(hotkey) << "shortcut pressed twice — hands-free";
        if (callbacks_.onLock) callbacks_.onLock();
        break;
    }
    // Reached by every action, including `none`: a short tap yields `none` at first but needs its
    // timer.
    armSecondPressExpiry();
}

void PushToTalk::endCapture() {
    // The flags are cleared first, so onRelease already sees isHeld() and isLocked() false.
    setHeld(false);
    setLocked(false);
    if (callbacks_.onRelease) callbacks_.onRelease(hold_.releasedHeldFor);
}

void PushToTalk::armSecondPressExpiry() {
    // Keeps at most one expiry pending. A second press ends the waiting phase, so nothing is armed
    // again below.
    expiryTimer_.cancel();
    const auto* waiting = std::get_if<ShortcutHold::AwaitingSecondPress>(&hold_.phase);
    if (!waiting) return;
    // With `until` at 10.4 and uptime at 10.1 the wait is 0.3 s; a moment already past gives 0
    // rather than a negative delay.
    const double delay = std::max(0.0, waiting->until - uptime());
    expiryTimer_ = clock_.after(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(delay)), this, [this] {
        const auto action = hold_.expire(uptime());
        emit holdChanged();
        handle(action);
    });
}

// Like the setters below, stores before it emits and stays silent when nothing changes, so slots
// read the new value.
void PushToTalk::setHeld(bool v) {
    if (v == isHeld_) return;
    isHeld_ = v;
    emit isHeldChanged();
}

void PushToTalk::setLocked(bool v) {
    if (v == isLocked_) return;
    isLocked_ = v;
    emit isLockedChanged();
}

void PushToTalk::setKeysDown(ShortcutKeySet keys) {
    if (keys == keysDown_) return;
    keysDown_ = std::move(keys);
    emit keysDownChanged();
}

void PushToTalk::setWorksOutside(bool v) {
    if (v == worksOutsideTheApp_) return;
    worksOutsideTheApp_ = v;
    emit worksOutsideTheAppChanged();
}

}  // namespace orvelle::input
