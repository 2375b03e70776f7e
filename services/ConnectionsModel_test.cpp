/*
 * Checks how the connections model loads, settles, connects, disconnects, starts extractions and
 * resets, and how the browser redirect waits for its return address. Most tests build one fixture,
 * fill its reply lists, drive the model through its public calls and then compare states, reported
 * outcomes and the number of requests the server saw. A reply enqueued on the server for a method
 * and path is used once, ahead of the fixture's handler. Time moves only when a test advances the
 * manual clock, so a test first waits until the model has set its next wake-up and advances
 * afterwards.
 */
#include "services/ConnectionsModel.h"

#include "services/testsupport/ServiceTestSupport.h"
#include "testing/ManualClock.h"
#include "testing/UrlRecorder.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// A redirect that answers as scripted, at once or when released.
struct ScriptedRedirect final : ConnectRedirecting {
    // With a value, open() resolves before it returns. Reset to empty, it leaves the promise in
    // held, so a test can keep a connect in flight for as long as it needs.
    std::optional<ConnectRedirectResult> answer = ConnectRedirectResult(Done{});
    QList<QUrl> opened;
    QList<Async<ConnectRedirectResult>::Promise> held;
    Async<ConnectRedirectResult> open(const QUrl& url, const QString& scheme) override {
        EXPECT_EQ(scheme, "orvelle");
        opened.append(url);
        // Copies of a promise share one result: the copy kept in held later completes the future
        // returned here.
        Async<ConnectRedirectResult>::Promise p;
        if (answer) p.resolve(*answer);
        else held.append(p);
        return p.future();
    }
};

QByteArray connection(const char* tool, bool healthy, const char* status = nullptr) {
    return connectionJson(tool, healthy, status);
}
QByteArray snapshot(const QList<QByteArray>& connections) { return connectionsSnapshotJson(connections); }

struct ConnectionsFixture {
    ControlPlaneFixture f;
    std::shared_ptr<ScriptedRedirect> redirect = std::make_shared<ScriptedRedirect>();
    // Members are initialised in declaration order, so f and redirect must stay above the model,
    // which takes its transport, clock and redirect from them.
    ConnectionsModel model{ConnectorsClient(f.transport), ExtractionClient(f.transport), redirect, "orvelle",
                           "orvelle://connected", f.clock};
    QList<std::pair<QString, ConnectionsModel::Outcome::Kind>> outcomes;
    std::mutex mutex;
    QByteArray connectors = R"({"connectors":[{"tool":"Mail","slug":"gmail"},{"tool":"Chat","slug":"slack"}]})";
    QList<QByteArray> syncs;         // answers to POST sync, in order (last one repeats)
    QList<QByteArray> listings;      // answers to GET connections, in order (last one repeats)
    HttpReply startReply = HttpReply::json(200, R"({"connect_url":"https://auth.example/c","expires_at":"t","tool":"gmail","external_id":"e"})");

    ConnectionsFixture() {
        model.onOutcome = [this](const QString& tool, const ConnectionsModel::Outcome& o) { outcomes.append({tool, o.kind}); };
        f.server.setHandler([this](const HttpRequest& r) {
            std::lock_guard lock(mutex);
            if (r.path == "/api/v1/connections/connectors") return HttpReply::json(200, connectors);
            // With {A, B} the first request takes A and leaves B, and later requests read B
            // without removing it. An empty list answers with a snapshot that has no connections,
            // so a test that sets nothing starts with no tool connected.
            if (r.path == "/api/v1/connections/sync")
                return HttpReply::json(200, syncs.size() > 1 ? syncs.takeFirst() : syncs.value(0, snapshot({})));
            if (r.path == "/api/v1/connections")
                return HttpReply::json(200, listings.size() > 1 ? listings.takeFirst() : listings.value(0, snapshot({})));
            // The tool key sits in the middle of a start path, so only the ending is compared. The
            // fixed paths are matched above, before this looser test.
            if (r.path.endsWith("/start")) return startReply;
            if (r.method == "DELETE") return HttpReply::text(204, "");
            // Extraction requests have no branch here and end in this 404 unless a test enqueues a
            // reply for them.
            return HttpReply::json(404, "{}");
        });
    }
    // Compares the whole path and ignores the method. Counting "/api/v1/connections" therefore
    // leaves out the sync, connectors and start requests, and gives the number of plain listing
    // reads.
    int count(const QString& path) const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path == path;
        return n;
    }
};

using Kind = ConnectionsModel::Outcome::Kind;

}  // namespace

// Three cases sit side by side: gmail is listed and healthy, slack is listed but unhealthy, and
// notion is healthy but not among the two listed connectors. Notion still counts as a connected
// tool, while slack alone is enough to make allConnected() false. None of the three carries a
// status, so there is nothing to settle.
TEST(ConnectionsModel, LoadsConnectorsAndConnections) {
    ConnectionsFixture c;
    c.syncs = {snapshot({connection("gmail", true), connection("slack", false), connection("notion", true)})};
    await(c.model.load());
    EXPECT_EQ(c.model.loadState(), ConnectionsModel::LoadState::loaded());
    EXPECT_EQ(c.model.connectors().size(), 2);
    EXPECT_TRUE(c.model.isConnected("gmail"));
    EXPECT_FALSE(c.model.isConnected("slack"));
    EXPECT_FALSE(c.model.isConnected("never"));
    EXPECT_TRUE(c.model.hasAnyConnection());
    EXPECT_FALSE(c.model.allConnected());
    QStringList tools = c.model.connectedTools();
    // Sorted because the order of connectedTools() is not part of what is checked.
    tools.sort();
    EXPECT_EQ(tools, (QStringList{"gmail", "notion"}));
    EXPECT_EQ(c.model.rowState("gmail"), ConnectionsModel::RowState::idle());
    EXPECT_FALSE(c.model.isSettling());
}

// Loads once with success and then fails at each of the two requests in turn. The two failures
// differ in what they report: a failed connector list only changes the load state, while a failed
// sync also reports an outcome.
TEST(ConnectionsModel, AFailedLoadKeepsWhatWasShown) {
    ConnectionsFixture c;
    c.syncs = {snapshot({connection("gmail", true)})};
    await(c.model.load());
    // Used up by the next load, so the third load gets its connectors from the handler again and
    // reaches the sync.
    c.f.server.enqueue("GET", "/api/v1/connections/connectors", HttpReply::json(500, "{}"));
    await(c.model.load());
    EXPECT_EQ(c.model.loadState(), ConnectionsModel::LoadState::failed("The connection service had a problem. Try again in a moment."));
    EXPECT_EQ(c.model.connectors().size(), 2);
    EXPECT_TRUE(c.outcomes.isEmpty());

    c.f.server.enqueue("POST", "/api/v1/connections/sync", HttpReply::json(401, "{}"));
    await(c.model.load());
    EXPECT_EQ(c.model.loadState(), ConnectionsModel::LoadState::failed("Your session expired. Sign in again to create the context."));
    ASSERT_EQ(c.outcomes.size(), 1);
    // The sync concerns no single tool, so its outcome carries an empty tool name.
    EXPECT_EQ(c.outcomes[0], std::make_pair(QString(), Kind::syncFailed));
    EXPECT_TRUE(c.model.isConnected("gmail"));
}

// The load finds gmail syncing and starts the settle task. The first refresh after 5 s still says
// syncing, the second says synced, and the task ends there.
TEST(ConnectionsModel, SettlesWhileAConnectionIsStillBeingRead) {
    ConnectionsFixture c;
    ManualClock& clock = c.f.clock;
    c.syncs = {snapshot({connection("gmail", true, "syncing")})};
    c.listings = {snapshot({connection("gmail", true, "syncing")}), snapshot({connection("gmail", true, "synced")})};
    await(c.model.load());
    EXPECT_TRUE(c.model.isSettling());
    for (int i = 1; i <= 2; ++i) {
        // settleRefreshes() must have reached i - 1 before the clock moves. Advancing earlier
        // could pass the moment before the model waits for it, and the refresh would then not
        // come.
        ASSERT_TRUE(waitUntil([&] { return c.model.settleRefreshes() == i - 1; }));  // the next wake-up is set
        clock.advance(5s);
        ASSERT_TRUE(waitUntil([&] { return c.count("/api/v1/connections") == i; }));
    }
    ASSERT_TRUE(waitUntil([&] { return !c.model.isSettling(); }));
    // One more interval, with real time for a stray request to arrive. The count must stay at 2.
    clock.advance(5s);
    spinFor(50ms);
    EXPECT_EQ(c.count("/api/v1/connections"), 2);
    EXPECT_EQ(c.model.connections().value("gmail").status->kind(), Connection::SyncStatus::Kind::synced);
}

// The only listing repeats and stays pending, so nothing but the limit can end the task. It must
// make exactly settleLimit refreshes, and the further 5 s at the end must add none.
TEST(ConnectionsModel, SettlingStopsAfterItsLimit) {
    ConnectionsFixture c;
    ManualClock& clock = c.f.clock;
    c.syncs = {snapshot({connection("gmail", true, "pending")})};
    c.listings = {snapshot({connection("gmail", true, "pending")})};
    await(c.model.load());
    for (int i = 1; i <= ConnectionsModel::settleLimit; ++i) {
        ASSERT_TRUE(waitUntil([&] { return c.model.settleRefreshes() == i - 1; })) << i;
        clock.advance(5s);
        ASSERT_TRUE(waitUntil([&] { return c.count("/api/v1/connections") == i; })) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return !c.model.isSettling(); }));
    clock.advance(5s);
    spinFor(20ms);
    EXPECT_EQ(c.count("/api/v1/connections"), ConnectionsModel::settleLimit);
}

// Follows one connect to its end: start request, redirect, then a sync that finds the tool
// healthy. Two outcomes are reported, in that order: connectStarted and connected.
TEST(ConnectionsModel, ConnectingATool) {
    ConnectionsFixture c;
    await(c.model.load());
    // Set after the load, which has already seen an empty snapshot. Gmail can therefore only
    // become connected through the sync made after the redirect returns.
    c.syncs = {snapshot({connection("gmail", true)})};
    await(c.model.connect("gmail", true));
    EXPECT_EQ(c.redirect->opened, QList<QUrl>{QUrl("https://auth.example/c")});
    EXPECT_EQ(c.model.rowState("gmail"), ConnectionsModel::RowState::idle());
    EXPECT_EQ(c.outcomes, (QList<std::pair<QString, Kind>>{{"gmail", Kind::connectStarted}, {"gmail", Kind::connected}}));
    // Requests 0 and 1 are the load's connector list and sync, so index 2 is the start request.
    const auto start = c.f.server.requests().at(2);
    EXPECT_EQ(start.path, "/api/v1/connections/gmail/start");
    // Compares the whole body, so an extra key would fail as well. No error_redirect_uri is sent,
    // as the client leaves out a redirect that is not given.
    EXPECT_EQ(start.json().object(), (QJsonObject{{"allow_progressive_scopes", false}, {"success_redirect_uri", "orvelle://connected"}}));
}

// The redirect finishes, but the sync lists the tool as unhealthy, which counts as a failure. No
// connector list was loaded here, and the sentence uses the key with a capital first letter,
// Google_calendar, where Connector::displayName() would say Calendar.
TEST(ConnectionsModel, AConnectionThatComesBackUnhealthyNamesTheToolKey) {
    ConnectionsFixture c;
    c.syncs = {snapshot({connection("google_calendar", false)})};
    await(c.model.connect("google_calendar", true));
    EXPECT_EQ(c.model.rowState("google_calendar"),
              ConnectionsModel::RowState::failed("Google_calendar was not connected. Try again."));
    EXPECT_EQ(c.outcomes.last().second, Kind::failed);
}

// Takes one row through its ways to end without a finished redirect. Each connect starts from the
// state the last one left, so this also shows that a failed row can be tried again.
TEST(ConnectionsModel, ConnectFailuresAndCancellation) {
    ConnectionsFixture c;
    c.startReply = HttpReply::json(409, R"({"detail":"That is already in progress."})");
    await(c.model.connect("gmail", true));
    EXPECT_EQ(c.model.rowState("gmail"), ConnectionsModel::RowState::failed("That is already in progress."));
    EXPECT_EQ(c.outcomes.last().second, Kind::failed);
    // A blank detail is no detail: the row shows the status's own sentence, not the generic one.
    c.startReply = HttpReply::json(400, R"({"detail":" \n "})");
    await(c.model.connect("gmail", true));
    EXPECT_EQ(c.model.rowState("gmail"), ConnectionsModel::RowState::failed("That tool is not supported."));

    c.startReply = HttpReply::json(200, R"({"connect_url":"https://auth.example/c","expires_at":"t","tool":"gmail","external_id":"e"})");
    c.redirect->answer = ConnectRedirectResult(std::unexpected(ConnectRedirectError::cancelled));
    await(c.model.connect("gmail", true));
    // Cancelling is not an error: the row goes back to idle and shows no sentence, though the
    // outcome is still reported.
    EXPECT_EQ(c.model.rowState("gmail"), ConnectionsModel::RowState::idle());
    EXPECT_EQ(c.outcomes.last().second, Kind::cancelled);
    // Neither a refused start nor a cancelled redirect leads to a sync.
    EXPECT_EQ(c.count("/api/v1/connections/sync"), 0);

    // The page did not show, but the service says the tool is connected anyway.
    c.redirect->answer = ConnectRedirectResult(std::unexpected(ConnectRedirectError::couldNotPresent));
    // After couldNotPresent the model reads the plain listing. The sync list is left empty in this
    // test, so this reply is the one that makes gmail connected.
    c.listings = {snapshot({connection("gmail", true)})};
    await(c.model.connect("gmail", true));
    EXPECT_EQ(c.outcomes.last().second, Kind::connected);
    // With nothing listed, the same redirect error now ends as a failed row.
    c.listings = {snapshot({})};
    await(c.model.connect("gmail", true));
    EXPECT_EQ(c.model.rowState("gmail"), ConnectionsModel::RowState::failed("The connection did not complete. Try again."));
}

TEST(ConnectionsModel, ASecondRequestForAWorkingToolIsIgnored) {
    ConnectionsFixture c;
    // Leaves the first connect hanging in the redirect, which keeps the row working.
    c.redirect->answer.reset();
    auto first = c.model.connect("gmail", true);
    ASSERT_TRUE(waitUntil([&] { return c.redirect->held.size() == 1; }));
    // Read only once the redirect is open, when the start request has already been counted. Read
    // earlier, that request could be mistaken for one made by the second call.
    const int requests = c.f.server.requestCount();
    // Asks for the opposite change, a disconnect, and must still send nothing, because the row is
    // busy. The call completes at once instead of queueing behind the first.
    await(c.model.connect("gmail", false));
    EXPECT_EQ(c.f.server.requestCount(), requests);
    EXPECT_TRUE(c.model.isAnyRowWorking());
    c.redirect->held[0].resolve(std::unexpected(ConnectRedirectError::cancelled));
    await(first);
    EXPECT_FALSE(c.model.isAnyRowWorking());
}

// Passing false to connect() disconnects. The scripted sync would still list gmail and the
// scripted listing would be empty, so gmail gone with slack kept shows that the model drops just
// that one entry itself.
TEST(ConnectionsModel, Disconnecting) {
    ConnectionsFixture c;
    c.syncs = {snapshot({connection("gmail", true), connection("slack", true)})};
    await(c.model.load());
    await(c.model.connect("gmail", false));
    EXPECT_FALSE(c.model.connections().contains("gmail"));
    EXPECT_TRUE(c.model.connections().contains("slack"));
    EXPECT_EQ(c.model.connectors().size(), 2);
    EXPECT_EQ(c.outcomes.last(), std::make_pair(QString("gmail"), Kind::disconnected));

    c.f.server.enqueue("DELETE", "/api/v1/connections/slack", HttpReply::json(500, "{}"));
    // A failed disconnect shows its sentence in the row but reports no outcome, so the number of
    // outcomes must not grow.
    const int reported = c.outcomes.size();
    await(c.model.connect("slack", false));
    EXPECT_EQ(c.model.rowState("slack"),
              ConnectionsModel::RowState::failed("The connection service had a problem. Try again in a moment."));
    EXPECT_EQ(c.outcomes.size(), reported);
}

// Walks through the extraction states: skipped, started, already running and failed. A connected
// tool counts only if it is also a listed connector, so notion alone sends no request.
TEST(ConnectionsModel, StartingAnExtraction) {
    ConnectionsFixture c;
    c.syncs = {snapshot({connection("notion", true)})};  // connected, but not a listed connector
    await(c.model.load());
    EXPECT_EQ(await(c.model.startExtraction()), ConnectionsModel::ExtractionState::skipped());
    EXPECT_EQ(c.count("/api/v1/extraction/run"), 0);

    c.syncs = {snapshot({connection("gmail", true)})};
    await(c.model.load());
    c.f.server.enqueue("POST", "/api/v1/extraction/run", HttpReply::json(200, R"({"job_id":"j9","status":"queued"})"));
    EXPECT_EQ(await(c.model.startExtraction()), ConnectionsModel::ExtractionState::started("j9"));
    // The 409 becomes its own state and the detail text "Busy." is not carried into it.
    c.f.server.enqueue("POST", "/api/v1/extraction/run", HttpReply::json(409, R"({"detail":"Busy."})"));
    EXPECT_EQ(await(c.model.startExtraction()), ConnectionsModel::ExtractionState::alreadyRunning());
    // Without job_id, ExtractionJob::fromJson gives nothing, so a 200 still ends as a failure.
    c.f.server.enqueue("POST", "/api/v1/extraction/run", HttpReply::json(200, R"({"status":"queued"})"));
    EXPECT_EQ(await(c.model.startExtraction()),
              ConnectionsModel::ExtractionState::failed("The connection service sent something unexpected. Try again in a moment."));
    // The result is also kept in the model, not just returned to the caller.
    EXPECT_EQ(c.model.extraction().kind, ConnectionsModel::ExtractionState::Kind::failed);
}

// Resets while a sync is on its way. The late answer lists gmail, so if it were applied after the
// reset, the model would fill up again with the old account's connection.
TEST(ConnectionsModel, ResetEmptiesTheModelAndIgnoresAnswersForThePreviousAccount) {
    ConnectionsFixture c;
    c.syncs = {snapshot({connection("gmail", true)})};
    await(c.model.load());
    // Built in a lambda that is called on the spot, because the delay has to be set on the reply
    // before it is enqueued.
    c.f.server.enqueue("POST", "/api/v1/connections/sync", [] {
        HttpReply r = HttpReply::json(200, R"({"external_id":"e","connections":[{"tool":"gmail","account_id":"a","authorized_scopes":[],"healthy":true}]})");
        r.delay = 200ms;
        return r;
    }());
    auto pending = c.model.load();
    // The first load made sync request 1. Waiting for number 2 makes sure the request has left
    // before the reset, while its answer is held back for 200 ms.
    ASSERT_TRUE(waitUntil([&] { return c.count("/api/v1/connections/sync") == 2; }));
    c.model.reset();
    // The overtaken load still completes, so a caller waiting on it is not left hanging.
    await(pending);
    EXPECT_TRUE(c.model.connectors().isEmpty());
    EXPECT_TRUE(c.model.connections().isEmpty());
    EXPECT_TRUE(c.model.connectedTools().isEmpty());
    EXPECT_EQ(c.model.loadState(), ConnectionsModel::LoadState::idle());
}

// Feeds near misses to one open wait and then the real return. A refused address must leave the
// wait in place, or the last delivery would find nobody waiting.
TEST(DefaultBrowserConnectRedirect, WaitsForTheReturnOfItsSchemeAndHost) {
    ManualClock clock;
    BrowserReturn inbox(clock);
    QList<QUrl> shown;
    DefaultBrowserConnectRedirect redirect("connected", [&shown](const QUrl& u) {
        shown.append(u);
        return Async<bool>::ready(true);
    }, &inbox);
    auto pending = redirect.open(QUrl("https://auth.example/c"), "orvelle");
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QList<QUrl>{QUrl("https://auth.example/c")});
    EXPECT_FALSE(inbox.deliver(QString("orvelle://signin?code=1")));
    EXPECT_FALSE(inbox.deliver(QString("other://connected")));
    // Without the two slashes, "connected" is a path and the address has no host.
    EXPECT_FALSE(inbox.deliver(QString("orvelle:connected")));
    // QUrl lower-cases a host when it parses, so the address is handed over as text to keep
    // Connected apart from connected.
    EXPECT_FALSE(inbox.deliver(QString("orvelle://Connected")));  // the host as written, letter case included
    // Path and query are not looked at. Even error=x ends the wait with a value.
    EXPECT_TRUE(inbox.deliver(QString("orvelle://connected/any/path?error=x")));
    EXPECT_TRUE(await(pending).has_value());
}

// Covers the three endings without a return address: replaced by a newer open, timed out after 600
// s, and page not shown.
TEST(DefaultBrowserConnectRedirect, EndsAsCancelledOnTimeoutOrReplacementAndAtOnceWhenNothingShows) {
    ManualClock clock;
    BrowserReturn inbox(clock);
    // Captured by reference, so the assignment further down changes what later opens see.
    bool show = true;
    DefaultBrowserConnectRedirect redirect("connected", [&show](const QUrl&) { return Async<bool>::ready(show); }, &inbox);

    auto first = redirect.open(QUrl("https://a.example"), "orvelle");
    auto second = redirect.open(QUrl("https://b.example"), "orvelle");
    EXPECT_EQ(await(first).error(), ConnectRedirectError::cancelled);
    // The first wait has ended by now, and its ending must not take away the second one, which
    // uses the same name.
    EXPECT_TRUE(inbox.isWaiting("connect"));
    clock.advance(600s);
    EXPECT_EQ(await(second).error(), ConnectRedirectError::cancelled);

    show = false;
    auto refused = redirect.open(QUrl("https://c.example"), "orvelle");
    EXPECT_EQ(await(refused).error(), ConnectRedirectError::couldNotPresent);
    // Gives the inbox time to drop the wait of the refused open. A return that arrives afterwards
    // must find no taker.
    spinFor(20ms);
    EXPECT_FALSE(inbox.isWaiting("connect"));
    EXPECT_FALSE(inbox.deliver(QString("orvelle://connected")));
}

// The first load starts a settle task and the second finds gmail synced, so the old task must end
// without a successor. Advancing 10 s covers two intervals, and no listing request may appear.
TEST(ConnectionsModel, ANewLoadReplacesTheSettleTaskOnlyWhenStillNeeded) {
    ConnectionsFixture c;
    ManualClock& clock = c.f.clock;
    c.syncs = {snapshot({connection("gmail", true, "syncing")}), snapshot({connection("gmail", true, "synced")})};
    await(c.model.load());
    EXPECT_TRUE(c.model.isSettling());
    await(c.model.load());
    EXPECT_FALSE(c.model.isSettling());
    clock.advance(10s);
    spinFor(20ms);
    EXPECT_EQ(c.count("/api/v1/connections"), 0);
}

// Uses the real redirect instead of the scripted one, because the replacing is done by the inbox
// both connects share.
TEST(ConnectionsModel, ConnectingASecondToolReplacesTheFirstWait) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest& r) {
        if (r.path.endsWith("/start"))
            return HttpReply::json(200, R"({"connect_url":"https://auth.example/c","expires_at":"t","tool":"x","external_id":"e"})");
        return HttpReply::json(200, snapshot({connection("slack", true)}));
    });
    BrowserReturn inbox(f.clock);
    auto redirect = std::make_shared<DefaultBrowserConnectRedirect>(
        "connected", [](const QUrl&) { return Async<bool>::ready(true); }, &inbox);
    ConnectionsModel model(ConnectorsClient(f.transport), ExtractionClient(f.transport), redirect, "orvelle",
                           "orvelle://connected", f.clock);
    QList<std::pair<QString, Kind>> outcomes;
    model.onOutcome = [&outcomes](const QString& tool, const ConnectionsModel::Outcome& o) { outcomes.append({tool, o.kind}); };
    auto first = model.connect("gmail", true);
    // Gmail must already be waiting before slack starts, or there would be no wait to replace.
    ASSERT_TRUE(waitUntil([&] { return inbox.isWaiting("connect"); }));
    auto second = model.connect("slack", true);
    await(first);
    EXPECT_EQ(model.rowState("gmail"), ConnectionsModel::RowState::idle());
    EXPECT_TRUE(outcomes.contains(std::make_pair(QString("gmail"), Kind::cancelled)));
    // Looked at again after gmail has ended, so the wait seen here is slack's and the single
    // delivery below goes to it.
    ASSERT_TRUE(waitUntil([&] { return inbox.isWaiting("connect"); }));
    EXPECT_TRUE(inbox.deliver(QString("orvelle://connected")));
    await(second);
    EXPECT_EQ(outcomes.last(), std::make_pair(QString("slack"), Kind::connected));
}

// The connect address comes from the control plane: only a web page is handed to the desktop. Any other
// address opens nothing and the row fails with the connector's sentence.
TEST(ConnectionsModel, OpensOnlyWebPagesFromTheControlPlane) {
    // Sends the four schemes to a recorder for the length of the test. The handlers are
    // process-wide, so the destructor removes them before the recorder they point to is gone.
    struct Desktop {
        const QStringList schemes{"https", "http", "file", "smb"};
        UrlRecorder opened;  // the desktop's handlers, so nothing is launched
        Desktop() {
            for (const QString& s : schemes) QDesktopServices::setUrlHandler(s, &opened, "open");
        }
        ~Desktop() {
            for (const QString& s : schemes) QDesktopServices::unsetUrlHandler(s);
        }
    } desktop;
    ControlPlaneFixture f;
    QByteArray connectUrl;
    std::mutex mutex;
    f.server.setHandler([&](const HttpRequest& r) {
        std::lock_guard lock(mutex);
        if (r.path.endsWith("/start"))
            return HttpReply::json(200, R"({"connect_url":")" + connectUrl + R"(","expires_at":"t","tool":"gmail","external_id":"e"})");
        // Sync lists gmail as connected while the plain listing is empty. If a refused address
        // were taken for a finished redirect, the sync would turn the row into a connected one and
        // the test would notice.
        if (r.path == "/api/v1/connections/sync") return HttpReply::json(200, snapshot({connection("gmail", true)}));
        return HttpReply::json(200, snapshot({}));
    });
    BrowserReturn inbox(f.clock);
    auto redirect = std::make_shared<DefaultBrowserConnectRedirect>(
        "connected", &DefaultBrowserConnectRedirect::openInDefaultBrowser, &inbox);
    ConnectionsModel model(ConnectorsClient(f.transport), ExtractionClient(f.transport), redirect, "orvelle",
                           "orvelle://connected", f.clock);
    auto connect = [&](const char* url) {
        {
            // Held only for the assignment. The handler takes the same mutex, so keeping it
            // through the wait below would block the start request.
            std::lock_guard lock(mutex);
            connectUrl = url;
        }
        // Shared with the callback because the lambda can return first: for the https address it
        // returns as soon as the inbox waits, while the connect goes on.
        auto finished = std::make_shared<bool>(false);
        model.connect("gmail", true).then([finished](Done) { *finished = true; });
        return waitUntil([&] { return *finished || inbox.isWaiting("connect"); }, 5s);
    };
    // Plain http is refused together with file and smb, so of the four recorded schemes only https
    // gets through.
    for (const char* url : {"file:///etc/passwd", "smb://server/share", "http://auth.example/c"}) {
        ASSERT_TRUE(connect(url)) << url;
        EXPECT_FALSE(inbox.isWaiting("connect")) << url;
        EXPECT_EQ(model.rowState("gmail"), ConnectionsModel::RowState::failed("The connection did not complete. Try again."))
            << url;
    }
    // The text after << is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(desktop.opened.urls.isEmpty()) << desktop.opened.urls.first().toString().toStdString();

    ASSERT_TRUE(connect("https://auth.example/c?x=1"));
    ASSERT_TRUE(inbox.isWaiting("connect"));
    EXPECT_EQ(desktop.opened.urls, QList<QUrl>{QUrl("https://auth.example/c?x=1")});
    EXPECT_TRUE(inbox.deliver(QString("orvelle://connected")));
    EXPECT_TRUE(waitUntil([&] { return model.isConnected("gmail"); }));
}

// A settle task replaced while its refresh is still out (the next one is often made at the same
// address) never takes the late answer of that refresh as its own.
TEST(ConnectionsModel, AReplacedSettleTaskIgnoresItsPredecessorsRefresh) {
    ConnectionsFixture c;
    ManualClock& clock = c.f.clock;
    c.syncs = {snapshot({connection("gmail", true, "syncing")})};
    c.listings = {snapshot({connection("gmail", true, "syncing")})};
    await(c.model.load());
    ASSERT_TRUE(c.model.isSettling());
    // Used once, for the first refresh only. The later one is answered by the handler.
    c.f.server.enqueue("GET", "/api/v1/connections", HttpReply::never());
    clock.advance(5s);
    ASSERT_TRUE(c.f.server.waitForRequests(3));  // connectors, sync, and the refresh that never ends
    await(c.model.load());
    ASSERT_TRUE(c.model.isSettling());
    spinFor(20ms);
    EXPECT_EQ(c.model.settleRefreshes(), 0) << "the new task has not refreshed yet";
    clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return c.model.settleRefreshes() == 1; }));
    // One request that never ended and one from the new task.
    EXPECT_EQ(c.count("/api/v1/connections"), 2);
}
