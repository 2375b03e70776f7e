/*
 * Passes the shortcut's press, release and lock to the callbacks in target_, and presses and locks
 * to the strip as well, but only while the session runs and the hot key is available.
 */
#include "app/ShortcutRouter.h"

#include "app/AppNotchWiring.h"
#include "input/shortcut/PushToTalk.h"

namespace orvelle::app {

ShortcutRouter::ShortcutRouter(input::PushToTalk& pushToTalk, QObject* parent) : QObject(parent), pushToTalk_(pushToTalk) {}

void ShortcutRouter::press() {
    if (!mayAct()) return;
    if (target_.begin) target_.begin();
    if (notch_) notch_->shortcutPressed();
}

void ShortcutRouter::release(std::optional<double> heldFor) {
    if (!mayAct()) return;
    if (target_.endUtterance) target_.endUtterance(heldFor);
}

void ShortcutRouter::lock() {
    if (!mayAct()) return;
    if (target_.lockHandsFree) target_.lockHandsFree();
    if (notch_) notch_->refreshVisible();
}

void ShortcutRouter::setHotKeyAvailable(bool available) {
    if (hotKeyAvailable_ == available) return;
    hotKeyAvailable_ = available;
    emit hotKeyAvailableChanged();
}

// Leaves hotKeyAvailable_ out, so this can be true while press() still does nothing.
bool ShortcutRouter::isLive() const {
    return sessionRunning_ && pushToTalk_.worksOutsideTheApp();
}

void ShortcutRouter::sessionStarting() {
    pushToTalk_.start();
}

void ShortcutRouter::sessionEnding() {
    // The release of a hold still reaches the dictation: the session counts as running until it has ended.
    pushToTalk_.stop();
    // Called without asking mayAct(), so the end reaches the target even while the hot key is
    // unavailable; nullopt because no hold was measured.
    if (target_.endUtterance) target_.endUtterance(std::nullopt);
}

}  // namespace orvelle::app
