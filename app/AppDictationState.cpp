/*
 * Answers the dictation controller's questions from the application's own objects, and passes its
 * requests on to them. Most methods forward a single call to an object held in p_; the rest
 * reshape an answer into the port's form, such as an optional, a pair or a callback.
 */
#include "app/AppDictationState.h"

#include "identity/AuthStore.h"
#include "settingsmodels/LanguageSync.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "storage/HistoryStore.h"
#include "telemetry/AppTelemetry.h"
#include "telemetry/Telemetry.h"
#include "updates/RequiredUpdate.h"

namespace orvelle::dictation {

// The store answers at once, so done runs before save returns. An empty MaybeError means success;
// a failure carries the store's description.
void StoreHistory::save(const HistoryRecord& record, Done<MaybeError> done) {
    const auto result = store_->save(record);
    done(result ? MaybeError() : MaybeError(result.error().description));
}

void StoreHistory::remove(const QUuid& id, Done<MaybeError> done) {
    const auto result = store_->deleteRecord(id);
    done(result ? MaybeError() : MaybeError(result.error().description));
}

std::optional<QString> AppDictationState::signedInUserID() const {
    const auto& state = p_.auth.state();
    // A signed-in state without a user counts as nobody signed in, which also keeps the
    // dereference below valid.
    if (state.kind != identity::AuthStore::State::Kind::signedIn || !state.user) return std::nullopt;
    return state.user->id;
}

bool AppDictationState::isOffline() const { return p_.auth.isOffline(); }
void AppDictationState::recheckIfOffline() { p_.auth.recheckIfOffline(); }

std::shared_ptr<HistoryPort> AppDictationState::historyStore(const QString& userID) {
    auto store = p_.historyStore(userID);
    // A user without a store gets a null port, not a wrapper around nothing, so callers have one
    // thing to test.
    if (!store) return nullptr;
    return std::make_shared<StoreHistory>(std::move(store));
}

bool AppDictationState::updateIsBlocking() const { return p_.update.isBlocking(); }
QString AppDictationState::updateRefusalText() const { return p_.update.refusalMessage(p_.canUpdateItself()); }

std::pair<QStringList, QMap<QString, QString>> AppDictationState::languagesForDictation() const {
    // The named fields become a pair: the languages first, then the style codes.
    const auto languages = p_.languages.languagesForDictation();
    return {languages.languages, languages.styleCodes};
}

void AppDictationState::offerLanguage(const QString& code) { p_.spoken.offer(code, false); }
void AppDictationState::targetForDictation(bool isOptimise) { p_.translation.targetForDictation(isOptimise); }

std::optional<QString> AppDictationState::liveTranslation() const {
    const auto& live = p_.translation.live();
    if (!live) return std::nullopt;
    return live->id;
}

void AppDictationState::clearLiveTranslation() { p_.translation.setLive(std::nullopt); }
void AppDictationState::landLiveTranslation() {
    // Copy first, then clear: with the two lines swapped, the landed translation would be set from
    // an already emptied live one.
    p_.translation.setLanded(p_.translation.live());
    p_.translation.setLive(std::nullopt);
}
void AppDictationState::clearLandedTranslation() { p_.translation.setLanded(std::nullopt); }
void AppDictationState::track(const TelemetryEvent& event) { p_.telemetry.track(event); }
void AppDictationState::markTutorialDictationCompleted() { p_.appTelemetry.tutorialDictationCompleted = true; }
void AppDictationState::markTutorialOptimisationCompleted() { p_.appTelemetry.tutorialOptimisationCompleted = true; }

}  // namespace orvelle::dictation
