/*
 * Checks the derived identifier names and the store's results, backend calls and log lines. Most
 * store tests run on an in-memory backend whose statuses can be forced, which reaches failure
 * branches without a real keychain. The last test builds the desktop backend through
 * makeKeychainBackend and runs when its environment variable is set. Log expectations compare
 * whole message lists, so an extra or missing line fails the test.
 */
#include "storage/SecureStore.h"

#include "platform/InMemoryKeychainBackend.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using namespace orvelle::platform::keychain_status;
using orvelle::platform::InMemoryKeychainBackend;
using orvelle::testing::LogCapture;

namespace {
// Must equal the category that SecureStore logs under; with a mismatch, the check for an empty log
// could pass without proving anything.
const QString kSecureStoreCategory = "VoicePersistence.SecureStore";
}

TEST(SharedIdentifiers, DerivedNames) {
    const SharedIdentifiers ids = SharedIdentifiers::application();
    EXPECT_EQ(ids.commandNotificationName(), "com.tarnwick.orvelle.stateChanged.command");
    EXPECT_EQ(ids.commandKey(), "orvelle.state.command.v1");
    EXPECT_EQ(ids.snapshotKey(), "orvelle.state.snapshot.v1");
    EXPECT_EQ(ids.cacheKey(""), "orvelle.state.cache.");
    EXPECT_EQ(ids.keychainAccount(""), "orvelle.state.keychain.");
    EXPECT_EQ(ids.keychainAccount("history.key"), "orvelle.state.keychain.history.key");
    // Changing the namespace moves the keychain accounts but leaves the notification name alone,
    // so the two are derived independently.
    SharedIdentifiers other = ids;
    other.keyNamespace = "x";
    EXPECT_NE(other, ids);
    EXPECT_EQ(other.keychainAccount("k"), "x.keychain.k");
    EXPECT_EQ(other.commandNotificationName(), ids.commandNotificationName());
}

TEST(SecureStore, ReadWriteRemove) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    SecureStore store(backend, SharedIdentifiers::application());
    LogCapture logs;
    EXPECT_EQ(store.read("k"), std::nullopt);
    EXPECT_EQ(store.remove("k"), SecureStoreResult::stored());
    EXPECT_EQ(store.write("one", "k"), SecureStoreResult::stored());
    EXPECT_EQ(store.write("two", "k"), SecureStoreResult::stored());
    EXPECT_EQ(store.read("k"), QByteArray("two"));
    // The second write shows as add then update, because its add meets the item stored by the
    // first. The comparison covers the whole call history, so it stands before the further add and
    // read below.
    EXPECT_EQ(backend->calls(), (QStringList{"copy:orvelle.state.keychain.k", "delete:orvelle.state.keychain.k",
                                              "add:orvelle.state.keychain.k", "add:orvelle.state.keychain.k",
                                              "update:orvelle.state.keychain.k", "copy:orvelle.state.keychain.k"}));
    EXPECT_EQ(store.add("three", "k"), SecureStoreResult::failed(duplicateItem));
    EXPECT_EQ(store.read("k"), QByteArray("two"));
    // An absent read, an absent removal and a refused duplicate add have all happened by now, and
    // none of them may log.
    EXPECT_TRUE(logs.messages(kSecureStoreCategory).isEmpty());
}

TEST(SecureStore, FailuresAreLoggedWithTheirStatus) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    SecureStore store(backend, SharedIdentifiers::application());
    LogCapture logs;
    // A status other than duplicateItem must end write at the add, without trying an update.
    backend->addStatus = -34;
    EXPECT_EQ(store.write("x", "k"), SecureStoreResult::failed(-34));
    EXPECT_FALSE(backend->calls().contains("update:orvelle.state.keychain.k"));
    // Forcing a duplicate sends write into its update branch, where -61 replaces the add status as
    // the reported failure.
    backend->addStatus = duplicateItem;
    backend->updateStatus = -61;
    EXPECT_EQ(store.write("x", "k"), SecureStoreResult::failed(-61));
    backend->removeStatus = -5;
    EXPECT_EQ(store.remove("k"), SecureStoreResult::failed(-5));
    backend->copyStatus = interactionNotAllowed;
    EXPECT_EQ(store.read("k"), std::nullopt);
    EXPECT_EQ(store.readItem("k"), std::unexpected(interactionNotAllowed));
    // The read failure appears twice because read goes through readItem, which does the logging,
    // and the test calls both.
    EXPECT_EQ(logs.messages(kSecureStoreCategory),
              (QStringList{"keychain insert failed: -34", "keychain overwrite failed: -61", "keychain removal failed: -5",
                           "keychain read failed: -25308", "keychain read failed: -25308"}));
}

TEST(SecureStore, ProbeMapsStatuses) {
    struct Case {
        std::optional<OSStatus> status;
        KeychainReachability expected;
        QString log;
    };
    // An empty status means an untouched backend, where the probe finds no item. An empty log text
    // means that no message is expected.
    const Case cases[] = {
        {std::nullopt, {KeychainReachability::Case::reachable}, ""},
        {success, {KeychainReachability::Case::reachable}, ""},
        {notAvailable, {KeychainReachability::Case::unavailable}, ""},
        {missingEntitlement, {KeychainReachability::Case::missingEntitlement},
         "shared keychain access group refused: missing entitlement, status -34018 — check code signing and the "
         "target's entitlements, not Full Access"},
        {interactionNotAllowed, {KeychainReachability::Case::unknown, interactionNotAllowed},
         "unclassified keychain probe status: -25308"},
    };
    // A new backend for each case keeps a forced status or stored item from leaking into the next.
    for (const Case& c : cases) {
        auto backend = std::make_shared<InMemoryKeychainBackend>();
        // The success case stores an item under the exact account the probe reads. An empty
        // optional is unequal to success and also fails the second test, so that case changes
        // nothing.
        if (c.status == success) backend->setItem("orvelle.state.keychain.reachability.probe", "p");
        else if (c.status) backend->copyStatus = c.status;
        LogCapture logs;
        EXPECT_EQ(SecureStore(backend, SharedIdentifiers::application()).probeReachability(), c.expected);
        EXPECT_EQ(logs.messages(kSecureStoreCategory), c.log.isEmpty() ? QStringList{} : QStringList{c.log});
    }
}

TEST(SecureStore, RealSecretServiceRoundTrip) {
    // Skipping returns from the test here, before a real backend is created.
    if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")) GTEST_SKIP() << "needs scripts/run-tests";
    SharedIdentifiers ids = SharedIdentifiers::application();
    // A random namespace keeps the test's accounts apart from the application's items and from
    // other runs. It is set before ids is copied into the store, since the store builds its
    // account names from that copy.
    ids.keyNamespace = "test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecureStore store(makeKeychainBackend(ids, applicationKeychainService(), KeychainScope::appOnly), ids);
    EXPECT_EQ(store.probeReachability(), KeychainReachability{KeychainReachability::Case::reachable});
    auto absent = store.readItem("history.key");
    // This has to stop the test on failure, because dereferencing an expected that holds an error
    // is undefined. The next line then checks the inner optional for absence.
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, std::nullopt);
    EXPECT_TRUE(store.write("k1", "history.key").isStored());
    // The second write meets an existing item, so it exercises the replacement path against the
    // real service.
    EXPECT_TRUE(store.write("k2", "history.key").isStored());
    EXPECT_EQ(store.read("history.key"), QByteArray("k2"));
    // Removal is part of the round trip and also clears the item that the test created.
    EXPECT_TRUE(store.remove("history.key").isStored());
    EXPECT_EQ(store.read("history.key"), std::nullopt);
}
