/*
 * Runs the deletion model against fake services that log their calls in order, while the service's
 * answer waits until a test resolves it. A test starts the deletion, resolves the answer, then
 * compares the phase, the result text and the call log. The checks come straight after the resolve
 * with no event loop in between, so they rely on the answer being handled inside it. The last test
 * leaves the model aside and runs the relaunch command with real processes, so it needs /bin/sh.
 */
#include "settingsmodels/DeleteEverythingModel.h"

#include "core/UserDefaults.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using Phase = DeleteEverythingModel::Phase;

namespace {

// Records every call the model makes; the service answer is resolved by the test.
struct Recorder {
    // Empty until a deletion has been requested, so a test must call deleteEverything before it
    // resolves anything.
    std::optional<Async<bool>::Promise> request;
    QList<services::DeletionFeedback> sent;
    QStringList calls;
    // Read at each signedInUserID call, so a test can change the user after the model was built.
    std::optional<QString> user = QStringLiteral("user-1");
    bool cloudOK = true;
    bool localOK = true;
    bool relaunchOK = true;

    // The lambdas keep a pointer to this recorder: it must stay in place and outlive the model,
    // which is why the tests declare it first.
    DeleteEverythingModel::Services services() {
        DeleteEverythingModel::Services s;
        s.deleteOnService = [this](const services::DeletionFeedback& f) {
            sent.append(f);
            // A new request replaces the promise of the one before, so only the latest can be
            // resolved.
            request.emplace();
            return request->future();
        };
        s.reportAccountDeleted = [this] { calls << "accountDeleted"; };
        s.signedInUserID = [this] { return user; };
        s.deleteCloudHistory = [this](const QString& id) { calls << "cloud:" + id; return cloudOK; };
        s.removeLocalHistory = [this](const QString& id) { calls << "local:" + id; return localOK; };
        s.resetPrivacyGrants = [this] { calls << "grants"; };
        // Answers before returning, so the whole of finish, up to quit, has run by the time finish
        // returns.
        s.signOut = [this](std::function<void()> done) { calls << "signOut"; done(); };
        s.endSessionNow = [this] { calls << "endSession"; };
        s.scheduleRelaunch = [this]() -> std::expected<void, QString> {
            calls << "relaunch";
            if (relaunchOK) return {};
            return std::unexpected(QStringLiteral("no shell"));
        };
        s.quit = [this] { calls << "quit"; };
        return s;
    }
};

// Closes the text of every deletion that went through, whichever removals failed; the leading
// space joins it to the sentence before.
const QString google = QStringLiteral(
    " Connected Google accounts stay granted until you revoke them in your Google settings. Orvelle restarts when "
    "you close this.");

}  // namespace

TEST(DeleteEverythingModel, RefusedRequestTouchesNothingAndSaysSo) {
    Recorder r;
    InMemoryUserDefaults defaults;
    DeleteEverythingModel model(r.services(), defaults);
    orvelle::testing::LogCapture log;
    model.deleteEverything({services::DeletionReason::notUsing, {}, "macos"});
    EXPECT_EQ(model.phase(), Phase::working());
    EXPECT_EQ(model.resultText(), std::nullopt);
    // A second start while working sends nothing.
    model.deleteEverything({services::DeletionReason::other, "x", "macos"});
    // Had the second call got through, it would also have replaced the promise that is resolved
    // below.
    EXPECT_EQ(r.sent.size(), 1);

    r.request->resolve(false);
    EXPECT_EQ(model.phase(), Phase::failed(DeleteEverythingModel::refusedText));
    EXPECT_EQ(model.resultText(), DeleteEverythingModel::refusedText);
    // Neither the event, the removals nor the grants may run on a refusal; asking for the user
    // leaves no entry here.
    EXPECT_TRUE(r.calls.isEmpty()) << r.calls.join(",").toStdString();
    EXPECT_TRUE(log.contains("OrvelleMac.delete-everything",
                             "delete refused \u2014 nothing was removed, here or on the service"));

    // After a failure the user can try again.
    model.deleteEverything({services::DeletionReason::notUsing, {}, "macos"});
    EXPECT_EQ(r.sent.size(), 2);
}

TEST(DeleteEverythingModel, ResultTellsTheTruthAboutEachRemoval) {
    struct Case {
        std::optional<QString> user;
        bool cloud, local;
        QString text;
    };
    const QString allGone = "Everything held about you was deleted, and this device's history with it.";
    const QString localKept = "Everything held about you was deleted. This device's history could not be removed.";
    const QString cloudKept = " Your synced history could not be reached; you can remove it from your sync folder.";
    // The two outcomes are told independently, the local one first: cloud true and local false
    // gives localKept and the Google sentence, with nothing about synced history. With no user,
    // the fakes' false answers must not show in the text.
    const QList<Case> cases = {
        {"u", true, true, allGone + google},
        {"u", false, false, localKept + cloudKept + google},
        {"u", false, true, allGone + cloudKept + google},
        {"u", true, false, localKept + google},
        {std::nullopt, false, false, allGone + google},  // nobody signed in: nothing to remove
    };
    for (const Case& c : cases) {
        Recorder r;
        r.user = c.user;
        r.cloudOK = c.cloud;
        r.localOK = c.local;
        InMemoryUserDefaults defaults;
        DeleteEverythingModel model(r.services(), defaults);
        model.deleteEverything({services::DeletionReason::tooExpensive, {}, "macos"});
        r.request->resolve(true);
        EXPECT_EQ(model.phase().kind, Phase::Kind::done);
        EXPECT_EQ(model.resultText(), c.text);
        // The event comes first and the grants last even when both removals fail, so a failed
        // removal does not cut the sequence short.
        EXPECT_EQ(r.calls.first(), "accountDeleted");
        EXPECT_EQ(r.calls.last(), "grants");
    }
}

TEST(DeleteEverythingModel, BothRemovalsUseTheUserSignedInWhenTheDeletionStarted) {
    Recorder r;
    InMemoryUserDefaults defaults;
    DeleteEverythingModel model(r.services(), defaults);
    model.deleteEverything({services::DeletionReason::notUsing, {}, "macos"});
    r.user = QStringLiteral("someone-else");  // the session changed while the request was out
    r.request->resolve(true);
    // The id has to be taken before the request goes out: read after the answer, it would be
    // "someone-else" and the wrong person's history would be removed.
    EXPECT_EQ(r.calls, (QStringList{"accountDeleted", "cloud:user-1", "local:user-1", "grants"}));
}

TEST(DeleteEverythingModel, FinishSignsOutClearsTheFlagAndRelaunches) {
    for (bool relaunchOK : {true, false}) {
        Recorder r;
        r.relaunchOK = relaunchOK;
        InMemoryUserDefaults defaults;
        defaults.setBoolean("mac.onboarding.complete", true);
        DeleteEverythingModel model(r.services(), defaults);
        orvelle::testing::LogCapture log;
        model.finish();
        // The key must be gone, not merely false, and this holds even when the relaunch fails.
        EXPECT_FALSE(defaults.contains("mac.onboarding.complete"));
        if (relaunchOK) {
            // Quit comes only after a relaunch was scheduled; otherwise the application would
            // close with nothing to start it again.
            EXPECT_EQ(r.calls, (QStringList{"signOut", "relaunch", "quit"}));
        } else {
            EXPECT_EQ(r.calls, (QStringList{"signOut", "relaunch"}));  // keeps running, signed out
            EXPECT_TRUE(log.contains("OrvelleMac.delete-everything", "relaunch could not be scheduled: no shell"));
        }
    }
}

// A deletion that went through owes one finish. Quitting before it ran ends the session here at once and
// forgets the onboarding, without relaunching; once finished (or with nothing deleted) a quit does nothing.
TEST(DeleteEverythingModel, AQuitBeforeTheResultIsReadStillSignsOut) {
    struct Case {
        const char* name;
        bool deleted;
        bool finishedFirst;
        QStringList afterQuit;
    };
    const QList<Case> cases = {
        {"deleted, result unread", true, false, {"endSession"}},
        {"deleted, result read", true, true, {"signOut", "relaunch", "quit"}},
        {"refused", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        InMemoryUserDefaults defaults;
        defaults.setBoolean("mac.onboarding.complete", true);
        DeleteEverythingModel model(r.services(), defaults);
        model.deleteEverything({services::DeletionReason::notUsing, {}, "macos"});
        r.request->resolve(c.deleted);
        EXPECT_EQ(model.owesFinish(), c.deleted);
        // Drops what the deletion itself logged, so the list below holds only what finish and the
        // quit add.
        r.calls.clear();
        if (c.finishedFirst) model.finish();
        model.settleOnQuit();
        // The second call must add nothing: "endSession" is expected once in the unread case.
        model.settleOnQuit();
        EXPECT_EQ(r.calls, c.afterQuit);
        EXPECT_FALSE(model.owesFinish());
        // Only the refused case keeps the key, since there the account still exists.
        EXPECT_EQ(defaults.contains("mac.onboarding.complete"), !c.deleted);
    }
}

// The real shell script: it waits for the old process to go, then starts the program.
TEST(DeleteEverythingModel, RelaunchWaitsForTheProcessToEnd) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    const QString program = dir.filePath("app.sh");
    {
        // The inner scope closes the file before it is run: the text is flushed, and Linux refuses
        // to execute a file still open for writing.
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess old;
    // Blocks until a line or the end of input arrives, so the test decides when this process ends.
    old.start("/bin/sh", {"-c", "read line"});
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(relaunchAfterDeleteAll(old.processId(), program).has_value());
    // About six polls at 0.05 s, and far below the 10 s limit, so a marker found here would mean
    // the script did not wait.
    orvelle::testing::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFileInfo::exists(marker));  // still waiting for the old process
    old.write("\n");
    old.closeWriteChannel();
    // Also reaps the child; until then an ended process still holds its pid.
    ASSERT_TRUE(old.waitForFinished());
    // The relaunched program is detached, so its marker file is the only sign of it to wait for.
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return QFileInfo::exists(marker); }));

    // After a shell's script text, "sh" becomes $0, 42 becomes $1 and the path $2; the path stays
    // one argument despite its space.
    const RelaunchCommand c = relaunchCommand(42, "/opt/a b/orvelle");
    EXPECT_EQ(c.arguments.mid(2), (QStringList{"sh", "42", "/opt/a b/orvelle"}));
}
