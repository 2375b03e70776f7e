/*
 * Builds a home screen model over a local control plane, a sealed history and a settable
 * dictionary. HomeService answers requests from byte arrays that a test can replace, and the
 * connections, statistics and preferences models talk to it through its transport. The fixture's
 * members are declared in the order they depend on each other, with the home model last because it
 * is built from the others. After that, showAndSettle makes the model appear and waits for the
 * first data.
 */
#pragma once

#include "core/UserDefaults.h"
#include "screens/HomeDictionarySource.h"
#include "screens/HomeScreenModel.h"
#include "screens/testsupport/HistoryScreenFixture.h"
#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "services/StatsSnapshot.h"
#include "services/testsupport/ServiceTestSupport.h"

namespace orvelle::screens::testsupport {

using namespace orvelle::testing;
using namespace std::chrono_literals;

// A browser step that always comes back at once.
struct InstantRedirect final : services::ConnectRedirecting {
    // Ignores both arguments and answers Done, so no browser is opened.
    Async<services::ConnectRedirectResult> open(const QUrl&, const QString&) override { return Async<services::ConnectRedirectResult>::ready(services::Done{}); }
};

inline QByteArray connection(const char* tool, bool healthy, const char* status = nullptr) {
    return connectionJson(tool, healthy, status);
}
inline QByteArray snapshot(const QList<QByteArray>& connections) { return connectionsSnapshotJson(connections); }

// The control plane the home screen talks to: connectors and connections, statistics, persona and
// preferences, all on one loopback server.
struct HomeService {
    ControlPlaneFixture f;
    // Held by the handler and by set, so a reply is never built from a half-replaced body.
    std::mutex mutex;
    QByteArray connectors = R"({"connectors":[{"tool":"Mail","slug":"gmail"},{"tool":"Chat","slug":"slack"}]})";
    QByteArray connections = snapshot({});
    int startStatus = 200;
    int deleteStatus = 204;
    QByteArray stats = R"({"words":12345,"time_saved_ms":5400000})";
    // One preset origin is in capitals and one tone is learned, so a reader that compares case
    // exactly would take only Formal for a preset.
    QByteArray persona = R"({"user_id":"u","tones":[{"name":"Formal","origin":"preset"},{"name":"Mine","origin":"learned"},
                          {"name":"Casual","origin":"PRESET"}]})";
    QByteArray preferences = R"({"user_id":"u","config":{"tone":{"name":"formal","origin":"preset"}}})";
    HomeService() {
        f.server.setHandler([this](const HttpRequest& r) {
            std::lock_guard lock(mutex);
            // The order of the checks matters. A GET that matches none of the paths gets the
            // preferences, and a request with any method but GET or DELETE that gets that far
            // counts as a preferences write.
            if (r.path == "/api/v1/connections/connectors") return HttpReply::json(200, connectors);
            if (r.path == "/api/v1/connections/sync" || r.path == "/api/v1/connections") return HttpReply::json(200, connections);
            if (r.path.endsWith("/start"))
                return HttpReply::json(startStatus, startStatus == 200 ? R"({"connect_url":"https://auth.example/c","expires_at":"t","tool":"gmail","external_id":"e"})"
                                                                      : R"({"detail":"No."})");
            // A 204 carries no body, so it is sent as empty text; other statuses come with an
            // empty JSON object.
            if (r.method == "DELETE") return deleteStatus == 204 ? HttpReply::text(204, "") : HttpReply::json(deleteStatus, "{}");
            if (r.path.startsWith("/api/v1/stats")) return HttpReply::json(200, stats);
            if (r.path == "/api/v1/persona/me") return HttpReply::json(200, persona);
            if (r.method == "GET") return HttpReply::json(200, preferences);
            // Drops the body's opening brace and puts the user id in front: {"config":{}} becomes
            // {"user_id":"u","config":{}}. This needs an object with at least one member, or a
            // stray comma is left. The result is kept, so later reads return what was written.
            preferences = R"({"user_id":"u",)" + r.body.mid(1);
            return HttpReply::json(200, preferences);
        });
    }
    // The field is named by a member pointer, as in set(&HomeService::stats, "{}"), so one locked
    // setter serves all the reply bodies.
    void set(QByteArray HomeService::*field, QByteArray value) {
        std::lock_guard lock(mutex);
        this->*field = std::move(value);
    }
    int count(const QString& prefix) const {
        int n = 0;
        // Counts by prefix whatever the method, so /api/v1/connections also takes in the
        // connectors and sync paths.
        for (const auto& r : f.server.requests()) n += r.path.startsWith(prefix);
        return n;
    }
};

// A dictionary as the home card reads it, set by the test.
struct FakeDictionary final : HomeDictionarySource {
    Phase state = Phase::loading;
    QString message;
    QStringList words;
    std::optional<QStringList> home;
    Phase phase() const override { return state; }
    QString failureMessage() const override { return message; }
    QStringList loadedWords() const override { return words; }
    std::optional<QStringList> homeWords() const override { return home; }
    // All three values are in place before the signal, so a listener never sees a new phase with
    // old words. Arguments left out clear the old values; home is not touched and is set directly.
    void set(Phase p, QStringList w = {}, QString m = {}) {
        state = p;
        words = std::move(w);
        message = std::move(m);
        emit changed();
    }
};

// The base class is built before these members, so environment() and center are ready when home is
// constructed.
struct HomeScreenFixture : HistoryScreenFixture {
    HomeService service;
    services::ConnectionsModel connections{services::ConnectorsClient(service.f.transport), services::ExtractionClient(service.f.transport),
                                 std::make_shared<InstantRedirect>(), "orvelle", "orvelle://connected",
                                 service.f.clock};
    InMemoryUserDefaults defaults;
    services::StatsModel stats{service.f.transport, QTimeZone("UTC"), std::make_shared<services::DefaultsStatsSnapshot>(defaults)};
    services::PreferencesModel settings{service.f.transport};
    // Filled by the callback given to home, in the order the events arrive.
    QList<std::pair<QString, std::optional<QString>>> toneEvents;
    FakeDictionary dictionary;
    HomeScreenModel home{clock, environment(), {connections, settings, stats, dictionary}, &center,
                            [this](const QString& n, const std::optional<QString>& p) { toneEvents.append({n, p}); }};

    // Waits for connections and statistics, not for preferences or history. A timeout ends only
    // this helper, so the calling test goes on unless it checks for a fatal failure.
    void showAndSettle() {
        home.appear();
        ASSERT_TRUE(waitUntil([&] { return connections.loadState().kind == services::ConnectionsModel::LoadState::Kind::loaded; }));
        ASSERT_TRUE(waitUntil([&] { return stats.stats().has_value(); }));
    }
};


}  // namespace orvelle::screens::testsupport
