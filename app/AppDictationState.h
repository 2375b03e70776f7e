/*
 * Connects the dictation code to the rest of the application through two ports: one saves and
 * removes history records, the other reads and changes shared state. The state port hands out
 * history ports, each wrapping the store that belongs to the user asked for. The classes behind
 * them are only forward declared, so including this header does not pull in theirs.
 */
#pragma once

#include "dictation/DictationPorts.h"

#include <functional>

namespace orvelle::identity { class AuthStore; }
namespace orvelle::updates { class RequiredUpdate; }
namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::settingsmodels { class LanguageSync; }
namespace orvelle::settingsmodels { class Translation; }
namespace orvelle::telemetry { class AppTelemetry; }
namespace orvelle::telemetry { class Telemetry; }
namespace orvelle::storage { class HistoryStore; }
namespace orvelle::app {
}  // namespace orvelle::app

namespace orvelle::dictation {

// The history port over one user's sealed store.
class StoreHistory final : public HistoryPort {
public:
    explicit StoreHistory(std::shared_ptr<storage::HistoryStore> store) : store_(std::move(store)) {}
    void save(const HistoryRecord& record, Done<MaybeError> done) override;
    void remove(const QUuid& id, Done<MaybeError> done) override;

private:
    // Shared ownership keeps the store alive for as long as a port handed out earlier is still
    // held.
    std::shared_ptr<storage::HistoryStore> store_;
};

// The application's shared state as the controller reads it. What the shell keeps itself (the network
// flag, the shortcut, the store maker) comes in as functions.
class AppDictationState final : public AppStatePort {
public:
    // The references are borrowed: each object must outlive the state built from them. The
    // functions are called anew for each question, so the answers follow later changes. None of
    // them may be left empty, because calling an empty std::function throws.
    struct Parts {
        identity::AuthStore& auth;
        settingsmodels::SpokenLanguages& spoken;
        settingsmodels::LanguageSync& languages;
        settingsmodels::Translation& translation;
        updates::RequiredUpdate& update;
        telemetry::Telemetry& telemetry;
        telemetry::AppTelemetry& appTelemetry;
        std::function<bool()> networkAvailable;
        // Whether this build can fetch and install an update itself (it has an updater).
        std::function<bool()> canUpdateItself;
        std::function<QString()> shortcutSpokenName;
        // May return null for a user; AppDictationState::historyStore then returns a null port.
        std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)> historyStore;
    };
    explicit AppDictationState(Parts parts) : p_(std::move(parts)) {}

    std::optional<QString> signedInUserID() const override;
    bool isOffline() const override;
    void recheckIfOffline() override;
    std::shared_ptr<HistoryPort> historyStore(const QString& userID) override;
    // Asked afresh at each call; nothing is cached here.
    bool networkAvailable() const override { return p_.networkAvailable(); }
    bool updateIsBlocking() const override;
    QString updateRefusalText() const override;
    QString shortcutSpokenName() const override { return p_.shortcutSpokenName(); }
    std::pair<QStringList, QMap<QString, QString>> languagesForDictation() const override;
    void offerLanguage(const QString& code) override;
    void targetForDictation(bool isOptimise) override;
    std::optional<QString> liveTranslation() const override;
    void clearLiveTranslation() override;
    void landLiveTranslation() override;
    void clearLandedTranslation() override;
    void track(const TelemetryEvent& event) override;
    void markTutorialDictationCompleted() override;
    void markTutorialOptimisationCompleted() override;

private:
    Parts p_;
};

}  // namespace orvelle::dictation
