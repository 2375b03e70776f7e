/*
 * Decides when the update window opens, refreshes or closes, from the current stage, the last
 * decision and whether the dashboard is attached and active. setStage stores its input and then
 * takes the first path that fits: idle closes, a visible window refreshes, a check the user asked
 * for opens at its result, and otherwise the automatic prompt applies. Window events end or resume
 * a prompt period through hasPrompted_. Button presses go back through the action that came with
 * the latest stage.
 */
#include "updates/RequiredUpdate.h"

#include "updates/UpdatesLog.h"

#include <QCoreApplication>
#include "updates/ApplicationWindowEvents.h"

namespace orvelle::updates {

RequiredUpdate::RequiredUpdate(QObject* parent) : QObject(parent) {}
RequiredUpdate::~RequiredUpdate() = default;

QString RequiredUpdate::refusalMessage(const UpdateStage& stage, const UpdateDecision& decision, bool canUpdateItself) {
    switch (stage.kind()) {
    case UpdateStage::Kind::found:
    case UpdateStage::Kind::failed: return QStringLiteral("Open Orvelle to install the required update.");
    case UpdateStage::Kind::readyToRelaunch: return QStringLiteral("Restart Orvelle to install the required update.");
    case UpdateStage::Kind::downloading:
    case UpdateStage::Kind::extracting:
    case UpdateStage::Kind::installing: return QStringLiteral("Orvelle is downloading a required update.");
    case UpdateStage::Kind::idle:
    case UpdateStage::Kind::checking:
    case UpdateStage::Kind::upToDate: break;
    }
    // Nothing is downloading: tell the user how to get the update instead. Without an updater the menu
    // offers no check, so the new version comes the way this one did.
    if (canUpdateItself) return QStringLiteral("Orvelle needs an update. Choose Check for updates in the menu.");
    // Trimming makes a blank version count as missing: " 2.5 " is shown as 2.5, while "   " leads
    // to the sentence without a version.
    const QString version = decision.offer() ? decision.offer()->version.trimmed() : QString();
    if (version.isEmpty()) return QStringLiteral("Orvelle needs an update. Install the new version the way you installed Orvelle.");
    return QStringLiteral("Orvelle needs an update to version %1. Install it the way you installed Orvelle.").arg(version);
}

QString RequiredUpdate::refusalMessage(bool canUpdateItself) const {
    return refusalMessage(stage_, decision_, canUpdateItself);
}

bool RequiredUpdate::canBeClosed() const {
    // A busy stage keeps the window open even when the update is optional, so this is stricter
    // than isBlocking.
    if (stage_.isBusy()) return false;
    return !isBlocking();
}

bool RequiredUpdate::mayPromptNow() const {
    return stage_.needsUser() && attached_ && isActive() && !hasPrompted_;
}

void RequiredUpdate::present() {
    if (!host_) return;
    // Read before show, because showing makes the window visible and the answer would then be
    // lost.
    const bool bringUp = !host_->isVisible();
    host_->show({stage_, isBlocking(), canBeClosed()}, bringUp);
}

void RequiredUpdate::closeWindow() {
    if (host_ && host_->isVisible()) host_->close();
}

void RequiredUpdate::setStage(const UpdateStage& stage, Action action) {
    // Both are stored before any branch, since present reads stage_ and a button press must reach
    // the action of this stage.
    stage_ = stage;
    action_ = std::move(action);
    if (stage_.is(UpdateStage::Kind::idle)) {
        closeWindow();
        return;
    }
    if (isWindowVisible()) {
        present();
        return;
    }
    // The checking stage keeps the wait going; the next one opens the window even when detached or
    // already prompted. hasPrompted_ is left alone, so this does not use up the automatic prompt.
    if (manualCheckPending_) {
        if (stage_.is(UpdateStage::Kind::checking)) return;
        manualCheckPending_ = false;
        present();
        return;
    }
    if (mayPromptNow()) {
        // Set before showing, so a call back into presentIfPending during show finds the prompt
        // already used.
        hasPrompted_ = true;
        present();
    }
}

void RequiredUpdate::noteDecision(const UpdateDecision& decision) {
    // Taken before decision_ changes, so the signal goes out only when blocking really flips, not
    // for a second required decision.
    const bool wasBlocking = isBlocking();
    decision_ = decision;
    manualCheckPending_ = false;
    if (wasBlocking != isBlocking()) emit blockingChanged(isBlocking());
    // Only the end of blocking refreshes the window here; a decision that starts blocking shows at
    // the next present.
    if (wasBlocking && !isBlocking()) {
        ORV_LOG(updates) << "the required update is no longer required";
        if (isWindowVisible()) present();
    }
}

void RequiredUpdate::attach() {
    installObservers();
    attached_ = true;
    hasPrompted_ = false;
    if (stage_.needsUser() && isActive()) {
        hasPrompted_ = true;
        present();
    }
}

// Stops automatic prompts but leaves a window that is already open alone.
void RequiredUpdate::detach() {
    attached_ = false;
    hasPrompted_ = false;
}

void RequiredUpdate::presentIfPending() {
    if (!mayPromptNow()) return;
    hasPrompted_ = true;
    present();
}

void RequiredUpdate::resetPrompt() { hasPrompted_ = false; }

void RequiredUpdate::installObservers() {
    // attach may run many times; without this guard each run would connect the signals again and
    // one event would call the slots repeatedly.
    if (observersInstalled_) return;
    observersInstalled_ = true;
    auto* events = ApplicationWindowEvents::install(this);
    if (!events) return;
    connect(events, &ApplicationWindowEvents::windowRestored, this, &RequiredUpdate::presentIfPending);
    connect(events, &ApplicationWindowEvents::windowMinimised, this, &RequiredUpdate::resetPrompt);
    connect(events, &ApplicationWindowEvents::applicationHidden, this, &RequiredUpdate::resetPrompt);
    connect(events, &ApplicationWindowEvents::applicationShown, this, &RequiredUpdate::presentIfPending);
}

void RequiredUpdate::checkForUpdates(Updating* updater) {
    if (stage_.needsUser()) {
        present();
        return;
    }
    // Set before the call, so a stage reported from inside checkForUpdates is already treated as
    // the result of a manual check.
    manualCheckPending_ = true;
    if (updater) updater->checkForUpdates();
}

void RequiredUpdate::dismiss() {
    // Closed before the answer is sent: if that answer leads straight to another stage, setStage
    // no longer finds this window visible and does not refresh it.
    if (host_) host_->close();
    if (action_) action_(UpdateAction::later);
}

void RequiredUpdate::act(UpdateAction action) {
    if (action_) action_(action);
}

void RequiredUpdate::quit() {
    if (QCoreApplication::instance()) QCoreApplication::quit();
}

}  // namespace orvelle::updates
