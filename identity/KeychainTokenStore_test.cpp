/*
 * Checks the token store at three levels: the JSON format, the recording and reporting of
 * failures, and concurrent use. The first two run without a real keychain, the failure test
 * against an in-memory backend whose update status can be forced. The concurrency test needs a
 * live Secret Service and is skipped outside the test session.
 */
#include "identity/KeychainTokenStore.h"

#include "platform/InMemoryKeychainBackend.h"
#include "platform/SecretServiceKeychainBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::platform;
using quorrel::QUORStoredTokens;
using quorrel::QUORTokenSource;

namespace {

// Has a value in every field, the optional source included, so that a field lost in the round trip
// shows up in the comparison.
const QUORStoredTokens sample{"access", "refresh", 1'700'000'000'123, QUORTokenSource::EXCHANGE};

bool inTestSessionInKeychainTokenStore() { return qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"); }

}  // namespace

TEST(KeychainTokenStore, ItemJsonRoundTripsAndReadsUnknownSourceAsNone) {
    // The raw keys are checked as well as the round trip, because a key renamed in both encode()
    // and decode() would still round-trip but could no longer read items already stored.
    const QJsonObject o = QJsonDocument::fromJson(KeychainTokenStore::encode(sample)).object();
    EXPECT_EQ(o.value("token").toString(), "access");
    EXPECT_EQ(o.value("tokenExpirationInstant").toInteger(), 1'700'000'000'123);
    EXPECT_EQ(o.value("source").toString(), "exchange");
    EXPECT_EQ(KeychainTokenStore::decode(KeychainTokenStore::encode(sample)), sample);

    QUORStoredTokens noSource = sample;
    noSource.source.reset();
    // An unknown source must leave the key out, not write it empty.
    EXPECT_FALSE(QJsonDocument::fromJson(KeychainTokenStore::encode(noSource)).object().contains("source"));
    EXPECT_EQ(KeychainTokenStore::decode(KeychainTokenStore::encode(noSource)), noSource);

    auto other = KeychainTokenStore::decode(R"({"token":"a","refreshToken":"r","tokenExpirationInstant":5,"source":"other"})");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->source);
    // Without the expiry the item is refused; the next line has the key, but as text instead of a
    // number, and is refused too.
    EXPECT_FALSE(KeychainTokenStore::decode(R"({"token":"a","refreshToken":"r"})"));
    EXPECT_FALSE(KeychainTokenStore::decode(R"({"token":"a","refreshToken":"r","tokenExpirationInstant":"5"})"));
    EXPECT_FALSE(KeychainTokenStore::decode("not json"));
}

TEST(KeychainTokenStore, FailuresAreRecordedAndAFailedWriteIsReportedToTheLibrary) {
    auto keychain = std::make_shared<InMemoryKeychainBackend>();
    KeychainTokenStore store(keychain, KeychainTokenStore::standardAccount);

    // Damaged content reads as none and leaves the failure; the next write replaces it.
    keychain->setItem("quorrel.tokens", "garbage");
    EXPECT_FALSE(store.readRecordingFailure());
    // The empty answer alone looks like "nothing stored"; this recorded failure is what tells the
    // two apart.
    EXPECT_TRUE(store.readFailure());
    ASSERT_TRUE(store.writeRecordingFailure(sample));
    EXPECT_EQ(store.readRecordingFailure(), sample);
    // The good read just above cleared the failure left by the damaged content.
    EXPECT_FALSE(store.readFailure());

    // A failed write keeps the old item, is recorded, and the library hears of it.
    keychain->updateStatus = keychain_status::notAvailable;
    QUORStoredTokens next = sample;
    next.token = "access-2";
    // Starts empty, so the assertion after the call proves that set() answered before it returned.
    std::optional<quorrel::QUORHostResult<void>> answer;
    store.set(next, [&](quorrel::QUORHostResult<void> r) { answer = r; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer) << "a failed write is not reported as success";
    EXPECT_EQ(store.writeFailure()->keychain, KeychainError::unhandled(keychain_status::notAvailable));
    // Still the first sample and not "access-2": the failed update did not touch the item.
    EXPECT_EQ(store.readRecordingFailure(), sample);
    EXPECT_FALSE(keychain->calls().contains("remove:quorrel.tokens")) << "replaced in place, never deleted first";

    // With the forced status gone, the same write succeeds and must also clear the recorded write
    // failure.
    keychain->updateStatus.reset();
    store.set(next, [&](quorrel::QUORHostResult<void> r) { answer = r; });
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(store.writeFailure());

    // Clearing when nothing is stored succeeds.
    store.set(std::nullopt, [&](quorrel::QUORHostResult<void> r) { answer = r; });
    // The first clear has removed the item, so this one finds nothing and must still succeed.
    store.set(std::nullopt, [&](quorrel::QUORHostResult<void> r) { answer = r; });
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(store.readRecordingFailure());
    EXPECT_TRUE(store.secure());
}

TEST(KeychainTokenStore, ConcurrentWritesAndAClearEndInOneOfTheOrders) {
    if (!inTestSessionInKeychainTokenStore()) GTEST_SKIP() << "needs the test session's Secret Service (scripts/run-tests)";
    // A random service name gives each run its own items, apart from those of other runs.
    auto keychain = std::make_shared<SecretServiceKeychainBackend>(
        "org.orvelle.test.identity." + QUuid::createUuid().toString(QUuid::WithoutBraces), std::nullopt);
    KeychainTokenStore store(keychain, KeychainTokenStore::standardAccount);
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i) {
            writers.emplace_back([&store, i] {
                QUORStoredTokens t = sample;
                t.token = "access-" + std::to_string(i);
                (void)store.writeRecordingFailure(t);
            });
        }
        // All writers must end before the read, or the clear below could be followed by a late
        // write.
        for (auto& w : writers) w.join();
        // Every write replaced the whole item: exactly one item, and it decodes.
        auto stored = store.read();
        ASSERT_TRUE(stored);
        ASSERT_TRUE(*stored);
        // Which writer comes last is not fixed, so any of the tokens "access-0" to "access-3" is
        // accepted.
        EXPECT_TRUE((*stored)->token.starts_with("access-"));
        ASSERT_TRUE(store.write(std::nullopt));
        auto cleared = store.read();
        // The outer value says that the read worked, the inner one that nothing is stored.
        ASSERT_TRUE(cleared);
        EXPECT_FALSE(*cleared);
    }
}
