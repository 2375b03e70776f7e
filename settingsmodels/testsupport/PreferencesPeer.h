/*
 * Gives tests a preferences model that talks over real HTTP to a small server in the same process.
 * The peer owns the server, network session, clock, tokens and the one stored configuration, and
 * its handler serves that configuration to the model. A test usually seeds the configuration,
 * takes a loaded model, changes it, then inspects the stored document or the recorded PUT
 * requests.
 */
#pragma once

#include "core/TokenProviding.h"
#include "services/ControlPlaneTransport.h"
#include "services/PreferencesModel.h"
#include "testing/EventLoop.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ManualClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>
#include <mutex>
#include <type_traits>

namespace orvelle::testing {

// A token source that always gives the same token.
class SteadyTokens final : public TokenProviding {
public:
    Async<TokenResult> token() override { return Async<TokenResult>::ready(QStringLiteral("token-1")); }
    // Refreshing fails with noToken, so code that rejects the steady token and asks for another
    // gets no replacement.
    Async<TokenResult> refresh(const QString&) override {
        return Async<TokenResult>::ready(std::unexpected(TokenError(IdentityTokenFailure::noToken)));
    }
};

// A preferences model on a transport to `base`, whichever way the model takes its transport.
template <typename Model = services::PreferencesModel, typename Transport = services::ControlPlaneTransport>
std::unique_ptr<Model> makePreferencesModel(const QUrl& base, QNetworkAccessManager* session,
                                            std::shared_ptr<TokenProviding> tokens, Clock& clock) {
    // Chosen at compile time, and the branches not taken are discarded, so only the constructor
    // that exists has to compile. The model's own constructor is tried first, then a transport
    // with a clock, then one without.
    if constexpr (std::is_constructible_v<Model, std::shared_ptr<TokenProviding>, const std::optional<QUrl>&,
                                          QNetworkAccessManager*>)
        return std::make_unique<Model>(tokens, std::optional<QUrl>(base), session);
    else if constexpr (std::is_constructible_v<Transport, QUrl, QNetworkAccessManager*, std::shared_ptr<TokenProviding>,
                                               Clock&>)
        return std::make_unique<Model>(Transport(base, session, tokens, clock));
    else
        return std::make_unique<Model>(Transport(base, session, tokens));
}

// A loopback control plane that keeps one preferences document: GET answers it, PUT replaces its
// configuration and echoes it, as the service does.
struct PreferencesPeer {
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    ManualClock clock;
    std::shared_ptr<SteadyTokens> tokens = std::make_shared<SteadyTokens>();
    // Guards config, which both the request handler and stored() use; mutable so that the const
    // reader can lock it.
    mutable std::mutex mutex;
    QJsonObject config;

    explicit PreferencesPeer(QJsonObject initial = {}) : config(std::move(initial)) {
        server.setHandler([this](const HttpRequest& r) {
            std::lock_guard lock(mutex);
            // Answered before the method is looked at, so a persona request never touches the
            // stored configuration.
            if (r.path == "/api/v1/persona/me") return HttpReply::json(200, R"({"user_id":"u","tones":[]})");
            // Replaces the whole configuration, with no merging: keys left out of the PUT are
            // gone, and a body without "config" stores an empty object. The reply is built
            // afterwards, so it shows the new state.
            if (r.method == "PUT") config = r.json().object().value("config").toObject();
            return HttpReply::json(200, QJsonDocument(QJsonObject{{"user_id", "u"}, {"config", config}}).toJson());
        });
    }

    // Waits for at least two requests and a confirmed user ID, so requests made by loading are not
    // mistaken for the test's own. The model is given the address of this peer's session, so the
    // peer must outlive it.
    std::unique_ptr<services::PreferencesModel> loadedModel() {
        auto model = makePreferencesModel(QUrl(server.baseUrl()), &session, tokens, clock);
        model->load();
        waitUntil([&] { return server.requestCount() >= 2 && !model->confirmed().userID.isEmpty(); });
        return model;
    }
    QJsonObject stored() const {
        std::lock_guard lock(mutex);
        return config;
    }
    QList<HttpRequest> saves() const {
        QList<HttpRequest> out;
        for (const auto& r : server.requests())
            if (r.method == "PUT") out.append(r);
        return out;
    }
};

}  // namespace orvelle::testing
