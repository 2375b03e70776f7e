#include "app/AppModel.h"
#include "app/testsupport/ModelParts.h"
#include "core/Endpoints.h"
#include "dictionary/DictionaryService.h"
#include "services/LifecycleFactsClient.h"
#include "settingsmodels/BackendSheetModel.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;

namespace {

// A signed-in model whose control plane is the first loopback service, with a second one standing by for
// the backend switch. Both answer 404 to everything: only where the requests land matters here.
struct ControlPlaneSwitch : ::testing::Test, ModelParts {
    LoopbackHttpServer first, second;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<dictionary::DictionaryService> dictionary;

    ControlPlaneSwitch() {
        Endpoints::Runtime::clearOverrides();
        defaults.setString(Endpoints::controlPlaneOverrideKey, first.baseUrl());
        model = std::make_unique<AppModel>(dependencies());
        signIn(*model);
        dictionary = model->makeDictionary();
    }
    ~ControlPlaneSwitch() override {
        dictionary.reset();
        model.reset();
        Endpoints::Runtime::clearOverrides();
    }

    // One request of each kind the model's clients make, and the path it goes to.
    struct Kind {
        const char* name;
        QString path;
        std::function<void()> send;
    };
    std::vector<Kind> kinds() {
        return {
            {"dictionary", "/api/v1/dictionary", [this] { dictionary->list(std::nullopt, std::nullopt, "word", true); }},
            {"stats", "/api/v1/stats", [this] { model->stats().load(); }},
            {"preferences", "/api/v1/preferences", [this] { model->settings().reload(); }},
            {"tones", "/api/v1/persona/me", [this] { model->settings().reload(); }},
            {"connections", "/api/v1/connections/connectors", [this] { model->connections().load(); }},
            {"update poll", "/app/latest", [this] { model->updateWatcher()->check().run(); }},
            {"install report", "/app/installs", [this] { model->attribution().reportInstall({"t-1"}, "p", 700); }},
            {"attribution claim", "/api/v1/attribution/claim", [this] { model->attribution().claim({"t-1"}, "p"); }},
            {"lifecycle fact",
             "/api/v1/lifecycle/facts",
             [this] { telemetry.lifecycle.client()->send(services::LifecycleFactsClient::Fact::setupStarted()); }},
        };
    }

    static int requestsTo(const LoopbackHttpServer& server, const QString& path) {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path ? 1 : 0;
        return n;
    }
    // Sends one request of `kind` and says which service it reached ("first", "second", or "none").
    std::string landing(const Kind& kind) {
        const int before1 = requestsTo(first, kind.path), before2 = requestsTo(second, kind.path);
        kind.send();
        settleAnsweringTokens(repo, [&] {
            return requestsTo(first, kind.path) > before1 || requestsTo(second, kind.path) > before2;
        });
        const bool toFirst = requestsTo(first, kind.path) > before1, toSecond = requestsTo(second, kind.path) > before2;
        if (toFirst && toSecond) return "both";
        return toFirst ? "first" : toSecond ? "second" : "none";
    }
};

}  // namespace

TEST_F(ControlPlaneSwitch, ApplyMovesTheNextRequestOfEveryClientToTheNewAddress) {
    for (const auto& kind : kinds()) EXPECT_EQ(landing(kind), "first") << kind.name;

    // The backend sheet, as the sign-in page opens it: it shows the address in use, and Apply switches.
    settingsmodels::BackendSheetModel sheet(defaults, [] {});
    EXPECT_EQ(sheet.controlPlane(), first.baseUrl());
    sheet.setControlPlane(second.baseUrl());
    sheet.apply();
    ASSERT_FALSE(sheet.refusal().has_value()) << sheet.refusal()->toStdString();

    EXPECT_EQ(model->controlPlaneBase().toString(), second.baseUrl());
    for (const auto& kind : kinds()) EXPECT_EQ(landing(kind), "second") << kind.name;
}
