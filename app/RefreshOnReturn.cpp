/*
 * Reacts to a wake, an activation or a returned network by calling the services that may be out of
 * date, with the history sync and the figures left alone unless a user is signed in.
 */
#include "app/RefreshOnReturn.h"

#include "identity/AuthStore.h"
#include "services/StatsModel.h"
#include "storage/HistorySyncCoordinator.h"
#include "updates/RequiredUpdate.h"

namespace orvelle::app {

RefreshOnReturn::RefreshOnReturn(Services services, std::unique_ptr<platform::WakeWatch> wakeWatch, QObject* parent)
    : QObject(parent), s_(services), wakeWatch_(std::move(wakeWatch)) {
    if (wakeWatch_) connect(wakeWatch_.get(), &platform::WakeWatch::didWake, this, &RefreshOnReturn::activated);
}

RefreshOnReturn::~RefreshOnReturn() = default;

void RefreshOnReturn::activated() {
    // Ahead of the sign-in check, so a pending update is presented to a signed-out user too.
    s_.requiredUpdate.presentIfPending();
    if (!isSignedIn()) return;
    s_.historySync.syncNow();
}

void RefreshOnReturn::networkReturned() {
    s_.auth.recheckIfOffline();
    if (isSignedIn()) s_.stats.refresh();
}

bool RefreshOnReturn::isSignedIn() const {
    // A signed-in state that carries no user counts as signed out here.
    return s_.auth.state().kind == identity::AuthStore::State::Kind::signedIn && s_.auth.state().user.has_value();
}

}  // namespace orvelle::app
