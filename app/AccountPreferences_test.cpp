#include "app/AppModel.h"
#include "app/DashboardView.h"
#include "app/testsupport/ModelParts.h"
#include "core/Endpoints.h"
#include "services/testsupport/PreferencesDocumentPeer.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "settingsmodels/Translation.h"
#include "testing/EventLoop.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// What an account holds: a tone marked default, a language block this machine can only partly show
// (a regional code, a style it does not know), and an entry of a later version of the program.
const QByteArray kStored = R"({"tone":{"name":"Casual","origin":"preset","default":true},"languages":["en-US"],)"
                           R"("language_styles":{"en-US":"neutral"},"translate_targets":["en"],"translate_to":"en",)"
                           R"("translate_on":false,"language":"en-US","polish":true,"x-later":{"a":[1,"b",null]}})";

// A signed-in application model and its dashboard, whose control plane is a loopback service that keeps
// the account's preferences and checks every save it is sent.
struct AccountPreferences : ::testing::Test, ModelParts {
    ControlPlaneFixture cp;
    PreferencesDocumentPeer peer{cp.server, kStored};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DashboardView> dashboard;

    AccountPreferences() {
        defaults.setString(Endpoints::controlPlaneOverrideKey, cp.server.baseUrl());
        model = std::make_unique<AppModel>(dependencies());
    }
    ~AccountPreferences() override {
        dashboard.reset();
        model.reset();
    }

    // Signs in and opens the dashboard, as the first minutes of a session go.
    void signInAndOpen() {
        signIn(*model);
        model->setSessionActive(true);
        dashboard = std::make_unique<DashboardView>(*model, std::make_unique<DashboardModels>(*model));
        dashboard->setAttribute(Qt::WA_DontShowOnScreen);
        dashboard->show();
    }
    bool settle(const std::function<bool()>& condition) { return settleAnsweringTokens(repo, condition); }
    // The injected clock moves on by `d`, with the event loop turning before and after.
    void idleFor(std::chrono::milliseconds d) {
        settleAnsweringTokens(repo, [] { return false; }, 250ms);
        clock.advance(d);
        settleAnsweringTokens(repo, [] { return false; }, 250ms);
    }
    static QByteArray storedWith(const char* key, const QJsonValue& value) {
        QJsonObject o = QJsonDocument::fromJson(kStored).object();
        o.insert(QString::fromLatin1(key), value);
        return PreferencesDocumentPeer::canonical(QJsonDocument(o).toJson());
    }
};

}  // namespace

TEST_F(AccountPreferences, SigningInAndOpeningTheDashboardLeavesTheStoredDocumentAsItWas) {
    // The tones answer before the document, as a busy service does.
    peer.delayDocument(200ms);
    signInAndOpen();
    ASSERT_TRUE(settle([&] { return model->settings().hasTones() && model->languageSync().preferences(); }));
    for (int minute = 0; minute < 2; ++minute) idleFor(60s);

    EXPECT_TRUE(peer.saves().isEmpty()) << peer.saves().value(0).constData();
    EXPECT_EQ(peer.storedConfig(), PreferencesDocumentPeer::canonical(kStored));
    EXPECT_TRUE(peer.violations().isEmpty()) << peer.violations().join(", ").toStdString();
    // The service's block was taken in here.
    EXPECT_EQ(model->translation().target(), "en");
    EXPECT_FALSE(model->translation().isOn());
    EXPECT_EQ(model->settings().toneLabel(), "Casual");
}

TEST_F(AccountPreferences, AChangeTheUserMakesRewritesOnlyItsEntry) {
    signInAndOpen();
    ASSERT_TRUE(settle([&] { return model->languageSync().preferences() != nullptr; }));
    model->translation().setOn(true);
    ASSERT_TRUE(settle([&] { return !peer.saves().isEmpty() && !model->settings().hasPendingSave(); }));
    EXPECT_EQ(peer.storedConfig(), storedWith("translate_on", true));
    EXPECT_TRUE(peer.violations().isEmpty()) << peer.violations().join(", ").toStdString();
}
