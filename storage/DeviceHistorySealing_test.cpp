/*
 * Tests sealing and opening of history bytes against an in-memory keychain and, inside a prepared
 * session, a real Secret Service. The fixture supplies a keychain whose statuses can be forced and
 * whose calls are recorded, so the tests check both the returned errors and what was or wasn't
 * written. The recurring rule is that the history key is created once and never replaced, whatever
 * goes wrong while reading it. The last test drives a whole HistoryStore through a locked and then
 * a stopped service.
 */
#include "storage/DeviceHistorySealing.h"

#include "platform/Files.h"
#include "storage/HistoryStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/ChildTest.h"
#include "testing/LogCapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>

#include <gtest/gtest.h>

#include <thread>

using namespace orvelle::storage;
using namespace orvelle::platform::keychain_status;
using orvelle::platform::crypto::CipherError;
using orvelle::storage::testsupport::SealingFixture;
using orvelle::testing::LogCapture;

namespace {
const QString kDeviceHistorySealingCategory = "VoicePersistence.history.sealing";
// The account read by the reachability probe. Forcing a status on it makes the keychain look out
// of reach while the history key itself still reads as absent.
const QString kProbe = "orvelle.state.keychain.reachability.probe";

// std::get throws when the variant holds another alternative, so an error of the wrong type fails
// the test too.
SealingFailure::Case failureOf(const SealingError& e) { return std::get<SealingFailure>(e).kind; }
CipherError::Kind cipherOf(const SealingError& e) { return std::get<CipherError>(e).kind; }
}  // namespace

TEST(DeviceHistorySealing, LayoutAndFirstKey) {
    SealingFixture f;
    LogCapture logs;
    auto sealed = f.sealing->seal(QByteArray());
    ASSERT_TRUE(sealed);
    // Even empty content has a header of 5, a nonce of 12 and a tag of 16 bytes.
    EXPECT_EQ(sealed->size(), 33);
    EXPECT_EQ(sealed->left(5), QByteArray("OVHS\x01"));
    EXPECT_EQ(f.keychain->item(SealingFixture::keyAccount())->size(), 32);
    EXPECT_EQ(logs.messages(kDeviceHistorySealingCategory), QStringList{"generated the history key"});
    EXPECT_EQ(*f.sealing->open(*sealed), QByteArray());

    // Equal content must give different bytes, since each seal draws a new nonce, and both results
    // must still open.
    auto a = f.sealing->seal("same"), b = f.sealing->seal("same");
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->size(), 4 + 33);
    EXPECT_EQ(*f.sealing->open(*a), QByteArray("same"));
    EXPECT_EQ(*f.sealing->open(*b), QByteArray("same"));
    EXPECT_EQ(logs.messages(kDeviceHistorySealingCategory).size(), 1) << "the key is made once";
}

TEST(DeviceHistorySealing, OpenChecksInOrder) {
    SealingFixture f;
    LogCapture logs;
    // Five bytes are a complete header with no body, one short of the minimum of six.
    EXPECT_EQ(failureOf(f.sealing->open("OVHS\x01").error()), SealingFailure::Case::notHistoryData);
    EXPECT_EQ(failureOf(f.sealing->open("XVHS\x01zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz").error()),
              SealingFailure::Case::notHistoryData);
    // The letter z is not a hex digit, so the escape ends before it and the input is a full header
    // plus one body byte.
    EXPECT_EQ(failureOf(f.sealing->open("OVHS\x01z").error()), SealingFailure::Case::keyMissing)
        << "the key is looked up before the body is examined";
    EXPECT_TRUE(f.keychain->item(SealingFixture::keyAccount()) == std::nullopt) << "opening never makes a key";

    auto sealed = *f.sealing->seal("history");
    // The same six bytes now get past the key lookup, and the cipher rejects a body too short for
    // nonce and tag.
    EXPECT_EQ(cipherOf(f.sealing->open("OVHS\x01z").error()), CipherError::Kind::incorrectParameterSize);
    QByteArray v2 = sealed;
    v2[4] = 2;
    auto r = f.sealing->open(v2);
    EXPECT_EQ(std::get<SealingFailure>(r.error()), (SealingFailure{SealingFailure::Case::unsupportedVersion, 0, 2}));
    EXPECT_TRUE(logs.contains(kDeviceHistorySealingCategory, "history file is version 2, this build reads 1"));
    // The sealed text has 7 + 33 = 40 bytes, and one bit is flipped in each byte in turn. Bytes 0
    // to 3 break the magic, byte 4 turns version 1 into 33, and the nonce, ciphertext and tag
    // after them all fail authentication.
    for (int i = 0; i < sealed.size(); ++i) {
        QByteArray flipped = sealed;
        flipped[i] = char(flipped[i] ^ 0x20);
        auto opened = f.sealing->open(flipped);
        ASSERT_FALSE(opened) << i;
        if (i < 4) EXPECT_EQ(failureOf(opened.error()), SealingFailure::Case::notHistoryData);
        else if (i == 4) EXPECT_EQ(failureOf(opened.error()), SealingFailure::Case::unsupportedVersion);
        else EXPECT_EQ(cipherOf(opened.error()), CipherError::Kind::authenticationFailure);
    }
}

TEST(DeviceHistorySealing, UnreachableKeychainNeverMakesAKey) {
    // The keychain holds no key here, so with a reachable probe the seal would have created one.
    // The list mixes named statuses with one that has no name here.
    for (OSStatus probe : {notAvailable, missingEntitlement, -1}) {
        SealingFixture f;
        f.keychain->copyStatusFor.insert(kProbe, probe);
        LogCapture logs;
        EXPECT_EQ(failureOf(f.sealing->seal("x").error()), SealingFailure::Case::keychainUnreachable);
        EXPECT_EQ(failureOf(f.sealing->open("OVHS\x01zzzz").error()), SealingFailure::Case::keychainUnreachable);
        // The backend records its calls by name, so this proves that no write was even attempted.
        EXPECT_FALSE(f.keychain->calls().join(",").contains("add:"));
        EXPECT_TRUE(logs.contains(kDeviceHistorySealingCategory, "keychain not reachable — refusing to treat a missing key as a first run"));
    }
}

// A read that fails (a locked keychain) is not an absent key, even when the probe answers.
TEST(DeviceHistorySealing, FailedKeyReadKeepsTheKey) {
    SealingFixture f;
    const QByteArray sealed = *f.sealing->seal("old history");
    const QByteArray key = *f.keychain->item(SealingFixture::keyAccount());
    // Here the read of the key itself fails while the probe is left alone, the reverse of the
    // previous test.
    f.keychain->copyStatusFor.insert(SealingFixture::keyAccount(), interactionNotAllowed);
    EXPECT_EQ(failureOf(f.sealing->seal("new").error()), SealingFailure::Case::keychainUnreachable);
    EXPECT_EQ(failureOf(f.sealing->open(sealed).error()), SealingFailure::Case::keychainUnreachable);
    EXPECT_EQ(*f.keychain->item(SealingFixture::keyAccount()), key);
    EXPECT_FALSE(f.keychain->calls().join(",").contains("update:"));
    // With the forced status gone, the old data opens again, which shows that the failed attempts
    // left the key alone.
    f.keychain->copyStatusFor.clear();
    EXPECT_EQ(*f.sealing->open(sealed), QByteArray("old history"));
}

TEST(DeviceHistorySealing, RefusedKeyWriteAndStoredKeySizes) {
    SealingFixture f;
    LogCapture logs;
    // The add is refused with a status other than duplicate, so there is no second read and the
    // status reaches the caller unchanged.
    f.keychain->addStatus = -61;
    auto r = f.sealing->seal("x");
    EXPECT_EQ(std::get<SealingFailure>(r.error()), (SealingFailure{SealingFailure::Case::keyNotStored, -61}));
    EXPECT_TRUE(logs.contains(kDeviceHistorySealingCategory, "history key could not be stored: -61"));
    f.keychain->addStatus.reset();
    EXPECT_TRUE(f.sealing->seal("x")) << "a later seal tries again";

    // AES also takes keys of 16 and 24 bytes. New keys have 32, but a stored key is used as it is,
    // without a length check of its own.
    for (int size : {16, 24}) {
        SealingFixture g;
        g.keychain->setItem(SealingFixture::keyAccount(), QByteArray(size, 'k'));
        EXPECT_EQ(*g.sealing->open(*g.sealing->seal("short key")), QByteArray("short key"));
    }
    SealingFixture bad;
    // 20 bytes is no AES key size. The error comes from the cipher, in both directions, and the
    // stored key is not replaced by a usable one.
    bad.keychain->setItem(SealingFixture::keyAccount(), QByteArray(20, 'k'));
    EXPECT_EQ(cipherOf(bad.sealing->seal("x").error()), CipherError::Kind::incorrectKeySize);
    EXPECT_EQ(cipherOf(bad.sealing->open("OVHS\x01" + QByteArray(40, 'z')).error()), CipherError::Kind::incorrectKeySize);
}

// Several sealings at once on a device without a key: one key, and every file opens under it.
TEST(DeviceHistorySealing, ConcurrentFirstSealsMakeOneKey) {
    SealingFixture f;
    // Sized up front, so each thread writes its own element and the vector never reallocates under
    // them.
    std::vector<QByteArray> sealed(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Each thread has its own sealing object, so only a lock shared by the whole process
            // can keep them from making several keys.
            DeviceHistorySealing own(f.secureStore);
            sealed[size_t(i)] = *own.seal(QByteArray::number(i));
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(*f.sealing->open(sealed[size_t(i)]), QByteArray::number(i));
    EXPECT_EQ(f.keychain->calls().filter("add:").size(), 1);
}

// Another process stored the key between our read and our add: its key is used, not replaced.
TEST(DeviceHistorySealing, DuplicateOnCreateReadsTheExistingKey) {
    SealingFixture f;
    const QByteArray theirs(32, 'T');
    // The key is already stored, but reading it is forced to miss and adding is forced to report a
    // duplicate, as if it had appeared in between.
    f.keychain->copyStatusFor.insert(SealingFixture::keyAccount(), itemNotFound);
    f.keychain->addStatus = duplicateItem;
    f.keychain->setItem(SealingFixture::keyAccount(), theirs);
    // The first read misses; the re-read after the duplicate finds their key.
    int reads = 0;
    // Forwards every call to the in-memory backend and counts the reads of the history key,
    // because a fixed status can't change between two reads.
    struct Backend : orvelle::platform::KeychainBackend {
        orvelle::platform::InMemoryKeychainBackend& inner;
        int& reads;
        Backend(orvelle::platform::InMemoryKeychainBackend& i, int& r) : inner(i), reads(r) {}
        OSStatus add(const QString& a, const QByteArray& d) override { return inner.add(a, d); }
        OSStatus update(const QString& a, const QByteArray& d) override { return inner.update(a, d); }
        orvelle::platform::KeychainCopy copy(const QString& a) override {
            // The first read sees a count of 0 and still misses. The second sees 1 and lifts the
            // forced status, so their key is found. Reads of other accounts, such as the probe's,
            // don't count.
            if (a.endsWith("history.key") && reads++ > 0) inner.copyStatusFor.remove(a);
            return inner.copy(a);
        }
        OSStatus remove(const QString& a) override { return inner.remove(a); }
    };
    DeviceHistorySealing sealing(SecureStore(std::make_shared<Backend>(*f.keychain, reads), SharedIdentifiers::application()));
    auto sealed = sealing.seal("mine");
    ASSERT_TRUE(sealed);
    // Decrypting directly with their key, past the 5 header bytes, proves which key sealed the
    // text; opening through the same object would not.
    EXPECT_EQ(*orvelle::platform::crypto::aesGcmOpen(theirs, sealed->sliced(5)), QByteArray("mine"));
    EXPECT_EQ(*f.keychain->item(SealingFixture::keyAccount()), theirs);
    EXPECT_FALSE(f.keychain->calls().join(",").contains("update:"));
}

TEST(DeviceHistorySealing, WithTheRealSecretService) {
    if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")) GTEST_SKIP() << "needs scripts/run-tests";
    SharedIdentifiers ids = SharedIdentifiers::application();
    // A random namespace keeps this test's key apart from the application's own and from other
    // runs.
    ids.keyNamespace = "test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecureStore store(makeKeychainBackend(ids, applicationKeychainService(), KeychainScope::appOnly), ids);
    DeviceHistorySealing sealing(store);
    EXPECT_EQ(failureOf(sealing.open("OVHS\x01" + QByteArray(40, 'z')).error()), SealingFailure::Case::keyMissing);
    auto sealed = sealing.seal("[]");
    ASSERT_TRUE(sealed);
    // A second object over the same store has to fetch the key from the service to open this.
    EXPECT_EQ(*DeviceHistorySealing(store).open(*sealed), QByteArray("[]"));
    EXPECT_EQ(store.read("history.key")->size(), 32);
    store.remove("history.key");
}

// A locked collection, and then a stopped service, are a keychain out of reach: the history key is
// never taken for absent, no new key is made, and the history file is neither read nor written over.
// Runs in a Secret Service of its own, because it locks and stops it.
TEST(DeviceHistorySealing, LockedOrStoppedSecretServiceIsOutOfReach) {
    if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")) GTEST_SKIP() << "needs scripts/run-tests";
    // The parent run starts this same test in a child process with its own service and judges it
    // by the exit code. In the child the condition is false and the test body below runs.
    if (!orvelle::testing::isChildTest()) {
        const auto child =
            orvelle::testing::runTestWithPrivateSecretService("DeviceHistorySealing.LockedOrStoppedSecretServiceIsOutOfReach");
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    using Cause = HistoryStoreError::Cause;
    const SharedIdentifiers ids = SharedIdentifiers::application();
    const auto backend = makeKeychainBackend(ids, applicationKeychainService(), KeychainScope::appOnly);
    SecureStore store(backend, ids);
    QTemporaryDir dir;
    const QString path = dir.filePath("history-x.sealed");
    HistoryStore history(path, std::make_shared<DeviceHistorySealing>(store));
    const auto record = testsupport::makeRecord("u", 1, "kept");
    // This save creates the key, so the key and file bytes read next are the reference for
    // everything that follows.
    ASSERT_TRUE(history.save(record));
    const QByteArray key = *store.read("history.key");
    const QByteArray file = *orvelle::platform::readWholeFile(path);
    const QString keyAccount = ids.keychainAccount("history.key");

    // Run once for each kind of outage. It checks the backend, the probe, the store and the
    // sealing in turn, and finally that the file is byte for byte unchanged.
    auto expectOutOfReach = [&](const char* when) {
        SCOPED_TRACE(when);
        // One account has an item and the other never had one. Neither may be reported as not
        // found, since the service can't tell while it is out of reach.
        for (const QString& account : {keyAccount, ids.keychainAccount("never.written")}) {
            const OSStatus status = backend->copy(account).status;
            EXPECT_NE(status, success);
            EXPECT_NE(status, itemNotFound) << "an item the service cannot show is not an absent one";
        }
        EXPECT_NE(store.probeReachability().kind, KeychainReachability::Case::reachable);
        EXPECT_EQ(history.records().error().unreadable, HistoryStoreError{Cause::keyOutOfReach});
        EXPECT_EQ(history.save(testsupport::makeRecord("u", 2, "new")).error().unreadable,
                  HistoryStoreError{Cause::keyOutOfReach});
        // A fresh sealing object shows that the refusal doesn't depend on state kept by the one
        // inside the store.
        EXPECT_EQ(std::get<SealingFailure>(DeviceHistorySealing(store).seal("x").error()).kind,
                  SealingFailure::Case::keychainUnreachable);
        EXPECT_NE(backend->add(ids.keychainAccount("other"), "x"), success);
        EXPECT_EQ(*orvelle::platform::readWholeFile(path), file);
    };

    QDBusInterface service("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                           QDBusConnection::sessionBus());
    // Lock takes object paths, so the default alias is first resolved to the path of its
    // collection.
    const QDBusReply<QDBusObjectPath> collection = service.call("ReadAlias", QStringLiteral("default"));
    ASSERT_TRUE(collection.isValid()) << collection.error().message().toStdString();
    const QDBusMessage locked =
        service.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{collection.value()}));
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
    // A locked collection has this exact status. The shared check accepts a wider range because it
    // also runs against the stopped service.
    EXPECT_EQ(backend->copy(keyAccount).status, interactionNotAllowed);
    expectOutOfReach("locked");

    // The process ID comes from the bus, so the signal goes to the service that owns the name in
    // this private session.
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid("org.freedesktop.secrets");
    ASSERT_TRUE(pid.isValid());
    ASSERT_EQ(::kill(pid_t(pid.value()), SIGTERM), 0);
    // Signal 0 sends nothing and just tests whether the process still exists. The wait ends after
    // at most 100 pauses of 20 ms, about two seconds.
    for (int i = 0; i < 100 && ::kill(pid_t(pid.value()), 0) == 0; ++i) QThread::msleep(20);
    expectOutOfReach("stopped");

    // The key was never replaced: the file still opens under it.
    EXPECT_EQ(*orvelle::platform::crypto::aesGcmOpen(key, QByteArrayView(file).sliced(5)), *encodeHistory({record}));
}
