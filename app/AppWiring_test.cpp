// The real composition root, built in this process on the test session's X server, D-Bus, Secret
// Service, sound server and accessibility bus, with loopback peers: each behaviour reaches its target.
#include "app/DashboardView.h"
#include "app/MainWindow.h"
#include "app/OrvelleApplication.h"
#include "app/testsupport/NetworkManagerPeer.h"
#include "app/testsupport/ProgramHome.h"
#include "dictation/Dictation.h"
#include "identity/KeychainTokenStore.h"
#include "identity/AuthPage.h"
#include "core/Clock.h"
#include "identity/UrlSchemeChannel.h"
#include "input/testsupport/DesktopSession.h"
#include "platform/InstallTree.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "settings/BackendSheet.h"
#include "storage/HistoryServices.h"
#include "storage/HistorySyncCoordinator.h"
#include "storage/testsupport/SyncFixtures.h"
#include "testing/EventLoop.h"
#include "testing/IdentityPeer.h"
#include "testing/LoopbackGatewayPeer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace std::chrono_literals;
using orvelle::testing::waitUntil;

namespace {

const QString containerKeyName = QStringLiteral("historySync.containerKey");

// A scratch home and installed tree for the program, the identity peer, and the program itself once
// started. The program's folders follow the environment, as a start from the desktop would give them.
struct Program {
    orvelle::testing::IdentityPeer identity;
    orvelle::testing::ProgramHome home;
    QString tree = home.filePath("opt/orvelle");
    identity::AuthConfig config = [this] {
        identity::AuthConfig c = identity::AuthConfig::current();
        c.middlewareURL = identity.baseUrl();
        return c;
    }();
    SystemClock linkClock;  // the link socket's idle limit
    std::unique_ptr<OrvelleApplication> app;

    Program() {
        const QProcessEnvironment env = home.environment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "PULSE_SERVER", "XDG_RUNTIME_DIR"})
            qputenv(name, env.value(name).toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Orvelle"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvelle"));
        for (const char* folder : {"bin", "lib", "share/orvelle"}) QDir().mkpath(tree + "/" + folder);
        // The tree is the program's own, as an install into a prefix of its own leaves it.
        QFile manifest(tree + "/" + platform::InstallTree::manifestPath);
        if (manifest.open(QIODevice::WriteOnly))
            manifest.write(platform::InstallTree::manifestFor({"bin/orvelle", "lib/libquorrel.so.1"}));
        home.setSetting("orvelle.identity.url", identity.baseUrl());
        home.setSetting("orvelle.controlplane.url", "http://127.0.0.1:9");
        home.setSetting("dictationSoundsEnabled", false);
    }
    ~Program() {
        app.reset();
        platform::SecretServiceKeychainBackend(config.keychainService, std::nullopt).remove(identity::KeychainTokenStore::standardAccount);
        storage::applicationSecureStore().remove(containerKeyName);
    }

    // Signed in by an earlier run, past onboarding.
    bool signedInBefore() {
        home.setSetting("mac.onboarding.complete", true);
        return orvelle::testing::signInAsBefore(config);
    }
    bool start() {
        auto channel = std::make_unique<identity::UrlSchemeChannel>(QStringLiteral("orvelle"), linkClock);
        if (!channel->listen()) return false;
        app = std::make_unique<OrvelleApplication>(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                                   std::move(channel), tree + "/bin");
        return true;
    }
    DashboardView* dashboard() const { return app->window().dashboard(); }
    bool showsDashboard() const {
        return waitUntil([this] { return dashboard() && dashboard()->isVisible(); }, 30s);
    }
};

using Check = void (*)(Program&);

struct Row {
    const char* name;
    Check check;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Five clicks on the welcome picture open the backend sheet; closed without a choice, the next five open
// it again.
void backendSheet(Program& p) {
    ASSERT_TRUE(p.start());
    identity::AuthPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = p.app->window().findChild<identity::AuthPage*>();
        return page && page->art()->isVisible();
    }, 30s));
    const auto shownSheet = [page]() -> settings::BackendSheet* {
        for (auto* sheet : page->findChildren<settings::BackendSheet*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "after closing without a choice");
        for (int i = 0; i < 5; ++i) QTest::mouseClick(page->art(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shownSheet() != nullptr; }));
        QAbstractButton* cancel = nullptr;
        for (auto* button : shownSheet()->findChildren<QAbstractButton*>())
            if (button->text() == "Cancel") cancel = button;
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(waitUntil([&] { return shownSheet() == nullptr; }));
        EXPECT_FALSE(page->model().isChoosingBackend());
    }
}

// Translating the selection of another application types the gateway's answer over it.
void selectionTranslation(Program& p) {
    orvelle::testing::LoopbackGatewayPeer gateway;
    gateway.respondLikeAGateway("Good morning");
    p.home.setSetting("orvelle.gateway.url", gateway.url().toString());
    ASSERT_TRUE(p.signedInBefore());
    orvelle::testing::DesktopSession desktop;
    ASSERT_TRUE(desktop.ready());
    ASSERT_TRUE(desktop.app.set("line", "Guten Morgen"));
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    ASSERT_TRUE(desktop.focus("line"));
    ASSERT_TRUE(desktop.app.select("line", 0, 12));

    settingsmodels::Translation& translation = p.app->model().translation();
    translation.translateSelection("en");
    EXPECT_TRUE(desktop.fieldHolds("line", "Good morning")) << desktop.app.text("line").value_or("?").toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return translation.selectionWork() && translation.selectionWork()->kind() == settingsmodels::Translation::SelectionWork::Kind::landed;
    }));
}

// Records another installation puts in the shared history folder show on the open History screen.
void remoteHistory(Program& p) {
    const QString cloud = p.home.filePath("cloud");
    QDir().mkpath(cloud);
    p.home.setSetting(OrvelleApplication::historySyncFolderKey, cloud);
    // The key that seals the shared folder, as the other installation's keychain also holds it.
    const auto keychain = storage::applicationSecureStore();
    keychain.remove(containerKeyName);
    ASSERT_TRUE(keychain.add(storage::testsupport::testContainerKey(), containerKeyName).isStored());
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    auto& history = p.dashboard()->history();
    p.dashboard()->setDestination(DashboardView::Destination::history);
    ASSERT_TRUE(waitUntil([&] {
        return history.model() && history.model()->phase().kind == storage::HistoryListModel::Phase::Case::loaded &&
               p.app->model().historySync()->currentSync() != nullptr;
    }, 30s));

    storage::testsupport::Device other(cloud);
    auto sync = other.makeSync();
    sync->start();
    ASSERT_TRUE(other.store->save(storage::testsupport::makeRecord(other.userID, 1.7e9, "Written on the other computer")));
    QCoreApplication::processEvents();
    sync->syncNow();

    EXPECT_TRUE(waitUntil([&] {
        const auto shown = history.visibleRecords();
        return std::any_of(shown.begin(), shown.end(),
                           [](const storage::HistoryRecord& r) { return r.response == "Written on the other computer"; });
    }, 30s));
}

// Started while the desktop reports no network, the program refuses a dictation with the offline text.
void startOffline(Program& p) {
    orvelle::testing::NetworkManagerPeer network;
    ASSERT_TRUE(network.isRegistered());
    ASSERT_TRUE(p.start());
    dictation::Dictation* controller = p.app->model().dictation();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(p.app->model().networkIsAvailable());
    controller->begin();
    EXPECT_EQ(controller->phase(),
              dictation::DictationPhase::failed("You're offline. Connect to the internet to dictate."));
}

// Moving the installed tree to the Trash asks why, in the uninstall card.
void uninstall(Program& p) {
    ASSERT_TRUE(p.start());
    const QString trash = p.home.filePath("data/Trash/files");
    ASSERT_TRUE(QDir().mkpath(trash));
    ASSERT_TRUE(QDir().rename(p.tree, trash + "/orvelle"));
    EXPECT_TRUE(waitUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->accessibleName() == "Why are you uninstalling Orvelle?") return true;
        return false;
    }));
}

struct AppWiring : ::testing::TestWithParam<Row> {
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"))
            GTEST_SKIP() << "needs the test session's X server, D-Bus, Secret Service and sound server (scripts/run-tests)";
    }
};

TEST_P(AppWiring, ReachesItsTarget) {
    Program program;
    GetParam().check(program);
}

const Row rows[] = {
    {"BackendSheet", backendSheet},
    {"SelectionTranslation", selectionTranslation},
    {"RemoteHistory", remoteHistory},
    {"StartOffline", startOffline},
    {"Uninstall", uninstall},
};

INSTANTIATE_TEST_SUITE_P(Rows, AppWiring, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
