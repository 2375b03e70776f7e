#pragma once

#include "platform/FolderCloudDatabase.h"
#include "storage/HistoryLocation.h"
#include "storage/HistorySync.h"
#include "storage/SyncFolderKeys.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvelle::storage::testsupport {

// Starts something that answers on the event loop (a round of the engine, a synchronisation) and runs
// the loop until it has answered; a test fails when it does not within the loop's bound.
template <typename T, typename Start>
T answerOf(Start start) {
    auto answer = std::make_shared<std::optional<T>>();
    start([answer](T value) { *answer = std::move(value); });
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return answer->has_value(); })) << "no answer";
    return answer->value_or(T{});
}
inline std::expected<void, platform::cloud::CloudError> fetchRound(platform::cloud::CloudSyncEngine& engine) {
    return answerOf<std::expected<void, platform::cloud::CloudError>>([&](auto done) { engine.fetchChanges(done); });
}
inline std::expected<void, platform::cloud::CloudError> sendRound(platform::cloud::CloudSyncEngine& engine) {
    return answerOf<std::expected<void, platform::cloud::CloudError>>([&](auto done) { engine.sendChanges({}, done); });
}
inline std::expected<void, HistorySyncFailure> deleteCloudHistory(HistorySync& sync) {
    return answerOf<std::expected<void, HistorySyncFailure>>([&](auto done) { sync.deleteCloudHistory(done); });
}
// Until the folder work a synchronisation asked for so far has answered (its worker takes it in order).
inline void settle(HistorySync& sync) {
    answerOf<bool>([&](auto done) { sync.readAccountStatus([done](auto) { done(true); }); });
}
// A synchronisation's or coordinator's "sync now", run to its end.
template <typename Sync>
void syncNow(Sync& sync) {
    answerOf<bool>([&](auto done) { sync.syncNow([done] { done(true); }); });
}

inline QByteArray testContainerKey() { return QByteArray(32, '\x5a'); }

// Passphrase derivations cheap enough for tests; the program's own policy refuses what they write.
inline platform::cloud::PassphrasePolicy cheapPassphrasePolicy() {
    platform::cloud::PassphrasePolicy policy;
    policy.forNewKeys = {.log2N = 10, .r = 8, .p = 1};
    policy.leastWork = policy.forNewKeys.work();
    return policy;
}

// One computer's sync folder keys over a keychain of its own in memory (or the one given).
struct FolderKeysFixture {
    FolderKeysFixture() = default;
    // Over a keychain of the test's choosing (the desktop's own, say).
    explicit FolderKeysFixture(std::shared_ptr<SecureStore> keychainStore) : store(std::move(keychainStore)) {}

    std::shared_ptr<platform::InMemoryKeychainBackend> keychain = std::make_shared<platform::InMemoryKeychainBackend>();
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(keychain, SharedIdentifiers::application());
    SyncFolderKeys keys{store, cheapPassphrasePolicy()};
    // The key kept for `folder`.
    std::optional<QByteArray> held(const QString& folder) const { return store->read(SyncFolderKeys::keychainName(folder)); }
};

// One device of the user: its own history folder and keychain, and its own view of the shared cloud
// folder.
struct Device {
    explicit Device(const QString& cloudFolder, const QString& user = QStringLiteral("user-1"))
        : userID(user),
          cloud(std::make_shared<platform::cloud::FolderCloudDatabase>(cloudFolder, testContainerKey())),
          store(std::make_shared<HistoryStore>(HistoryLocation::fileURL(user, dir.path()), keys.sealing)),
          state(std::make_shared<FileHistorySyncState>(dir.path(), user)) {}

    std::unique_ptr<HistorySync> makeSync() {
        return std::make_unique<HistorySync>(
            userID, store, cloud, state, [this] { ++remoteChanges; },
            [this](HistorySyncStatus s) { statuses.push_back(s); }, clock);
    }
    std::vector<HistoryRecord> records() { return *store->records(); }

    QTemporaryDir dir;
    SealingFixture keys;
    QString userID;
    std::shared_ptr<platform::cloud::FolderCloudDatabase> cloud;
    std::shared_ptr<HistoryStore> store;
    std::shared_ptr<FileHistorySyncState> state;
    int remoteChanges = 0;
    std::vector<HistorySyncStatus> statuses;
    orvelle::testing::ManualClock clock;  // the device's own: each device's engine waits on it
};

}  // namespace orvelle::storage::testsupport
