/*
 * Drives AppUpdater on a hand-advanced clock with a settable dictation state, while a fake updater
 * notes starts and check requests in the fixture. The first tests follow a request from AppUpdater
 * to that fake, and the questions the updater asks back. The relaunch tests move the clock through
 * the 30 s retry ticks and compare the dictation state with the fixture's quiet time. The last
 * group builds folder trees in temporary directories to settle which install folder counts as the
 * program's own.
 */
#include "updates/AppUpdater.h"

#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// Records what the application asks of the updater.
struct RecordingUpdater final : platform::SoftwareUpdater {
    // Both pointers lead into the fixture, because AppUpdater owns the fake and may drop it; the
    // counts must survive that.
    int* starts;
    std::vector<QString>* checks;
    bool failStart = false;
    bool checks_ = true, downloads_ = false;
    RecordingUpdater(int* s, std::vector<QString>* c, bool fail) : starts(s), checks(c), failStart(fail) {}
    std::expected<void, platform::UpdaterError> start() override {
        // Counted before the failure branch, so a start that fails still shows up in the total.
        ++*starts;
        if (failStart) return std::unexpected(platform::UpdaterError{5, "x", "no key"});
        return {};
    }
    bool automaticallyChecks() const override { return checks_; }
    void setAutomaticallyChecks(bool on) override { checks_ = on; }
    bool automaticallyDownloads() const override { return downloads_; }
    void setAutomaticallyDownloads(bool on) override { downloads_ = on; }
    void checkForUpdates() override { checks->push_back("user"); }
    void checkInBackground() override { checks->push_back("background"); }
};

// The updater from make() holds a reference to clock and lambdas that capture the fixture, so it
// must not outlive the test body. The policy's 1200 is the quiet time in seconds that the relaunch
// tests count down.
struct AppUpdaterFixture : ::testing::Test {
    ManualClock clock;
    DictationActivity activity;
    int starts = 0;
    std::vector<QString> checks;
    bool failStart = false;
    std::unique_ptr<AppUpdater> make(const QString& channel = "stable") {
        return std::make_unique<AppUpdater>(
            UpdateSettings(QUrl("https://cp.example"), channel, 812, 14400, UpdatePolicy{1200}),
            [this] { return activity; }, [](const UpdateStage&) {}, clock,
            [this](platform::UpdaterUserDriver&, platform::UpdaterDelegate&) {
                return std::make_unique<RecordingUpdater>(&starts, &checks, failStart);
            });
    }
    // Version "900" is what becomes build 900 in the offer, "2.5" is the version shown, and the
    // true marks the item critical, which the driver reports as a required update.
    platform::UpdateFeedItem item{"900", "2.5", {}, {}, true, QUrl("https://x/a"), 1, {}};
};

}  // namespace

TEST_F(AppUpdaterFixture, StartsOnceLazilyAndChecksOnRequest) {
    LogCapture log;
    auto updater = make();
    EXPECT_FALSE(updater->isStarted());
    updater->checkInBackground();
    // The second request must reuse the running updater: two checks, but still one start.
    updater->checkInBackground();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(checks, (std::vector<QString>{"background", "background"}));
    EXPECT_EQ(log.messages("OrvelleMac.updates").count("updater started, feed https://cp.example/app/appcast.xml?channel=stable&build=812"), 1);
    // The fake begins with automatic checks on, so this holds only if AppUpdater does not simply
    // pass on the fake's starting value.
    EXPECT_FALSE(updater->checksAutomatically());
    updater->checkForUpdates();
    EXPECT_EQ(checks.back(), "user");

    // A downloaded update waiting for Restart: no further background check.
    updater->updateReadyOnQuit(item, [] {});
    EXPECT_EQ(updater->userDriver().stage(), UpdateStage::readyToRelaunch({"2.5", 900, ""}, true));
    updater->checkInBackground();
    // Two background checks and one by the user make three; the request made while an install is
    // ready must not add a fourth.
    EXPECT_EQ(checks.size(), 3u);
}

TEST_F(AppUpdaterFixture, StartThatFailsIsTriedAgain) {
    failStart = true;
    LogCapture log;
    auto updater = make();
    updater->checkForUpdates();
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "updater did not start: no key"));
    // The fake copied failStart when it was built, so changing it here helps only if the next
    // request asks the factory for a new updater.
    failStart = false;
    updater->checkForUpdates();
    EXPECT_EQ(starts, 2);
    // One entry, not two: the request that met the failed start is dropped rather than replayed
    // after the later success.
    EXPECT_EQ(checks, std::vector<QString>{"user"});
}

TEST_F(AppUpdaterFixture, QuestionsOfTheUpdater) {
    auto stable = make();
    EXPECT_TRUE(stable->channelsToAllow().isEmpty());
    // The comparison with "stable" respects case, so "Stable" is passed on as a channel of its
    // own.
    EXPECT_EQ(make("Stable")->channelsToAllow(), QSet<QString>{"Stable"});
    EXPECT_EQ(make("beta")->channelsToAllow(), QSet<QString>{"beta"});
    EXPECT_EQ(stable->feedAddress(), "https://cp.example/app/appcast.xml?channel=stable&build=812");

    // An empty answer means the check may go ahead; a refusal is an error value.
    EXPECT_FALSE(stable->mayCheckNow(platform::UpdaterCheckKind::background));
    activity.isDictating = true;
    // Dictation refuses a check the user asked for just as it refuses a background one.
    for (auto kind : {platform::UpdaterCheckKind::background, platform::UpdaterCheckKind::userInitiated}) {
        const auto refusal = stable->mayCheckNow(kind);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->domain, "OrvelleMac.updates");
        EXPECT_EQ(refusal->code, 1);
        EXPECT_EQ(refusal->description, "Not while dictating.");
    }
}

TEST_F(AppUpdaterFixture, RelaunchTheUserDidNotAskForWaitsForTheQuietTime) {
    LogCapture log;
    auto updater = make();
    // Dictation ended 200 s ago and the quiet time is 1200 s, so 1000 s remain when the relaunch
    // is held.
    activity = {false, clock.wallNow().addSecs(-200)};
    int relaunches = 0;
    EXPECT_TRUE(updater->holdRelaunch(item, [&] { ++relaunches; }));
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "relaunch postponed: coolingOff(1000s)"));
    clock.advance(30s);
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "relaunch still waiting: coolingOff(970s)"));
    clock.advance(960s);  // 1190 s after the dictation
    EXPECT_EQ(relaunches, 0);
    // Ticks fall every 30 s after the hold. The one at 990 s finds 200 + 990 = 1190 s of quiet,
    // still short of 1200; the one at 1020 s finds 1220 s and runs the relaunch.
    clock.advance(30s);
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "installing the update now that nothing is being dictated"));
    EXPECT_FALSE(updater->isRelaunchHeld());
    // With the relaunch done, more time must neither run it again nor leave additional timers
    // pending.
    const auto timers = clock.pendingCount();
    clock.advance(60s);
    EXPECT_EQ(relaunches, 1);
    EXPECT_LE(clock.pendingCount(), timers);

    // No dictation at all: the relaunch goes ahead at once.
    activity = DictationActivity::idle();
    // False means the relaunch is not held, so nothing is kept for a later tick.
    EXPECT_FALSE(updater->holdRelaunch(item, [] {}));
}

TEST_F(AppUpdaterFixture, RestartPressedDuringDictationInstallsAtTheFirstQuietTick) {
    LogCapture log;
    auto updater = make();
    int installs = 0;
    updater->updateReadyOnQuit(item, [&] { ++installs; });
    activity.isDictating = true;
    // The driver is in the ready stage with a stored install, so this passes through runInstall to
    // the stored handler, which has to wait for the dictation to end.
    updater->userDriver().perform(UpdateAction::install);
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "restart postponed: dictationInProgress"));
    clock.advance(30s);
    EXPECT_EQ(installs, 0);
    // An unrequested relaunch would now wait the full 1200 s; one asked for with Restart needs
    // only that nobody is dictating at the next tick.
    activity = {false, clock.wallNow()};  // just ended: no quiet time for a restart the user asked for
    clock.advance(30s);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(log.contains("OrvelleMac.updates", "installing the update now that nothing is being dictated"));
}

#include "platform/InstallTree.h"
#include "testing/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// Creates missing parent folders first. ASSERT_TRUE leaves only this helper, so after a failed
// open the calling test carries on with the failure recorded.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
}  // namespace

TEST(AppUpdaterInstallRoot, OnlyARelocatableTree) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    // The accepted tree has bin, lib and share side by side, whereas build/ below has only bin and
    // must give an empty root.
    for (const char* sub : {"bin", "lib", "share"}) QDir().mkpath(root + "/" + sub);
    QDir().mkpath(scratch.filePath("build/bin"));
    EXPECT_EQ(AppUpdater::installRootOf(root + "/bin"), QDir(root).absolutePath());
    EXPECT_EQ(AppUpdater::installRootOf(scratch.filePath("build/bin")), QString());
    // A folder inside a good tree is not enough; the program's folder has to be bin.
    EXPECT_EQ(AppUpdater::installRootOf(root + "/lib"), QString());
}

// An uninstall is watched on what is the program's own: its tree when the tree says so, otherwise the
// program file alone, never a prefix it shares with other programs.
TEST(AppUpdaterInstallRoot, UninstallWatchesOnlyWhatIsTheProgramsOwn) {
    QTemporaryDir scratch;
    const QString own = scratch.filePath("opt/orvelle");
    writeFile(own + "/bin/orvelle", "program");
    writeFile(own + "/lib/libquorrel.so.1", "library");
    // The manifest listing both files is what sets this tree apart from the shared prefix, which
    // holds the same program and library without one.
    writeFile(own + "/" + orvelle::platform::InstallTree::manifestPath,
              orvelle::platform::InstallTree::manifestFor({"bin/orvelle", "lib/libquorrel.so.1"}));
    const QString shared = scratch.filePath("home/.local");
    writeFile(shared + "/bin/orvelle", "program");
    writeFile(shared + "/lib/libquorrel.so.1", "library");
    // Another program's file in the same prefix: watching the whole prefix would take it in.
    writeFile(shared + "/share/keyrings/login.keyring", "tokens");
    const QString build = scratch.filePath("build");
    writeFile(build + "/bin/orvelle", "program");
    struct Case {
        QString folder;
        QString watched;
    };
    for (const Case& c : {Case{own, QDir(own).absolutePath()}, Case{shared, shared + "/bin/orvelle"},
                          Case{build, build + "/bin/orvelle"}}) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(AppUpdater::ownInstallOf(c.folder + "/bin", c.folder + "/bin/orvelle"), c.watched);
    }
}

// The install of this build is a tree of the program's own with its manifest; installed into a prefix
// that holds another program, it is not.
TEST(AppUpdaterInstall, InstallWritesTheManifestOfItsFiles) {
    // The program sits in the build tree's bin folder, so one level up is the folder that cmake
    // --install expects.
    const QString buildFolder = QFileInfo(QString::fromStdString(orvelle::testing::siblingProgram("orvelle"))).absolutePath() + "/..";
    if (!QFileInfo::exists(buildFolder + "/cmake_install.cmake") || !QFileInfo::exists(buildFolder + "/bin/orvelle"))
        GTEST_SKIP() << "this build tree has no program to install";
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath("opt/orvelle");
    const auto install = [&](const QString& into) {
        QProcess cmake;
        // Runs the real install step, so cmake has to be found on the PATH.
        cmake.start("cmake", {"--install", buildFolder, "--prefix", into});
        EXPECT_TRUE(cmake.waitForFinished(120'000));
        EXPECT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    };
    install(prefix);
    const auto own = orvelle::platform::InstallTree::ownership(prefix);
    EXPECT_TRUE(own) << own.error().toStdString();
    EXPECT_TRUE(QFileInfo(prefix + "/bin/orvelle").isExecutable());
    EXPECT_EQ(AppUpdater::installRootOf(prefix + "/bin"), QDir(prefix).absolutePath());
    QFile manifest(prefix + "/" + orvelle::platform::InstallTree::manifestPath);
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QByteArray listed = manifest.readAll();
    // The newlines on both sides demand a whole line, so a longer path that merely contains
    // bin/orvelle does not match. The library check below leaves its end open to allow a version
    // suffix.
    EXPECT_TRUE(listed.contains("\nbin/orvelle\n")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("\nlib/libquorrel.so")) << listed.toStdString();

    const QString shared = scratch.filePath("home/.local");
    // The other program must be there before the install, so that the prefix is already shared
    // when the install runs.
    writeFile(shared + "/bin/other", "another program");
    install(shared);
    EXPECT_FALSE(orvelle::platform::InstallTree::ownership(shared));
    EXPECT_EQ(AppUpdater::ownInstallOf(shared + "/bin", shared + "/bin/orvelle"), shared + "/bin/orvelle");
}
