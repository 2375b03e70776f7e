/*
 * Exercises UninstallWatcher against real folders and files in a scratch directory, so changes
 * arrive through the event loop, while the delay before quitting runs on a ManualClock. Install
 * builds a tree, an empty Trash beside it and a started watcher whose callbacks record reports and
 * quits. The tests then move, delete or replace what is watched and wait up to 5 real seconds for
 * the watcher to react. Where the card is answered, the survey is driven directly with pick() and
 * advance(), with no clicks.
 */
#include "settings/UninstallWatcher.h"

#include "settingsmodels/DeleteAccountSheetModel.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/Screens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
using namespace std::chrono_literals;

namespace {

// An installed tree of its own in a scratch folder, with a Trash beside it.
struct Install {
    // Declared first so that it is destroyed last: the scratch folder is deleted only once the
    // watcher is gone, and that deletion cannot be taken for an uninstall.
    QTemporaryDir root;
    QString tree = root.filePath("opt/orvelle");
    QString trash = root.filePath("data/Trash");
    orvelle::testing::ManualClock clock;
    ui::MotionSettings motion;
    QList<std::pair<std::optional<QString>, std::optional<QString>>> reports;
    int quits = 0;
    // Declared last because it holds references to clock and motion, and its callbacks write to
    // reports and quits; all of them must outlive it.
    std::unique_ptr<UninstallWatcher> watcher;

    Install() {
        QDir().mkpath(tree + "/bin");
        QFile f(tree + "/bin/orvelle");
        (void)f.open(QIODevice::WriteOnly);
        QDir().mkpath(trash + "/files");
        QDir().mkpath(trash + "/info");
        // The callbacks capture this, so an Install has to stay at the address where it was built.
        watcher = std::make_unique<UninstallWatcher>(
            tree,
            UninstallWatcher::Services{.reportUninstalled = [this](auto r, auto d) { reports.append({r, d}); },
                                       .quit = [this] { ++quits; },
                                       .homeTrash = trash},
            clock, motion);
        watcher->start();
    }
};

}  // namespace

TEST(UninstallWatcher, TrashPathsOfTheDesktop) {
    const QString home = "/home/u/.local/share/Trash";
    // A match needs the Trash's files folder, in the home Trash or in either of the two forms a
    // volume can have.
    EXPECT_TRUE(UninstallWatcher::isInTrash("/home/u/.local/share/Trash/files/orvelle", home));
    EXPECT_TRUE(UninstallWatcher::isInTrash("/media/usb/.Trash-1000/files/orvelle", home));
    // The ".2" is part of the entry's name, as when a second item of the same name is trashed, and
    // does not affect the match.
    EXPECT_TRUE(UninstallWatcher::isInTrash("/media/usb/.Trash/1000/files/orvelle.2", home));
    // Having "Trash" somewhere in a folder name is not enough.
    EXPECT_FALSE(UninstallWatcher::isInTrash("/home/u/Trash-notes/orvelle", home));
    // The info folder holds the records about trashed items, not the items, so a path there does
    // not count even inside the home Trash.
    EXPECT_FALSE(UninstallWatcher::isInTrash("/home/u/.local/share/Trash/info/orvelle.trashinfo", home));
}

TEST(UninstallWatcher, ReportKeepsTheDetailOnlyWhereItWasAskedFor) {
    using R = std::pair<std::optional<QString>, std::optional<QString>>;
    // notUsing has no follow-up question, so the typed text is dropped.
    EXPECT_EQ(UninstallWatcher::report({services::DeletionReason::notUsing, "typed", "macos"}), (R{"not_using", std::nullopt}));
    // Trimming has to come before the cut: 1200 x's remain after trimming and 1000 are kept.
    // Cutting first would spend two of the 1000 characters on the leading spaces and leave 998
    // x's.
    EXPECT_EQ(UninstallWatcher::report({services::DeletionReason::other, "  " + QString(1200, 'x') + " \n", "macos"}),
              (R{"other", QString(1000, 'x')}));
    // This reason does ask for a detail, but blank text is reported as none, not as an empty
    // string.
    EXPECT_EQ(UninstallWatcher::report({services::DeletionReason::notExpected, " \n ", "macos"}), (R{"not_expected", std::nullopt}));
    // Without a reason there is no question the text could answer, so both parts are none.
    EXPECT_EQ(UninstallWatcher::report({std::nullopt, "x", "macos"}), (R{std::nullopt, std::nullopt}));
}

TEST(UninstallWatcher, MovingTheTreeIntoTheTrashAsksOnceThenQuits) {
    Install app;
    ASSERT_TRUE(app.watcher->isWatching());
    // A rename within one filesystem keeps the same folder, so the descriptor held on it can tell
    // where it went.
    ASSERT_TRUE(QDir().rename(app.tree, app.trash + "/files/orvelle"));
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return app.watcher->hasAsked(); }, 5s));
    // Watching ends once the question is asked, so later changes to the tree cannot ask again.
    EXPECT_FALSE(app.watcher->isWatching());
    ASSERT_NE(app.watcher->card(), nullptr);
    orvelle::testing::renderAndSave(*app.watcher->card(), "uninstall-card");
    EXPECT_EQ(app.watcher->survey()->title(), "Why are you uninstalling Orvelle?");

    app.watcher->survey()->pick(services::DeletionReason::tooExpensive);
    // tooExpensive asks for no detail, so a single advance() ends the survey and reports at once.
    app.watcher->survey()->advance();
    ASSERT_EQ(app.reports.size(), 1);
    EXPECT_EQ(app.reports[0].first, "too_expensive");
    EXPECT_TRUE(QFileInfo::exists(app.trash + "/files/orvelle"));  // not moved again
    // The delay starts at the answer: 1499 ms is one short of quitDelay, and the next millisecond
    // reaches 1500.
    app.clock.advance(1499ms);
    EXPECT_EQ(app.quits, 0);
    app.clock.advance(1ms);
    EXPECT_EQ(app.quits, 1);
}

TEST(UninstallWatcher, RemovingTheTreeAsks) {
    Install app;
    // Here no path is left to find in a Trash; the deletion itself has to raise the question.
    ASSERT_TRUE(QDir(app.tree).removeRecursively());
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return app.watcher->hasAsked(); }, 5s));
}

TEST(UninstallWatcher, MovingTheTreeElsewhereKeepsWatchingIt) {
    Install app;
    const QString moved = app.root.filePath("apps/orvelle");
    QDir().mkpath(app.root.filePath("apps"));
    ASSERT_TRUE(QDir().rename(app.tree, moved));
    // The new path is read through the open descriptor, so it is found without the watcher being
    // told.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return app.watcher->currentPath() == moved; }, 5s));
    // Something that must not happen cannot be waited for, so the loop runs a little longer to let
    // a late notification arrive before the checks.
    orvelle::testing::spinFor(200ms);
    EXPECT_FALSE(app.watcher->hasAsked());
    EXPECT_TRUE(app.watcher->isWatching());
    // From its new place, into the Trash.
    ASSERT_TRUE(QDir().rename(moved, app.trash + "/files/orvelle"));
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return app.watcher->hasAsked(); }, 5s));
}

TEST(UninstallWatcher, UninstallFromTheApplicationMovesTheTreeToTheTrash) {
    Install app;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Points the desktop's data folder at the scratch one, so that the Trash found through the
    // environment is app.trash and not that of the user running the test.
    qputenv("XDG_DATA_HOME", QFile::encodeName(app.root.filePath("data")));
    app.watcher->uninstall();
    // The survey is there as soon as uninstall() returns, with no turn of the event loop in
    // between.
    app.watcher->survey()->pick(services::DeletionReason::other);
    // For other, the first advance() only opens the follow-up step, and setDetail() supplies the
    // text without which the second would do nothing.
    app.watcher->survey()->advance();
    app.watcher->survey()->setDetail("  Just testing  ");
    app.watcher->survey()->advance();
    ASSERT_EQ(app.reports.size(), 1);
    EXPECT_EQ(app.reports[0], (std::pair<std::optional<QString>, std::optional<QString>>{"other", "Just testing"}));
    EXPECT_FALSE(QFileInfo::exists(app.tree));
    // Counts entries without naming them: exactly one folder must have arrived.
    EXPECT_EQ(QDir(app.trash + "/files").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    qputenv("XDG_DATA_HOME", previous);
}

// In a prefix that other programs share, only the program file is the program's: changes around it pass,
// a new build put in its place is watched on, and removing it asks. Uninstalling from the application
// moves the program file alone to the Trash.
TEST(UninstallWatcher, InASharedPrefixWatchesTheProgramFileAlone) {
    QTemporaryDir root;
    const QString prefix = root.filePath("home/.local");
    const QString program = prefix + "/bin/orvelle";
    const QString trash = root.filePath("data/Trash");
    const auto write = [](const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(program, "program");
    write(prefix + "/bin/other", "another program");
    // Stands for data of other programs that would be lost if the whole prefix were treated as the
    // application's.
    write(prefix + "/share/keyrings/login.keyring", "tokens");
    QDir().mkpath(trash + "/files");
    orvelle::testing::ManualClock clock;
    ui::MotionSettings motion;
    int reports = 0;
    const auto watcher = std::make_unique<UninstallWatcher>(
        program, UninstallWatcher::Services{.reportUninstalled = [&](auto, auto) { ++reports; }, .quit = [] {}, .homeTrash = trash},
        clock, motion);
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());

    // Removing and adding neighbours changes the folder around the program file, which must not
    // count as its removal.
    ASSERT_TRUE(QFile::remove(prefix + "/bin/other"));
    write(prefix + "/bin/another", "another program");
    write(prefix + "/bin/orvelle.new", "new build");
    // The plain rename replaces an existing target in one step, as an update does; QFile::rename
    // refuses when the target exists.
    ASSERT_EQ(::rename(QFile::encodeName(prefix + "/bin/orvelle.new").constData(), QFile::encodeName(program).constData()), 0);
    // The descriptor on the old build now refers to a deleted file, so this path comes back only
    // once the watcher has opened the new one.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return watcher->currentPath() == program; }, 5s));
    orvelle::testing::spinFor(200ms);
    EXPECT_FALSE(watcher->hasAsked());

    ASSERT_TRUE(QFile::remove(program));
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return watcher->hasAsked(); }, 5s));

    // Uninstalling from the application.
    write(program, "program");
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
    // A second watcher is needed because the first has already asked and will not ask again.
    UninstallWatcher again(program, UninstallWatcher::Services{.reportUninstalled = [&](auto, auto) { ++reports; }, .quit = [] {}, .homeTrash = trash},
                           clock, motion);
    again.start();
    again.uninstall();
    again.survey()->pick(services::DeletionReason::notUsing);
    again.survey()->advance();
    qputenv("XDG_DATA_HOME", previous);
    // Only the program file may have gone to the Trash; its neighbours in bin and share must still
    // be in place.
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/orvelle"));
    EXPECT_TRUE(QFileInfo::exists(prefix + "/bin/another"));
    EXPECT_TRUE(QFileInfo::exists(prefix + "/share/keyrings/login.keyring"));
}
