#include "settingsmodels/HistorySyncSetup.h"

#include "storage/HistorySyncCoordinator.h"
#include "storage/testsupport/SyncFixtures.h"
#include "testing/LocalFilesInMemory.h"
#include "testing/HangingFolder.h"
#include "settingsmodels/testsupport/ScriptedFolderChooser.h"
#include "platform/FolderKeyFile.h"
#include "platform/Files.h"
#include "platform/WorkerQueue.h"
#include "testing/EventLoop.h"
#include "testing/FileTree.h"
#include "testing/ChildTest.h"
#include "testing/ManualClock.h"
#include "storage/DeviceHistorySealing.h"
#include "storage/HistoryLocation.h"
#include "storage/HistoryServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using orvelle::storage::HistorySyncCoordinator;
using orvelle::storage::testsupport::Device;
using orvelle::storage::testsupport::syncNow;

namespace {

QVariantMap snapshot(const UserDefaults& defaults) {
    QVariantMap all;
    for (const QString& key : defaults.keys()) all.insert(key, *defaults.object(key));
    return all;
}

// One computer of the user: its own history, settings, keychain and synchronisation, a folder chooser and
// a passphrase question the test answers, and the profile row's setup over them. The sync folder it is
// given opens as the app opens it: through this computer's folder keys.
struct Home {
    explicit Home(const QString& user = QStringLiteral("user-1"), std::shared_ptr<storage::SecureStore> keychain = nullptr)
        : device(QString(), user),
          folderKeys(keychain ? storage::testsupport::FolderKeysFixture(keychain) : storage::testsupport::FolderKeysFixture()) {
        sync = std::make_unique<HistorySyncCoordinator>(
            QStringLiteral("test.container"), [this] { return std::expected<QString, QString>(device.dir.path()); },
            [this](const QString&) { return device.store; }, [] {}, defaults,
            [this](const QString&, std::function<void(HistorySyncCoordinator::Container)> done) {
                const auto folder = sync->folder();
                if (!folder) return done(nullptr);
                folderKeys.keys.open(*folder, std::move(done));
            },
            device.clock);
        makeSetup();
        sync->setUser(device.userID);
    }
    void makeSetup() {
        setup = std::make_unique<HistorySyncSetup>(*sync, folderKeys.keys,
                                                   HistorySyncSetup::Prompts{.chooseFolder = folders.chooser(),
                                                                             .askPassphrase = [this](SyncPassphrasePrompt&) {
                                                                                 ++questionsAsked;
                                                                                 return [this] { ++questionsClosed; };
                                                                             }});
    }

    // Saves a dictation and lets the synchronisation hear of it.
    void dictate(const QString& text) {
        ASSERT_TRUE(device.store->save(storage::testsupport::makeRecord(device.userID, 1, text)));
        QCoreApplication::processEvents();
    }
    QStringList texts() {
        QStringList out;
        for (const auto& r : device.records()) out << r.response;
        out.sort();
        return out;
    }
    void answer(std::optional<QString> folder) {
        ASSERT_FALSE(folders.requests.empty());
        folders.requests.back()->answer(std::move(folder));
        settle();
    }
    // Until the folder chosen has been looked at (aside) and the row has taken its answer.
    void settle() { ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !setup->isInspecting() && !sync->isOpening(); })); }
    // Types the passphrase into the open question (twice for a new one) and waits for its answer.
    void givePassphrase(const QString& passphrase, std::optional<QString> repeated = std::nullopt) {
        QPointer<SyncPassphrasePrompt> prompt = setup->passphrasePrompt();
        ASSERT_TRUE(prompt) << "no passphrase question is open";
        prompt->submit(passphrase, prompt->mode() == SyncPassphrasePrompt::Mode::create ? repeated.value_or(passphrase) : QString());
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !prompt || !prompt->isWorking(); }));
        QCoreApplication::processEvents();
        settle();
    }
    // Chooses `folder` on the row and sets or gives its passphrase.
    void join(const QString& folder, const QString& passphrase) {
        setup->chooseFolder();
        answer(folder);
        givePassphrase(passphrase);
    }

    Device device;
    InMemoryUserDefaults defaults;
    orvelle::testing::ScriptedFolderChooser folders;
    storage::testsupport::FolderKeysFixture folderKeys;
    int questionsAsked = 0, questionsClosed = 0;
    std::unique_ptr<HistorySyncCoordinator> sync;
    std::unique_ptr<HistorySyncSetup> setup;
};

const QString kPassphrase = QStringLiteral("lantern over the quay");

}  // namespace

// Synchronisation is on by default but has nowhere to go: the switch shows off, and turning it on asks
// for a folder, keeps it and starts at once. One chooser at a time.
TEST(HistorySyncSetup, TurningOnWithoutAFolderAsksForOneAndStartsAtOnce) {
    QTemporaryDir shared;
    Home home;
    EXPECT_FALSE(home.setup->isOn());
    EXPECT_EQ(home.setup->statusText(), HistorySyncCoordinator::notSetUpText());
    EXPECT_EQ(home.setup->folderActionTitle(), QString::fromUtf8("Choose\u2026"));
    EXPECT_EQ(home.setup->folderAccessibleName(), "Sync folder: none chosen. Choose");

    home.setup->setOn(true);
    ASSERT_EQ(home.folders.requests.size(), 1u);
    EXPECT_EQ(home.folders.requests[0]->current, QString());
    EXPECT_TRUE(home.setup->isChoosing());
    home.setup->chooseFolder();
    EXPECT_EQ(home.folders.requests.size(), 1u) << "the open chooser is not asked again";

    QSignalSpy changed(home.setup.get(), &HistorySyncSetup::changed);
    home.answer(shared.path());
    EXPECT_FALSE(home.setup->isChoosing());
    EXPECT_EQ(home.questionsAsked, 1) << "a folder without a key asks for a new passphrase first";
    EXPECT_FALSE(home.setup->isOn());
    home.givePassphrase(kPassphrase);
    EXPECT_EQ(home.questionsClosed, 1);
    EXPECT_EQ(home.defaults.string(HistorySyncCoordinator::folderKey()), shared.path());
    EXPECT_TRUE(home.setup->isOn());
    ASSERT_NE(home.sync->currentSync(), nullptr) << "synchronising at once";
    EXPECT_EQ(home.setup->statusText(), QString::fromUtf8("Syncing with your sync folder\u2026"));
    EXPECT_EQ(home.setup->folderCaption(), shared.path());
    EXPECT_EQ(home.setup->folderAccessibleName(), "Sync folder: " + shared.path() + ". Change");
    EXPECT_GE(changed.count(), 1);

    home.setup->chooseFolder();
    ASSERT_EQ(home.folders.requests.size(), 2u);
    EXPECT_EQ(home.folders.requests[1]->current, shared.path()) << "the chooser opens where the folder is";
}

// Whatever the row was, a chooser closed without a folder leaves the settings and the synchronisation
// as they were, and the row redraws (a switch flipped on goes back).
TEST(HistorySyncSetup, CancellingLeavesEverythingAsItWas) {
    QTemporaryDir shared;
    struct Case {
        const char* name;
        bool enabled;
        bool withFolder;
        bool bySwitch;
    };
    for (const Case& c : {Case{"on, no folder, switch", true, false, true}, Case{"off, no folder, switch", false, false, true},
                          Case{"off, no folder, row", false, false, false}, Case{"on, with a folder, row", true, true, false}}) {
        Home home;
        home.sync->setEnabled(c.enabled);
        if (c.withFolder) home.sync->setFolder(shared.path());
        home.settle();
        const QVariantMap before = snapshot(home.defaults);
        const auto* syncBefore = home.sync->currentSync();
        const bool onBefore = home.setup->isOn();

        if (c.bySwitch) home.setup->setOn(true);
        else home.setup->chooseFolder();
        QSignalSpy changed(home.setup.get(), &HistorySyncSetup::changed);
        home.answer(std::nullopt);
        EXPECT_EQ(snapshot(home.defaults), before) << c.name;
        EXPECT_EQ(home.sync->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(home.sync->currentSync(), syncBefore) << c.name;
        EXPECT_EQ(home.setup->isOn(), onBefore) << c.name;
        EXPECT_FALSE(home.setup->isChoosing()) << c.name;
        EXPECT_EQ(changed.count(), 1) << c.name << ": the switch shows what holds";
    }
}

// A chosen place that is no folder this user can write to is not taken; the row says why.
TEST(HistorySyncSetup, APlaceThatIsNoWritableFolderIsRefused) {
    QTemporaryDir scratch;
    QFile file(scratch.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& place : {file.fileName(), scratch.filePath("missing")}) {
        Home home;
        home.setup->setOn(true);
        home.answer(place);
        EXPECT_FALSE(home.defaults.contains(HistorySyncCoordinator::folderKey())) << place.toStdString();
        EXPECT_FALSE(home.setup->isOn());
        ASSERT_TRUE(home.setup->problem());
        EXPECT_EQ(home.setup->folderCaption(), HistorySyncSetup::notWritableText(place));
        home.setup->chooseFolder();
        home.answer(scratch.path());
        home.givePassphrase(kPassphrase);
        EXPECT_FALSE(home.setup->problem()) << "a good folder clears it";
        EXPECT_TRUE(home.setup->isOn());
    }
}

// Two computers given the same folder see each other's dictations, both ways.
TEST(HistorySyncSetup, TwoHomesSharingAFolderSeeEachOthersDictations) {
    QTemporaryDir shared;
    Home first, second;
    first.dictate("from the first");
    second.dictate("from the second");
    for (Home* home : {&first, &second}) {
        home->setup->setOn(true);
        home->answer(shared.path());
        home->givePassphrase(kPassphrase);
        ASSERT_NE(home->sync->currentSync(), nullptr);
    }
    syncNow(*first.sync);
    syncNow(*second.sync);
    syncNow(*first.sync);
    EXPECT_EQ(first.texts(), (QStringList{"from the first", "from the second"}));
    EXPECT_EQ(second.texts(), (QStringList{"from the first", "from the second"}));

    second.dictate("later on the second");
    syncNow(*second.sync);
    syncNow(*first.sync);
    EXPECT_TRUE(first.texts().contains("later on the second"));
}

// A new folder knows nothing of the old one: the whole history goes there, although the old folder had
// it all already.
TEST(HistorySyncSetup, ChangingTheFolderSendsTheWholeHistoryThere) {
    QTemporaryDir oldFolder, newFolder;
    Home home;
    home.dictate("said before");
    home.setup->setOn(true);
    home.answer(oldFolder.path());
    home.givePassphrase(kPassphrase);
    syncNow(*home.sync);

    home.join(newFolder.path(), QStringLiteral("another passphrase"));
    EXPECT_EQ(home.defaults.string(HistorySyncCoordinator::folderKey()), newFolder.path());
    syncNow(*home.sync);

    Home other;
    other.setup->setOn(true);
    other.answer(newFolder.path());
    other.givePassphrase(QStringLiteral("another passphrase"));
    syncNow(*other.sync);
    EXPECT_EQ(other.texts(), QStringList{"said before"});
}

// The setup goes (the page closes) while its chooser is open: the chooser closes, and an answer that
// comes all the same changes nothing.
TEST(HistorySyncSetup, GoingAwayClosesTheChooser) {
    QTemporaryDir shared;
    Home home;
    home.setup->setOn(true);
    auto request = home.folders.requests.back();
    home.setup.reset();
    EXPECT_TRUE(request->cancelled);
    request->answer(shared.path());
    EXPECT_FALSE(home.defaults.contains(HistorySyncCoordinator::folderKey()));
}

// A new passphrase is typed twice; a mismatch or one too short changes nothing. The one accepted seals
// the folder key into the folder, and the keychain keeps that key.
TEST(HistorySyncSetup, ANewFolderGetsItsKeySealedUnderThePassphraseTypedTwice) {
    QTemporaryDir shared;
    Home home;
    home.setup->setOn(true);
    home.answer(shared.path());
    SyncPassphrasePrompt* prompt = home.setup->passphrasePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->mode(), SyncPassphrasePrompt::Mode::create);
    const QVariantMap before = snapshot(home.defaults);
    struct Case {
        QString passphrase, repeated, problem;
    };
    for (const Case& c : {Case{kPassphrase, kPassphrase + "!", SyncPassphrasePrompt::mismatchText()},
                          Case{"short", "short", SyncPassphrasePrompt::tooShortText()},
                          Case{"", "", SyncPassphrasePrompt::tooShortText()}}) {
        prompt->submit(c.passphrase, c.repeated);
        EXPECT_FALSE(prompt->isWorking());
        EXPECT_EQ(prompt->problem(), c.problem);
    }
    EXPECT_EQ(orvelle::testing::filesBelow(shared.path()).size(), 0) << "nothing written into the folder";
    EXPECT_EQ(snapshot(home.defaults), before);
    EXPECT_FALSE(home.folderKeys.held(shared.path()));

    home.givePassphrase(kPassphrase);
    EXPECT_EQ(home.setup->passphrasePrompt(), nullptr);
    EXPECT_TRUE(home.setup->isOn());
    auto file = platform::cloud::FolderKeyFile::read(shared.path(), home.folderKeys.keys.policy());
    ASSERT_TRUE(file && *file);
    EXPECT_EQ((*file)->cost(), storage::testsupport::cheapPassphrasePolicy().forNewKeys);
    ASSERT_TRUE(home.folderKeys.held(shared.path()));
    EXPECT_EQ((*file)->open(kPassphrase), *home.folderKeys.held(shared.path()));

    // The question comes once per computer and folder: off and on again asks nothing.
    home.setup->setOn(false);
    home.setup->setOn(true);
    home.settle();
    EXPECT_EQ(home.questionsAsked, 1);
    EXPECT_TRUE(home.setup->isOn());
    EXPECT_NE(home.sync->currentSync(), nullptr);
}

// Another computer's folder asks for its passphrase: a wrong one says so and changes nothing, here or
// in the folder; cancelling then leaves everything as it was.
TEST(HistorySyncSetup, AWrongPassphraseOrCancellingChangesNothing) {
    QTemporaryDir shared;
    Home first, second;
    first.join(shared.path(), kPassphrase);
    first.dictate("made on the first");
    syncNow(*first.sync);

    const auto folderBefore = orvelle::testing::filesBelow(shared.path());
    const QVariantMap settingsBefore = snapshot(second.defaults);
    second.setup->setOn(true);
    second.answer(shared.path());
    QPointer<SyncPassphrasePrompt> prompt = second.setup->passphrasePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->mode(), SyncPassphrasePrompt::Mode::open);
    second.givePassphrase("lantern over the key");
    ASSERT_TRUE(prompt) << "still asking";
    EXPECT_EQ(prompt->problem(), SyncPassphrasePrompt::wrongPassphraseText());
    EXPECT_FALSE(second.setup->isOn());
    EXPECT_EQ(second.sync->currentSync(), nullptr);
    EXPECT_FALSE(second.folderKeys.held(shared.path()));

    QSignalSpy changed(second.setup.get(), &HistorySyncSetup::changed);
    prompt->cancel();
    EXPECT_EQ(second.questionsClosed, 1);
    EXPECT_EQ(second.setup->passphrasePrompt(), nullptr);
    EXPECT_GE(changed.count(), 1) << "the switch flipped on goes back";
    EXPECT_FALSE(second.setup->isOn());
    EXPECT_EQ(snapshot(second.defaults), settingsBefore);
    EXPECT_FALSE(second.folderKeys.held(shared.path()));
    EXPECT_EQ(orvelle::testing::filesBelow(shared.path()), folderBefore);
    EXPECT_TRUE(second.texts().isEmpty());

    second.join(shared.path(), kPassphrase);
    syncNow(*second.sync);
    EXPECT_EQ(second.texts(), QStringList{"made on the first"});
}

// A folder this computer synchronised through before folders carried their key: the passphrase set now
// seals the key its journal is under, so nothing in it is lost, here or for the next computer.
TEST(HistorySyncSetup, AFolderFromBeforeKeepsTheKeyItsJournalIsUnder) {
    QTemporaryDir shared;
    Home home;
    // What this computer wrote then: its journal under the keychain's own key, no key file.
    ASSERT_TRUE(home.folderKeys.store->write(storage::testsupport::testContainerKey(),
                                             storage::SyncFolderKeys::sharedKeychainName()).isStored());
    home.sync->setFolder(shared.path());
    home.settle();
    home.dictate("written before");
    syncNow(*home.sync);
    ASSERT_FALSE(QFile::exists(platform::cloud::FolderKeyFile::pathIn(shared.path())));
    ASSERT_NE(home.sync->currentSync(), nullptr) << "it goes on working meanwhile";
    QCoreApplication::processEvents();
    EXPECT_EQ(home.setup->statusText(), HistorySyncSetup::noPassphraseText()) << "not up to date anywhere else";

    home.setup->setOn(false);
    home.setup->setOn(true);
    home.settle();
    ASSERT_NE(home.setup->passphrasePrompt(), nullptr);
    EXPECT_EQ(home.setup->passphrasePrompt()->mode(), SyncPassphrasePrompt::Mode::create);
    home.givePassphrase(kPassphrase);
    EXPECT_EQ(home.folderKeys.held(shared.path()), storage::testsupport::testContainerKey());
    syncNow(*home.sync);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.setup->statusText(), "Up to date on your devices that share the sync folder.");
    auto file = platform::cloud::FolderKeyFile::read(shared.path(), home.folderKeys.keys.policy());
    ASSERT_TRUE(file && *file);
    EXPECT_EQ((*file)->open(kPassphrase), storage::testsupport::testContainerKey());

    Home other;
    other.join(shared.path(), kPassphrase);
    syncNow(*other.sync);
    EXPECT_EQ(other.texts(), QStringList{"written before"});
}

// A key file that is not one of ours, or asks for settings we refuse, is not used: the row says so.
TEST(HistorySyncSetup, AnUnusableKeyFileIsRefusedWithoutAQuestion) {
    QTemporaryDir shared;
    Home maker;
    maker.join(shared.path(), kPassphrase);
    const QString path = platform::cloud::FolderKeyFile::pathIn(shared.path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    QByteArray hostile = good;
    hostile.replace("\"log2N\": 10", "\"log2N\": 30");
    ASSERT_NE(hostile, good);
    for (const QByteArray& bytes : {QByteArray("{ not json"), hostile}) {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        Home home;
        home.setup->setOn(true);
        home.answer(shared.path());
        EXPECT_EQ(home.questionsAsked, 0);
        EXPECT_FALSE(home.setup->isOn());
        EXPECT_FALSE(home.defaults.contains(HistorySyncCoordinator::folderKey()));
        ASSERT_TRUE(home.setup->problem());
        EXPECT_TRUE(home.setup->folderCaption().contains(bytes == hostile ? "settings this program does not accept" : "damaged key file"))
            << home.setup->folderCaption().toStdString();
    }
}

// Two computers set a new passphrase for one empty folder at once: the first key file stays, and the
// second computer is asked for that passphrase instead.
TEST(HistorySyncSetup, TheFirstKeyFileWinsARace) {
    QTemporaryDir shared;
    Home first, second;
    for (Home* home : {&first, &second}) {
        home->setup->setOn(true);
        home->answer(shared.path());
    }
    first.givePassphrase(kPassphrase);
    second.givePassphrase(QStringLiteral("my own passphrase"));
    SyncPassphrasePrompt* prompt = second.setup->passphrasePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->problem(), SyncPassphrasePrompt::setElsewhereText());
    EXPECT_EQ(prompt->mode(), SyncPassphrasePrompt::Mode::open);
    EXPECT_FALSE(second.folderKeys.held(shared.path()));
    second.givePassphrase(kPassphrase);
    EXPECT_EQ(second.folderKeys.held(shared.path()), first.folderKeys.held(shared.path()));
}

// The row goes while the passphrase is being derived: the question closes, the derivation left behind
// ends on its own, and nothing is written.
TEST(HistorySyncSetup, GoingAwayDuringTheDerivationWritesNothing) {
    QTemporaryDir shared;
    Home home;
    home.setup->setOn(true);
    home.answer(shared.path());
    home.setup->passphrasePrompt()->submit(kPassphrase, kPassphrase);
    EXPECT_TRUE(home.setup->passphrasePrompt()->isWorking());
    home.setup.reset();
    EXPECT_EQ(home.questionsClosed, 1);
    ASSERT_TRUE(platform::WorkerQueue::settle(std::chrono::seconds(10))) << "the derivation did not end";
    QCoreApplication::processEvents();
    EXPECT_TRUE(orvelle::testing::filesBelow(shared.path()).isEmpty());
    EXPECT_FALSE(home.folderKeys.held(shared.path()));
    EXPECT_FALSE(home.defaults.contains(HistorySyncCoordinator::folderKey()));
}

// Cancelled while the passphrase is being derived (at the program's own cost, a fraction of a second),
// the question ends at once and the derivation left behind writes no key file into the folder.
TEST(SyncPassphrasePrompt, CancellingWhileItDerivesWritesNothing) {
    using Need = storage::SyncFolderKeys::Need;
    QTemporaryDir shared;
    storage::testsupport::FolderKeysFixture fixture;
    storage::SyncFolderKeys keys(fixture.store, platform::cloud::PassphrasePolicy{});
    SyncPassphrasePrompt prompt(shared.path(),
                                Need{.kind = Need::Case::newPassphrase, .file = std::nullopt, .key = QByteArray(32, '\x21'), .problem = std::nullopt},
                                keys);
    QSignalSpy finished(&prompt, &SyncPassphrasePrompt::finished);
    prompt.submit(kPassphrase, kPassphrase);
    ASSERT_TRUE(prompt.isWorking());
    // Cancelled once the derivation is under way (not merely queued).
    ASSERT_TRUE(orvelle::testing::waitUntil([] { return !platform::WorkerQueue::settle(std::chrono::milliseconds(0)); }));
    prompt.cancel();
    EXPECT_FALSE(prompt.isWorking());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    ASSERT_TRUE(platform::WorkerQueue::settle(std::chrono::seconds(20))) << "the derivation did not end";
    QCoreApplication::processEvents();
    EXPECT_TRUE(orvelle::testing::filesBelow(shared.path()).isEmpty());
    EXPECT_FALSE(fixture.held(shared.path()));
}

namespace {

// One of the user's computers as a child process of its own: its home folder (settings, history) and its
// own Secret Service keyring, kept there between the steps it is started for.
struct ComputerInItsSession {
    const QString home = qEnvironmentVariable("HOME");
    const QString shared = qEnvironmentVariable("ORVELLE_SHARED_FOLDER");
    const QString user = QStringLiteral("user-1");
    QSettingsUserDefaults defaults{home + "/settings.ini"};
    std::shared_ptr<storage::SecureStore> keychain = std::make_shared<storage::SecureStore>(storage::applicationSecureStore());
    storage::SyncFolderKeys keys{keychain, storage::testsupport::cheapPassphrasePolicy()};
    std::shared_ptr<storage::HistoryStore> store = std::make_shared<storage::HistoryStore>(
        storage::HistoryLocation::fileURL(user, home + "/history"), std::make_shared<storage::DeviceHistorySealing>(*keychain));
    orvelle::testing::ManualClock clock;
    orvelle::testing::ScriptedFolderChooser folders;
    int questions = 0;
    HistorySyncCoordinator sync{QStringLiteral("test.container"),
                                [this] { return std::expected<QString, QString>(home + "/history"); },
                                [this](const QString&) { return store; },
                                [] {},
                                defaults,
                                [this](const QString&, std::function<void(HistorySyncCoordinator::Container)> done) {
                                    const auto folder = sync.folder();
                                    if (!folder) return done(nullptr);
                                    keys.open(*folder, std::move(done));
                                },
                                clock};
    HistorySyncSetup setup{sync, keys,
                           HistorySyncSetup::Prompts{.chooseFolder = folders.chooser(),
                                                     .askPassphrase = [this](SyncPassphrasePrompt&) {
                                                         ++questions;
                                                         return std::function<void()>([] {});
                                                     }}};

    ComputerInItsSession() {
        QDir().mkpath(home + "/history");
        sync.setUser(user);
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return !sync.isOpening(); }));
    }
    // Chooses the shared folder on the profile row and answers the passphrase question.
    void choose(const QString& passphrase) {
        setup.chooseFolder();
        folders.requests.back()->answer(shared);
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !setup.isInspecting() && !sync.isOpening(); }));
        QPointer<SyncPassphrasePrompt> prompt = setup.passphrasePrompt();
        ASSERT_TRUE(prompt);
        prompt->submit(passphrase, passphrase);
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !prompt || !prompt->isWorking(); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !sync.isOpening(); }));
    }
    void dictate(const QString& text) {
        ASSERT_TRUE(store->save(storage::testsupport::makeRecord(user, 1.7e9, text)));
        QCoreApplication::processEvents();
    }
    QStringList texts() {
        QStringList out;
        for (const auto& r : store->records().value_or(std::vector<storage::HistoryRecord>{})) out << r.response;
        out.sort();
        return out;
    }
};

const QString kFirstText = QStringLiteral("dictated on the first computer");
const QString kSecondText = QStringLiteral("dictated on the second computer");

// What one computer does at one step of the test below.
void runStep(const QString& step) {
    ComputerInItsSession computer;
    if (step == u"first") {
        computer.choose(kPassphrase);
        EXPECT_EQ(computer.questions, 1);
        ASSERT_TRUE(computer.setup.isOn());
        computer.dictate(kFirstText);
        syncNow(computer.sync);
        QCoreApplication::processEvents();  // the status comes as a queued report
        EXPECT_EQ(computer.sync.status(), storage::HistorySyncStatus::upToDate);
    } else if (step == u"second") {
        computer.choose(kPassphrase);
        ASSERT_TRUE(computer.setup.isOn()) << "the first computer's passphrase opens the folder here";
        syncNow(computer.sync);
        EXPECT_EQ(computer.texts(), QStringList{kFirstText});
        computer.dictate(kSecondText);
        syncNow(computer.sync);
    } else if (step == u"first again") {
        // Started again: the keyring has the folder's key, nothing is asked.
        ASSERT_NE(computer.sync.currentSync(), nullptr);
        syncNow(computer.sync);
        EXPECT_EQ(computer.questions, 0);
        EXPECT_EQ(computer.texts(), (QStringList{kFirstText, kSecondText}));
        const auto records = computer.store->records();
        ASSERT_TRUE(records);
        for (const auto& r : *records) {
            if (r.response == kFirstText) {
                ASSERT_TRUE(computer.store->deleteRecord(r.id));
            }
        }
        QCoreApplication::processEvents();
        syncNow(computer.sync);
        // Nothing readable in the folder: no dictation, no passphrase, no key, however written.
        const QByteArray key = *computer.keychain->read(storage::SyncFolderKeys::keychainName(computer.shared));
        const auto files = orvelle::testing::filesBelow(computer.shared);
        EXPECT_GE(files.size(), 2) << "a journal and the key file";
        for (auto it = files.begin(); it != files.end(); ++it)
            for (const QByteArray& secret : {kFirstText.toUtf8(), kSecondText.toUtf8(), kPassphrase.toUtf8(), key, key.toBase64(),
                                             key.toHex(), QByteArray("dictated")})
                EXPECT_FALSE(it.value().contains(secret)) << it.key().toStdString() << " holds " << secret.toHex().toStdString();
    } else if (step == u"second again") {
        syncNow(computer.sync);
        EXPECT_EQ(computer.texts(), QStringList{kSecondText}) << "the deletion on the first computer reached it";
        QCoreApplication::processEvents();
        EXPECT_EQ(computer.sync.status(), storage::HistorySyncStatus::upToDate);
    } else if (step == u"stranger") {
        const auto before = orvelle::testing::filesBelow(computer.shared);
        computer.setup.setOn(true);
        computer.folders.requests.back()->answer(computer.shared);
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !computer.setup.isInspecting() && !computer.sync.isOpening(); }));
        QPointer<SyncPassphrasePrompt> prompt = computer.setup.passphrasePrompt();
        ASSERT_TRUE(prompt);
        prompt->submit(QStringLiteral("not the passphrase at all"));
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !prompt->isWorking(); }));
        EXPECT_EQ(prompt->problem(), SyncPassphrasePrompt::wrongPassphraseText());
        prompt->cancel();
        QCoreApplication::processEvents();
        EXPECT_FALSE(computer.setup.isOn());
        EXPECT_EQ(computer.sync.currentSync(), nullptr);
        EXPECT_FALSE(computer.keychain->read(storage::SyncFolderKeys::keychainName(computer.shared)));
        EXPECT_EQ(orvelle::testing::filesBelow(computer.shared), before) << "nothing written into the folder";
    } else {
        FAIL() << "no step " << step.toStdString();
    }
}

}  // namespace

// The user's computers, each with its own Secret Service keyring, share one folder: a dictation made on
// each shows on the other, a deletion on one is gone on the other, and a computer given another
// passphrase is refused and writes nothing into the folder.
TEST(HistorySyncSetup, ComputersWithKeyringsOfTheirOwnShareOneFolder) {
    if (orvelle::testing::isChildTest()) return runStep(qEnvironmentVariable("ORVELLE_SYNC_STEP"));
    QTemporaryDir scratch;
    const QString shared = scratch.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString filter = "HistorySyncSetup.ComputersWithKeyringsOfTheirOwnShareOneFolder";
    for (const auto& [computer, step] : std::vector<std::pair<QString, QString>>{
             {"first", "first"}, {"second", "second"}, {"first", "first again"}, {"second", "second again"}, {"third", "stranger"}}) {
        const auto child = orvelle::testing::runTestWithPrivateSecretService(
            filter, scratch.filePath(computer), {{"ORVELLE_SHARED_FOLDER", shared}, {"ORVELLE_SYNC_STEP", step}});
        ASSERT_EQ(child.exitCode, 0) << step.toStdString() << ":\n" << child.output.toStdString();
    }
}

// Through a file-sync tool each computer has its own copy of the folder, and the key file may arrive
// after the journal. A computer that chooses its copy then is not asked to set a passphrase (a second
// key would fork the folder): it waits and writes nothing, and asks for the passphrase once the key
// file is there.
TEST(HistorySyncSetup, AFolderWhoseKeyFileHasNotArrivedIsNotGivenANewKey) {
    QTemporaryDir firstCopy, secondCopy;
    Home first, second;
    first.join(firstCopy.path(), kPassphrase);
    first.dictate("made on the first");
    syncNow(*first.sync);
    // The sync tool has brought the journal, not yet the key file.
    ASSERT_TRUE(QFile::copy(QDir(firstCopy.path()).filePath("journal"), QDir(secondCopy.path()).filePath("journal")));
    second.dictate("made on the second");
    const auto before = orvelle::testing::filesBelow(secondCopy.path());

    second.setup->setOn(true);
    second.answer(secondCopy.path());
    EXPECT_EQ(second.questionsAsked, 0) << "no new passphrase is offered";
    EXPECT_EQ(second.defaults.string(HistorySyncCoordinator::folderKey()), secondCopy.path());
    EXPECT_EQ(second.setup->statusText(), HistorySyncCoordinator::keyNotArrivedText());
    second.device.clock.advance(std::chrono::seconds(30));
    second.settle();
    syncNow(*second.sync);
    QCoreApplication::processEvents();
    EXPECT_EQ(orvelle::testing::filesBelow(secondCopy.path()), before) << "nothing written into the folder";
    EXPECT_FALSE(second.folderKeys.held(secondCopy.path()));

    // The key file arrives.
    ASSERT_TRUE(QFile::copy(platform::cloud::FolderKeyFile::pathIn(firstCopy.path()),
                            platform::cloud::FolderKeyFile::pathIn(secondCopy.path())));
    second.device.clock.advance(HistorySyncCoordinator::recheckInterval);
    QCoreApplication::processEvents();
    second.settle();
    EXPECT_EQ(second.questionsAsked, 1);
    ASSERT_NE(second.setup->passphrasePrompt(), nullptr);
    EXPECT_EQ(second.setup->passphrasePrompt()->mode(), SyncPassphrasePrompt::Mode::open);
    second.givePassphrase(kPassphrase);
    ASSERT_NE(second.sync->currentSync(), nullptr);
    syncNow(*second.sync);
    EXPECT_EQ(second.texts(), (QStringList{"made on the first", "made on the second"}));
    EXPECT_EQ(second.folderKeys.held(secondCopy.path()), first.folderKeys.held(firstCopy.path()));
}

namespace {

// Two computers: the second keeps the key of a copy of the first's folder as it kept it before folders
// carried their key. Its journal holds 200,000 lines no key opens before the entries of that key, and no
// key file: all are read to find the key.
struct FolderFromBefore {
    FolderFromBefore() {
        first.join(firstCopy.path(), kPassphrase);
        first.dictate("made on the first");
        syncNow(*first.sync);
        const QByteArray journal = *platform::readWholeFile(QDir(firstCopy.path()).filePath("journal"));
        const QByteArray damaged = QByteArray(64, '\x42').toBase64() + '\n';
        EXPECT_TRUE(platform::writeFileAtomically(QDir(copy.path()).filePath("journal"), damaged.repeated(200000) + journal));
        key = first.folderKeys.held(firstCopy.path()).value_or(QByteArray());
        EXPECT_FALSE(key.isEmpty());
        EXPECT_TRUE(second.folderKeys.store->write(key, storage::SyncFolderKeys::sharedKeychainName()).isStored());
    }
    QTemporaryDir firstCopy, copy;
    Home first, second;
    QByteArray key;
};

}  // namespace

// The chosen folder is looked at aside, and the window keeps answering meanwhile.
TEST(HistorySyncSetup, TheWindowKeepsAnsweringWhileAChosenFolderIsLookedAt) {
    using namespace std::chrono_literals;
    FolderFromBefore f;
    f.second.setup->setOn(true);
    bool answered = false;
    QMetaObject::invokeMethod(qApp, [&] {
        f.second.folders.requests.back()->answer(f.copy.path());
        answered = true;
    }, Qt::QueuedConnection);
    const auto stall = orvelle::testing::longestStallUntil([&] { return answered && !f.second.setup->isInspecting(); }, 60s);
    ASSERT_TRUE(answered && !f.second.setup->isInspecting());
    EXPECT_LT(stall, 250ms) << "the folder was read on the window's thread";
    ASSERT_NE(f.second.setup->passphrasePrompt(), nullptr);
    EXPECT_EQ(f.second.setup->passphrasePrompt()->mode(), SyncPassphrasePrompt::Mode::create) << "its key is sealed, not a new one";
    f.second.givePassphrase(kPassphrase);
    EXPECT_EQ(f.second.folderKeys.held(f.copy.path()), f.key);
}

// Synchronisation starting on such a folder (as when the program starts with it chosen) opens it aside:
// the key file is looked for and the journal read to find its key off the window's thread.
TEST(HistorySyncSetup, TheWindowKeepsAnsweringWhileSyncOpensItsFolder) {
    using namespace std::chrono_literals;
    const orvelle::testing::LocalFilesInMemory localFiles;  // the folder's work is measured, not the disk's
    FolderFromBefore f;
    QMetaObject::invokeMethod(qApp, [&] { f.second.sync->setFolder(f.copy.path()); }, Qt::QueuedConnection);
    const auto stall = orvelle::testing::longestStallUntil([&] { return f.second.sync->folder() && !f.second.sync->isOpening(); }, 60s);
    EXPECT_LT(stall, 250ms) << "the folder was opened on the window's thread";
    ASSERT_NE(f.second.sync->currentSync(), nullptr);
    EXPECT_EQ(f.second.folderKeys.held(f.copy.path()), f.key) << "the key kept then is now the folder's own";
    syncNow(*f.second.sync);
    EXPECT_EQ(f.second.texts(), QStringList{"made on the first"});
}

namespace {

// Runs `act` from the event loop, as a click would, and the loop until what it started hangs in `hung`:
// how long the window stood still meanwhile.
std::chrono::milliseconds stallWhileItHangs(const orvelle::testing::HangingFolder& hung, const std::function<void()>& act) {
    bool acted = false;
    QMetaObject::invokeMethod(qApp, [&] {
        act();
        acted = true;
    }, Qt::QueuedConnection);
    return orvelle::testing::longestStallUntil([&] { return acted && hung.heldCalls() > 0; });
}

}  // namespace

// A folder chosen on a mount that hangs (a network share whose server went away) is looked at aside:
// the window keeps answering while the look hangs, and the row says it is looking. Once the mount gives
// up, the folder is refused as one that cannot be written to.
TEST(HistorySyncSetup, TheWindowKeepsAnsweringWhileAChosenFolderHangs) {
    using namespace std::chrono_literals;
    orvelle::testing::HangingFolder hung;
    if (hung.failure()) GTEST_SKIP() << "no mount that hangs here: " << hung.failure()->toStdString();
    Home home;
    home.setup->setOn(true);
    const auto stall = stallWhileItHangs(hung, [&] { home.folders.requests.back()->answer(hung.path()); });
    ASSERT_GT(hung.heldCalls(), 0) << "the folder was never looked at";
    EXPECT_LT(stall, 250ms) << "the folder was looked at on the window's thread";
    EXPECT_TRUE(home.setup->isInspecting());

    hung.release();
    home.settle();
    EXPECT_EQ(home.setup->problem(), HistorySyncSetup::notWritableText(hung.path()));
    EXPECT_EQ(home.questionsAsked, 0);
    EXPECT_FALSE(home.defaults.contains(HistorySyncCoordinator::folderKey()));
}

// The chooser looks at the folder it opens in on the window's thread: with the chosen folder out of reach
// (on a mount that does not answer) it opens elsewhere.
TEST(HistorySyncSetup, TheChooserDoesNotOpenInAFolderOutOfReach) {
    orvelle::testing::HangingFolder hung;
    if (hung.failure()) GTEST_SKIP() << "no mount that hangs here: " << hung.failure()->toStdString();
    Home home;
    home.sync->setFolder(hung.path());
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return hung.heldCalls() > 0; }));
    home.setup->chooseFolder();
    ASSERT_EQ(home.folders.requests.size(), 1u);
    EXPECT_EQ(home.folders.requests[0]->current, QString());
    home.answer(std::nullopt);
    hung.release();
}

// The new key file is written aside: while the write hangs (the folder on a mount whose server went
// away), the window keeps answering and the question shows that it is working. Then the mount gives up
// and the question says the key could not be written; or the user cancels, or the question goes, at
// once.
TEST(SyncPassphrasePrompt, TheWindowKeepsAnsweringWhileTheKeyFileWriteHangs) {
    using namespace std::chrono_literals;
    using Need = storage::SyncFolderKeys::Need;
    enum class Then { mountGivesUp, cancelled, gone };
    for (Then then : {Then::mountGivesUp, Then::cancelled, Then::gone}) {
        SCOPED_TRACE(int(then));
        orvelle::testing::HangingFolder hung;
        if (hung.failure()) GTEST_SKIP() << "no mount that hangs here: " << hung.failure()->toStdString();
        storage::testsupport::FolderKeysFixture keys;
        auto prompt = std::make_unique<SyncPassphrasePrompt>(
            hung.path(), Need{.kind = Need::Case::newPassphrase, .file = std::nullopt, .key = QByteArray(32, '\x21'), .problem = std::nullopt},
            keys.keys);
        QSignalSpy finished(prompt.get(), &SyncPassphrasePrompt::finished);
        const auto stall = stallWhileItHangs(hung, [&] { prompt->submit(kPassphrase, kPassphrase); });
        ASSERT_GT(hung.heldCalls(), 0) << "the key file was never written";
        EXPECT_LT(stall, 250ms) << "the key file was written on the window's thread";
        EXPECT_TRUE(prompt->isWorking());

        QElapsedTimer took;
        took.start();
        switch (then) {
        case Then::mountGivesUp:
            hung.release();
            ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !prompt->isWorking(); }));
            ASSERT_TRUE(prompt->problem());
            EXPECT_TRUE(prompt->problem()->startsWith("The key could not be written into the folder: "))
                << prompt->problem()->toStdString();
            EXPECT_EQ(finished.count(), 0) << "still asking";
            break;
        case Then::cancelled:
            prompt->cancel();
            EXPECT_LT(took.elapsed(), 100);
            EXPECT_FALSE(prompt->isWorking());
            EXPECT_EQ(finished.count(), 1);
            break;
        case Then::gone:
            prompt.reset();
            EXPECT_LT(took.elapsed(), 100) << "the question waited for the folder";
            break;
        }
        hung.release();
        EXPECT_FALSE(keys.held(hung.path()));
    }
}

// The keyring refuses the key after the key file was written: the question says that the keyring failed
// (not that another computer set a passphrase), and the same passphrase again opens the key file written.
TEST(HistorySyncSetup, AKeyringThatRefusesTheKeySaysSoAndTheSamePassphraseOpensTheFolderAfter) {
    QTemporaryDir shared;
    Home home;
    home.setup->setOn(true);
    home.answer(shared.path());
    home.folderKeys.keychain->addStatus = platform::keychain_status::interactionNotAllowed;
    home.givePassphrase(kPassphrase);
    QPointer<SyncPassphrasePrompt> prompt = home.setup->passphrasePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->problem(), SyncPassphrasePrompt::keyringFailedText());
    EXPECT_TRUE(QFile::exists(platform::cloud::FolderKeyFile::pathIn(shared.path())));
    EXPECT_FALSE(home.setup->isOn());

    home.givePassphrase(kPassphrase);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->problem(), SyncPassphrasePrompt::keyringFailedText()) << "still locked";
    home.folderKeys.keychain->addStatus.reset();
    home.givePassphrase(kPassphrase);
    EXPECT_EQ(home.setup->passphrasePrompt(), nullptr);
    EXPECT_TRUE(home.setup->isOn());
    auto file = platform::cloud::FolderKeyFile::read(shared.path(), home.folderKeys.keys.policy());
    ASSERT_TRUE(file && *file);
    ASSERT_TRUE(home.folderKeys.held(shared.path()));
    EXPECT_EQ((*file)->open(kPassphrase), *home.folderKeys.held(shared.path()));
}

// One keyring, several folders in turn: each opened folder's key is kept as that folder's, so going back
// to an earlier folder asks nothing, and a folder from before passphrases (its journal under the one key
// earlier builds kept) stays readable after other folders were opened. On a Secret Service of its own.
TEST(HistorySyncSetup, EachFolderKeepsItsKeyInTheKeyring) {
    if (!orvelle::testing::isChildTest()) {
        const auto child = orvelle::testing::runTestWithPrivateSecretService("HistorySyncSetup.EachFolderKeepsItsKeyInTheKeyring");
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    QTemporaryDir scratch;
    const QString old = scratch.filePath("from before"), a = scratch.filePath("a"), b = scratch.filePath("b");
    for (const QString& folder : {old, a, b}) ASSERT_TRUE(QDir().mkpath(folder));
    auto keychain = std::make_shared<storage::SecureStore>(storage::applicationSecureStore());
    ASSERT_TRUE(keychain->write(storage::testsupport::testContainerKey(), storage::SyncFolderKeys::sharedKeychainName()).isStored());
    Device earlier(old);  // another computer, with the same key
    auto earlierSync = earlier.makeSync();
    earlierSync->start();
    const auto writeEarlier = [&](const QString& text, double at) {
        ASSERT_TRUE(earlier.store->save(storage::testsupport::makeRecord(earlier.userID, at, text)));
        QCoreApplication::processEvents();
        syncNow(*earlierSync);
    };
    writeEarlier("from before", 1);

    Home home(QStringLiteral("user-1"), keychain);
    home.sync->setFolder(old);
    home.settle();
    ASSERT_NE(home.sync->currentSync(), nullptr);
    syncNow(*home.sync);
    EXPECT_EQ(home.texts(), QStringList{"from before"});

    home.join(a, QStringLiteral("passphrase of a"));
    home.join(b, QStringLiteral("passphrase of b"));
    EXPECT_EQ(home.questionsAsked, 2);
    home.setup->chooseFolder();
    home.answer(a);
    EXPECT_EQ(home.questionsAsked, 2) << "going back to a folder asks nothing";
    EXPECT_EQ(home.sync->folder(), a);
    ASSERT_NE(home.sync->currentSync(), nullptr);
    EXPECT_NE(keychain->read(storage::SyncFolderKeys::keychainName(a)), keychain->read(storage::SyncFolderKeys::keychainName(b)));

    writeEarlier("later from before", 2);
    home.sync->setFolder(old);
    home.settle();
    ASSERT_NE(home.sync->currentSync(), nullptr);
    syncNow(*home.sync);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.sync->status(), storage::HistorySyncStatus::upToDate) << "every entry of the folder opens";
    EXPECT_TRUE(home.texts().contains("later from before"));
    EXPECT_EQ(keychain->read(storage::SyncFolderKeys::keychainName(old)), storage::testsupport::testContainerKey());
}
