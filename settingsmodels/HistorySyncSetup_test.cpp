#include "settingsmodels/HistorySyncSetup.h"

#include "storage/HistorySyncCoordinator.h"
#include "storage/testsupport/SyncFixtures.h"
#include "settingsmodels/testsupport/ScriptedFolderChooser.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using orvelle::storage::HistorySyncCoordinator;
using orvelle::storage::testsupport::Device;

namespace {

QVariantMap snapshot(const UserDefaults& defaults) {
    QVariantMap all;
    for (const QString& key : defaults.keys()) all.insert(key, *defaults.object(key));
    return all;
}

// One computer of the user: its own history, settings and synchronisation, a folder chooser the test
// answers, and the profile row's setup over them. The sync folder it is given opens as the app opens it.
struct Home {
    explicit Home(const QString& user = QStringLiteral("user-1")) : device(QString(), user) {
        sync = std::make_unique<HistorySyncCoordinator>(
            QStringLiteral("test.container"), [this] { return std::expected<QString, QString>(device.dir.path()); },
            [this](const QString&) { return device.store; }, [] {}, defaults,
            [this](const QString&) -> std::shared_ptr<platform::cloud::CloudDatabase> {
                const auto folder = sync->folder();
                if (!folder) return nullptr;
                return std::make_shared<platform::cloud::FolderCloudDatabase>(*folder, storage::testsupport::testContainerKey());
            },
            device.clock);
        setup = std::make_unique<HistorySyncSetup>(*sync, folders.chooser());
        sync->setUser(device.userID);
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
    }

    Device device;
    InMemoryUserDefaults defaults;
    orvelle::testing::ScriptedFolderChooser folders;
    std::unique_ptr<HistorySyncCoordinator> sync;
    std::unique_ptr<HistorySyncSetup> setup;
};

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
        ASSERT_NE(home->sync->currentSync(), nullptr);
    }
    first.sync->syncNow();
    second.sync->syncNow();
    first.sync->syncNow();
    EXPECT_EQ(first.texts(), (QStringList{"from the first", "from the second"}));
    EXPECT_EQ(second.texts(), (QStringList{"from the first", "from the second"}));

    second.dictate("later on the second");
    second.sync->syncNow();
    first.sync->syncNow();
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
    home.sync->syncNow();

    home.setup->chooseFolder();
    home.answer(newFolder.path());
    EXPECT_EQ(home.defaults.string(HistorySyncCoordinator::folderKey()), newFolder.path());
    home.sync->syncNow();

    Home other;
    other.setup->setOn(true);
    other.answer(newFolder.path());
    other.sync->syncNow();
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
