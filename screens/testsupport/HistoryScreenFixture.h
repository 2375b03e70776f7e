/*
 * Gives history tests a sealed store on disk and the environment through which a screen model
 * reaches it. SealedHistory builds its parts in the order they are declared, identifiers, key
 * store, sealing and then store, as each needs the ones before it. HistoryScreenFixture supplies
 * callbacks over its own fields, so a test steers the model by changing those fields and reads the
 * effects from them.
 */
#pragma once

#include "platform/InMemoryKeychainBackend.h"
#include "screens/HistoryScreenModel.h"
#include "storage/DeviceHistorySealing.h"
#include "storage/HistoryLocation.h"
#include "storage/SecureStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "ui/testsupport/ToastFixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace orvelle::screens::testsupport {

// A user's sealed history file in a scratch folder: with the session's Secret Service under
// scripts/run-tests, otherwise over an in-memory keychain. `sealing` can be told to refuse a write.
struct SealedHistory {
    QTemporaryDir dir;
    // A fresh UUID in the key namespace keeps runs from sharing keys when a real keychain is
    // behind the store.
    storage::SharedIdentifiers ids = [] {
        auto i = storage::SharedIdentifiers::application();
        i.keyNamespace = "test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
        return i;
    }();
    storage::SecureStore secureStore{qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")
                                         ? storage::makeKeychainBackend(ids, storage::applicationKeychainService(),
                                                                        storage::KeychainScope::appOnly)
                                         : std::shared_ptr<platform::KeychainBackend>(
                                               std::make_shared<platform::InMemoryKeychainBackend>()),
                                     ids};
    // refuseWriteAfter builds on the seals count kept here: with seals at 3, refuseWriteAfter(1)
    // sets failSealAt to 5.
    std::shared_ptr<storage::testsupport::ControlledSealing> sealing =
        std::make_shared<storage::testsupport::ControlledSealing>(std::make_shared<storage::DeviceHistorySealing>(secureStore));
    QString user = QStringLiteral("user-1");
    std::shared_ptr<storage::HistoryStore> store =
        std::make_shared<storage::HistoryStore>(storage::HistoryLocation::fileURL(user, dir.path()), sealing);

    // A real keychain would keep this entry after the scratch folder is gone. The destructor's
    // body runs before the members are destroyed, so secureStore can still be used.
    ~SealedHistory() { secureStore.remove(QStringLiteral("history.key")); }

    storage::HistoryRecord add(const QString& response, double timestamp, std::optional<QString> app = QStringLiteral("Notes"),
                               storage::HistoryRecord::Kind kind = storage::HistoryRecord::Kind::dictation) {
        auto r = storage::testsupport::makeRecord(user, timestamp, response, std::move(app));
        r.kind = kind;
        // A refused save marks the test as failed but does not stop it, and the record is returned
        // all the same.
        EXPECT_TRUE(store->save(r));
        return r;
    }
    // The next store write fails (one write per deletion).
    void refuseWriteAfter(int writes) { sealing->failSealAt = sealing->seals + writes + 1; }
    void damage() {
        // Opening for writing only truncates the file, so the sealed content is replaced whole. A
        // failed open ends this helper, not the test that called it.
        QFile f(store->fileURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a history file at all");
    }
};

// A history screen over a sealed history, a toast centre on a manual clock and a recording clipboard.
struct HistoryScreenFixture : orvelle::testing::ToastFixture {
    SealedHistory history;
    std::optional<QString> signedIn = QStringLiteral("user-1");
    int migrations = 0;
    QStringList copied;
    HistoryScreenEnvironment environment() {
        // The callbacks capture this, so the environment must not outlive the fixture. They read
        // the fields at each call, so a test may change signedIn midway; a user other than
        // history.user gets a null store.
        return {[this] { return signedIn; },
                [this](const QString& user) { return user == history.user ? history.store : nullptr; },
                [this] { ++migrations; }, [this](const QString& t) { copied.append(t); }};
    }
    QString toastText() const { return center.current() ? center.current()->text : QString(); }
    bool toastFailed() const { return center.current() && center.current()->kind == ui::ToastCenter::Kind::failed; }
    // Call this only while a toast with an action is showing, since both are dereferenced
    // directly.
    void runToastAction() { center.current()->action->run(); }
};

}  // namespace orvelle::screens::testsupport
