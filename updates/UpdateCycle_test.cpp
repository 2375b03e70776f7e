// The whole update cycle against the loopback update peer, on a scratch install tree.
#include "updates/AppUpdater.h"

#include "platform/FeedUpdater.h"
#include "testing/EventLoop.h"
#include "testing/FileTree.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "testing/UpdatePeer.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace orvelle;
using namespace orvelle::updates;
using namespace orvelle::testing;
using Serve = UpdatePeer::Serve;

namespace {

// This process's resident memory.
qint64 residentBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// The new build writes its arguments to the file named by the first one, so the test sees it ran.
const QByteArray newProgram = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1\"\n";

struct CycleFixture : ::testing::Test {
    QTemporaryDir scratch;
    QString root, downloads, marker;
    UpdatePeer peer;
    ManualClock clock;
    std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
    DictationActivity activity;
    std::vector<UpdateStage> stages;
    std::function<void(const UpdateStage&)> onStage;
    int quits = 0;
    qint64 freeBytes = std::numeric_limits<qint64>::max();
    std::unique_ptr<AppUpdater> updater;
    const UpdateOffer offer{"2.5", 900, "Faster"};

    void SetUp() override {
        root = scratch.filePath("Orvelle");
        downloads = scratch.filePath("tmp");
        marker = scratch.filePath("relaunched.txt");
        QDir().mkpath(downloads);
        installOldTree();
        makeUpdater();
    }

    // An updater over the fixture's session as it is now.
    void makeUpdater() {
        UpdateSettings settings(QUrl(peer.baseUrl()), "stable", 812, 14400, UpdatePolicy{1200});
        auto factory = [this](platform::UpdaterUserDriver& driver, platform::UpdaterDelegate& delegate) {
            platform::FeedUpdater::Config config;
            config.installRoot = root;
            config.executable = "bin/orvelle";
            config.relaunchArguments = {marker, "--after-update"};
            config.currentBuild = 812;
            config.publicKey = UpdatePeer::testPublicKey();
            config.space = [this](const QString&) { return freeBytes; };
            config.downloadFolder = downloads;
            config.quit = [this] { ++quits; };
            return std::make_unique<platform::FeedUpdater>(config, network.get(), driver, delegate);
        };
        updater = std::make_unique<AppUpdater>(
            settings, [this] { return activity; }, [this](const UpdateStage& s) {
                stages.push_back(s);
                if (onStage) onStage(s);
            }, clock,
            factory);
    }

    // The running build's tree, as its install left it: its files and their manifest.
    void installOldTree() {
        write(root + "/bin/orvelle", "#!/bin/sh\nexit 0\n", true);
        write(root + "/lib/libquorrel.so", "old library");
        write(root + "/share/version", "old");
        write(root + "/" + platform::InstallTree::manifestPath,
              platform::InstallTree::manifestFor({"bin/orvelle", "lib/libquorrel.so", "share/version"}));
    }

    UpdatePeer::Release release(Serve serve = Serve::intact) {
        return {"900", "2.5", "Faster", {}, false,
                {{"bin/orvelle", newProgram}, {"lib/libquorrel.so", "new library"}, {"share/version", "new"}}, serve};
    }
    const UpdateStage& stage() { return updater->userDriver().stage(); }
    void expectOldTreeIntact() {
        EXPECT_EQ(read(root + "/share/version"), "old");
        EXPECT_EQ(read(root + "/lib/libquorrel.so"), "old library");
        EXPECT_FALSE(QFileInfo::exists(platform::InstallTree(root).stagingPath()));
        EXPECT_TRUE(QDir(downloads).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        EXPECT_EQ(quits, 0);
    }
};

}  // namespace

TEST_F(CycleFixture, BackgroundDownloadThenRestartInstallsAndRelaunches) {
    peer.publish(release());
    LogCapture log;
    updater->checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::readyToRelaunch); }));
    EXPECT_EQ(stage(), UpdateStage::readyToRelaunch(offer, false));
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "update downloaded and verified: build 900, waiting for Restart"));
    EXPECT_TRUE(updater->hasReadyInstall());
    EXPECT_EQ(read(root + "/share/version"), "old");  // nothing replaced before the user restarts

    // Restart pressed during a dictation waits for the dictation to end, not for the quiet time.
    activity.isDictating = true;
    updater->userDriver().perform(UpdateAction::install);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "restart postponed: dictationInProgress"));
    activity = {false, clock.wallNow()};
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(read(root + "/share/version"), "new");
    EXPECT_EQ(read(platform::InstallTree(root).previousPath() + "/share/version"), "old");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }));
    ASSERT_TRUE(waitUntil([&] { return read(marker) == marker.toUtf8() + "\n--after-update\n"; }));
    // Once the new build runs it drops the old tree.
    platform::InstallTree::removePrevious(root);
    EXPECT_FALSE(QFileInfo::exists(platform::InstallTree(root).previousPath()));
}

TEST_F(CycleFixture, UserCheckShowsEveryStage) {
    peer.publish(release());
    updater->checkForUpdates();
    EXPECT_EQ(stage(), UpdateStage::checking());
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    EXPECT_EQ(stage(), UpdateStage::found(offer, false));
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::readyToRelaunch); }));
    // The download reported its length and progress, then the unpacking.
    const auto downloading = std::find_if(stages.begin(), stages.end(), [](const UpdateStage& s) {
        return s.is(UpdateStage::Kind::downloading) && s.total() > 0;
    });
    ASSERT_NE(downloading, stages.end());
    const qint64 total = downloading->total();
    EXPECT_TRUE(std::any_of(stages.begin(), stages.end(), [&](const UpdateStage& s) { return s == UpdateStage::downloading(total, total); }));
    EXPECT_TRUE(std::any_of(stages.begin(), stages.end(), [](const UpdateStage& s) { return s == UpdateStage::extracting(1.0); }));
    updater->userDriver().perform(UpdateAction::install);
    EXPECT_TRUE(std::any_of(stages.begin(), stages.end(), [](const UpdateStage& s) { return s.is(UpdateStage::Kind::installing); }));
    EXPECT_EQ(stage(), UpdateStage::idle());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(read(root + "/lib/libquorrel.so"), "new library");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }));
}

TEST_F(CycleFixture, FailuresEndInTheFailedStageWithTheOldTreeIntact) {
    struct Case {
        Serve serve;
        qint64 freeBytes;
        QString sentence;
    };
    const std::vector<Case> cases = {
        {Serve::missing, INT64_MAX, "The update could not be downloaded (the server answered 404)."},
        {Serve::truncated, INT64_MAX, "The update could not be downloaded. Check your connection and try again."},
        {Serve::tampered, INT64_MAX, "The update's signature is not valid, so it was deleted."},
        {Serve::relabelled, INT64_MAX, "The update's signature is not valid, so it was deleted."},
        {Serve::unsigned_, INT64_MAX, "The update is not signed, so it was deleted."},
        {Serve::redirected, INT64_MAX, "The update's address is not a secure address."},
        {Serve::intact, 100, "There is not enough disk space to install the update."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        peer.clear();
        peer.publish(release(c.serve));
        freeBytes = c.freeBytes;
        updater->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
        updater->userDriver().perform(UpdateAction::install);
        ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed); }));
        EXPECT_EQ(stage(), UpdateStage::failed(c.sentence, offer, false));
        expectOldTreeIntact();
        updater->userDriver().perform(UpdateAction::later);
        EXPECT_EQ(stage(), UpdateStage::idle());
    }
}

TEST_F(CycleFixture, NothingNewerIsUpToDateAndRetryChecksAgain) {
    UpdatePeer::Release old = release();
    old.build = "812";
    peer.publish(old);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::upToDate); }));
    updater->userDriver().perform(UpdateAction::later);
    EXPECT_EQ(stage(), UpdateStage::idle());

    // A feed that cannot be read fails a check the user asked for; Try again asks again.
    peer.setFeedStatus(500);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed); }));
    EXPECT_EQ(stage().message(), "The update feed could not be read (the server answered 500).");
    peer.setFeedStatus(200);
    peer.clear();
    peer.publish(release());
    const int before = peer.requestCount("/app/appcast.xml");
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    EXPECT_EQ(peer.requestCount("/app/appcast.xml"), before + 1);
    expectOldTreeIntact();
}

TEST_F(CycleFixture, NewBuildThatCannotStartIsUndone) {
    UpdatePeer::Release broken = release();
    broken.files.remove("bin/orvelle");  // nothing to start in the new tree
    peer.publish(broken);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::readyToRelaunch); }));
    updater->userDriver().perform(UpdateAction::install);
    EXPECT_EQ(stage(), UpdateStage::failed("The new version could not be started, so the update was undone.", offer, false));
    expectOldTreeIntact();
    EXPECT_FALSE(QFileInfo::exists(platform::InstallTree(root).previousPath()));
}

TEST_F(CycleFixture, ArchiveSwappedAfterItsCheckIsNotUnpacked) {
    peer.publish(release());
    // Once the signature holds, the downloaded file is replaced by another archive under the same name.
    int swapped = 0;
    onStage = [&](const UpdateStage& s) {
        if (!s.is(UpdateStage::Kind::extracting) || swapped > 0) return;
        for (QDirIterator it(downloads, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            write(path + ".other", UpdatePeer::makeArchive({{"share/version", "swapped"}}));
            ASSERT_EQ(::rename(QFile::encodeName(path + ".other").constData(), QFile::encodeName(path).constData()), 0);
            ++swapped;
        }
    };
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::readyToRelaunch); }));
    ASSERT_EQ(swapped, 1);
    EXPECT_EQ(read(platform::InstallTree(root).stagingPath() + "/share/version"), "new");
    EXPECT_EQ(read(platform::InstallTree(root).stagingPath() + "/lib/libquorrel.so"), "new library");
}

// Installed into a prefix that other programs share (~/.local), the program never replaces the prefix:
// the update is offered as a download, and every file stays where it was.
TEST_F(CycleFixture, SharedPrefixIsNeverReplaced) {
    write(root + "/bin/other", "another program");
    write(root + "/share/keyrings/login.keyring", "tokens and the history key");
    write(root + "/share/orvelle-history/history.sqlite", "the user's history");
    const QMap<QString, QByteArray> before = filesBelow(root);
    peer.publish(release());
    const QString sentence = QString("Orvelle is installed in %1 among other programs' files, so it cannot update itself. "
                                     "Download version 2.5 from %2/downloads/Orvelle-2.5-1.tar.gz and install it.")
                                 .arg(platform::InstallTree(root).root(), peer.baseUrl());
    // In the background, and when the user asks.
    updater->checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed); }));
    EXPECT_EQ(stage().message(), sentence);
    updater->userDriver().perform(UpdateAction::later);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed); }));
    EXPECT_EQ(stage().message(), sentence);
    EXPECT_EQ(peer.requestCount("/downloads/Orvelle-2.5-1.tar.gz"), 0);
    EXPECT_EQ(filesBelow(root), before);
    EXPECT_FALSE(QFileInfo::exists(platform::InstallTree(root).previousPath()));
    EXPECT_FALSE(QFileInfo::exists(platform::InstallTree(root).stagingPath()));
    EXPECT_EQ(quits, 0);
}

// A home reached through a link (/home -> /var/home) updates like any other.
TEST_F(CycleFixture, UpdateThroughALinkedPathInstalls) {
    QDir(root).removeRecursively();
    QDir().mkpath(scratch.filePath("var/home/u"));
    ASSERT_TRUE(QFile::link(scratch.filePath("var/home"), scratch.filePath("home")));
    root = scratch.filePath("home/u/Orvelle");
    installOldTree();
    peer.publish(release());
    updater->checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::readyToRelaunch) || stage().is(UpdateStage::Kind::failed); }));
    ASSERT_EQ(stage(), UpdateStage::readyToRelaunch(offer, false)) << stage().message().toStdString();
    updater->userDriver().perform(UpdateAction::install);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(read(root + "/share/version"), "new");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }));
}

// The download never outgrows what the feed states, nor an app archive's sensible size.
TEST_F(CycleFixture, DownloadStopsAtItsStatedLength) {
    const QString archive = "/downloads/Orvelle-2.5-1.tar.gz";
    const qint64 length = UpdatePeer::makeArchive(release().files).size();
    peer.publish(release(Serve::endless));
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed); }, std::chrono::seconds(60)));
    EXPECT_EQ(stage().message(), "The update is larger than the update feed states, so its download was stopped.");
    EXPECT_LT(peer.bodyBytesSent(), qint64(32) << 20);  // the server gave up far short of its 256 MiB
    for (const UpdateStage& s : stages) {
        if (s.is(UpdateStage::Kind::downloading)) {
            EXPECT_LE(s.received(), length);
        }
    }
    expectOldTreeIntact();
    updater->userDriver().perform(UpdateAction::later);

    // A feed that states more than an app archive can be, or no size at all, is not believed.
    for (const auto& [stated, sentence] : std::vector<std::pair<qint64, QString>>{
             {qint64(600) << 20, "The update is larger than an update of Orvelle can be (512 MB at most), so it was not downloaded."},
             {-1, "The update feed does not state the update's size, so it was not downloaded."}}) {
        SCOPED_TRACE(stated);
        peer.clear();
        UpdatePeer::Release stating = release();
        stating.statedLength = stated;
        peer.publish(stating);
        const int requests = peer.requestCount(archive);
        updater->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
        updater->userDriver().perform(UpdateAction::install);
        ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed); }));
        EXPECT_EQ(stage().message(), sentence);
        EXPECT_EQ(peer.requestCount(archive), requests);
        expectOldTreeIntact();
        updater->userDriver().perform(UpdateAction::later);
    }
}

// A feed is read only as far as a feed can reasonably go: one without end is cut off early, in a check the
// user asked for as in one in the background, and nothing is downloaded.
TEST_F(CycleFixture, FeedReadingStopsPastItsBound) {
    peer.publish(release());
    peer.setFeedEndless(true);
    const QString sentence = "The update feed is larger than an update feed can be (1 MB at most), so it was not read.";
    LogCapture log;
    updater->checkInBackground();
    const auto ended = [&] {
        const QStringList lines = log.messages("OrvelleMac.updates");
        return std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("update cycle ended early"); });
    };
    ASSERT_TRUE(waitUntil([&] { return ended() || !stage().is(UpdateStage::Kind::idle); }, std::chrono::seconds(60)));
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "update cycle ended early: " + sentence));
    EXPECT_EQ(stage(), UpdateStage::idle());
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !stage().is(UpdateStage::Kind::checking); }, std::chrono::seconds(60)));
    EXPECT_EQ(stage().message(), sentence);
    // Neither read ran far past the bound: at most what the sockets between hold.
    EXPECT_LT(peer.bodyBytesSent(), 2 * 16 * platform::FeedUpdater::maxFeedBytes);
    EXPECT_EQ(peer.requestCount("/downloads/Orvelle-2.5-1.tar.gz"), 0);
    expectOldTreeIntact();
}

// A feed that announces a length past the bound is not read at all: the check ends as soon as the length
// arrives, not when a body that would be refused anyway is complete.
TEST_F(CycleFixture, AFeedAnnouncingMoreThanItsBoundIsNotRead) {
    peer.publish(release());
    peer.setFeedAnnouncedLength(platform::FeedUpdater::maxFeedBytes + 1);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !stage().is(UpdateStage::Kind::checking); }, std::chrono::seconds(30)));
    EXPECT_EQ(stage().message(), "The update feed is larger than an update feed can be (1 MB at most), so it was not read.");
    EXPECT_EQ(peer.requestCount("/downloads/Orvelle-2.5-1.tar.gz"), 0);
    expectOldTreeIntact();
}

// A feed past its bound is refused, saying so, also while the window is busy, and its session may go as
// soon as the refusal is seen. Nothing piles up meanwhile: a feed without end is stopped near its bound
// however long the main thread serves no event. Round after round: a stopped reply whose read buffer was
// bounded left Qt 6.4 to corrupt memory as its session went.
TEST_F(CycleFixture, AnOversizedFeedIsRefusedAndItsSessionMayGoAtOnce) {
    const QString sentence = "The update feed is larger than an update feed can be (1 MB at most), so it was not read.";
    struct Case {
        const char* name;
        bool endless;
        qint64 announced;
    };
    const Case cases[] = {
        {"a feed without end", true, -1},
        {"a feed announcing more than its bound", false, platform::FeedUpdater::maxFeedBytes + 1},
    };
    for (int round = 0; round < 5; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            peer.clear();
            peer.publish(release());
            peer.setFeedEndless(c.endless);
            peer.setFeedAnnouncedLength(c.announced);
            const qint64 sentBefore = peer.bodyBytesSent();
            updater->checkForUpdates();
            if (c.endless) {
                // A busy window: the main thread serves no event for a few seconds, the feed on offer without end.
                ASSERT_TRUE(waitUntil([&] { return peer.bodyBytesSent() > sentBefore; }));
                const qint64 before = residentBytes();
                QDeadlineTimer busy(std::chrono::seconds(3));
                while (!busy.hasExpired()) std::this_thread::yield();
                // Past the bound, at most what the sockets between hold.
                EXPECT_LT(peer.bodyBytesSent() - sentBefore, 16 * platform::FeedUpdater::maxFeedBytes);
                EXPECT_LT(residentBytes() - before, qint64(32) << 20);
            }
            // Turned by hand, so that the session goes as soon as the refusal is seen.
            QDeadlineTimer deadline(std::chrono::seconds(30));
            while (!stage().is(UpdateStage::Kind::failed) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ASSERT_TRUE(stage().is(UpdateStage::Kind::failed));
            EXPECT_EQ(stage().message(), sentence);
            network.reset();
            updater.reset();
            network = std::make_unique<QNetworkAccessManager>();
            makeUpdater();
        }
    }
    EXPECT_EQ(peer.requestCount("/downloads/Orvelle-2.5-1.tar.gz"), 0);
    expectOldTreeIntact();
}

// A folder of the user's where the update would be unpacked is in the way: the cycle fails saying so, and
// neither its failure nor its end removes the folder.
TEST_F(CycleFixture, AFolderOfTheUsersWhereTheUpdateWouldGoIsLeftAlone) {
    const QString staging = platform::InstallTree(root).stagingPath();
    write(staging + "/notes.txt", "mine");
    peer.publish(release());
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::found); }));
    updater->userDriver().perform(UpdateAction::install);
    ASSERT_TRUE(waitUntil([&] { return stage().is(UpdateStage::Kind::failed) || stage().is(UpdateStage::Kind::readyToRelaunch); }));
    EXPECT_EQ(stage(), UpdateStage::failed(QString("Another folder is in the way at %1, so the update was not installed.").arg(staging),
                                           offer, false));
    updater->userDriver().perform(UpdateAction::later);
    EXPECT_EQ(stage(), UpdateStage::idle());
    EXPECT_EQ(filesBelow(staging), (QMap<QString, QByteArray>{{"notes.txt", "mine"}}));
    EXPECT_EQ(read(root + "/share/version"), "old");
    EXPECT_EQ(quits, 0);
}
