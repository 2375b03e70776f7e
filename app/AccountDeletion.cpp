#include "app/AccountDeletion.h"

#include "identity/AuthStore.h"
#include "storage/HistoryStore.h"
#include "storage/HistorySyncCoordinator.h"
#include "telemetry/TelemetryStack.h"

#include <QFileInfo>

namespace orvelle::app {

settingsmodels::DeleteEverythingModel::Services accountDeletionServices(AccountDeletionParts parts) {
    auto p = std::make_shared<AccountDeletionParts>(std::move(parts));
    settingsmodels::DeleteEverythingModel::Services s;
    s.deleteOnService = [p](const services::DeletionFeedback& feedback) {
        return p->persona.deletePersona(feedback).map([](const services::ControlPlaneResult<services::Done>& r) { return r.has_value(); });
    };
    s.reportAccountDeleted = [p] { p->telemetry.app.accountDeleted(); };
    s.signedInUserID = [p]() -> std::optional<QString> {
        if (p->auth.state().kind != identity::AuthStore::State::Kind::signedIn) return std::nullopt;
        const auto user = p->auth.currentUser();
        return user ? std::optional(user->id) : std::nullopt;
    };
    s.deleteCloudHistory = [p](const QString& userID) { return p->historySync.deleteCloudHistory(userID); };
    s.removeLocalHistory = [p](const QString& userID) {
        const auto store = p->historyStoreFor(userID);
        if (!store) return false;
        store->removeAll(true);
        return !QFileInfo::exists(store->fileURL());
    };
    // The desktop's grants belong to the whole session (the accessibility bus serves every program):
    // nothing of them is the application's to reset.
    s.resetPrivacyGrants = {};
    s.signOut = [p](std::function<void()> done) { p->auth.signOut(std::move(done)); };
    // The stored session goes at once; the service's side of it went with the account.
    s.endSessionNow = [p] { p->auth.discardSession(); };
    s.scheduleRelaunch = [p] { return p->scheduleRelaunch(); };
    s.quit = [p] { p->quit(); };
    return s;
}

}  // namespace orvelle::app
