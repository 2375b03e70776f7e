#pragma once

#include "app/AppModel.h"
#include "dictation/testsupport/DictationFakes.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "input/testsupport/FakeModifierWatch.h"
#include "onboarding/SystemPermissions.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "settingsmodels/testsupport/SelectionFakes.h"
#include "settingsmodels/testsupport/ScriptedFolderChooser.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/testsupport/FixedInputDevices.h"
#include "storage/HistorySyncCoordinator.h"
#include "storage/testsupport/SyncFixtures.h"

#include <QTemporaryDir>

namespace orvelle::testing {

// Runs the event loop until `condition` holds, handing the signed-in user's token to every request that
// asks for it meanwhile.
inline bool settleAnsweringTokens(FakeAuthRepository& repo, const std::function<bool()>& condition,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitUntil([&] {
        while (!repo.tokens.pending.empty()) repo.tokens.answer(QStringLiteral("token-1"));
        return condition();
    }, timeout);
}

// The desktop's microphone and accessibility grants: both given until a test takes one back.
struct DesktopGrants final : onboarding::SystemPermissions {
    bool mic = true, accessibility = true;
    MicrophoneStatus microphoneStatus() const override {
        return mic ? MicrophoneStatus::authorised : MicrophoneStatus::denied;
    }
    void requestMicrophoneAccess(std::function<void(bool)> done) override { done(mic); }
    bool isAccessibilityTrusted() const override { return accessibility; }
    void requestAccessibility() override {}
    void openMicrophoneSettings() override {}
};

// What an application model on fakes is built from: a manual clock, defaults in memory, a scripted
// identity repository, telemetry writing to a folder of its own, the dictation over in-memory audio,
// desktop and gateway, silent network and wake watches, the history synchronisation with no sync folder
// chosen, and no microphones unless a test gives a source of them. A user's history store is
// `historyStores`' (none unless a test gives one). Nothing of the desktop is reached.
struct ModelParts {
    explicit ModelParts(std::shared_ptr<speech::InputDeviceSource> inputDevices = std::make_shared<FixedInputDevices>())
        : microphones(std::move(inputDevices), defaults, clock) {}

    ManualClock clock;
    InMemoryUserDefaults defaults;
    QTemporaryDir data;
    FakeAuthRepository repo;
    platform::InMemoryAccessibilityTrust accessibility;
    telemetry::TelemetryStack telemetry{clock, defaults, accessibility, {.dataFolder = data.path()}};
    updates::RequiredUpdate required;
    BrowserReturn inbox{clock};
    screens::OpenLinks links;
    screens::ApplicationIcons icons{[] { return QList<screens::RunningApplication>{}; }};
    ui::MotionSettings motion;
    orvelle::testing::FakeSelectionReader selectionReader;
    orvelle::testing::FakeSelectionTypist selectionTypist;
    FakeModifierWatch shortcutKeys;
    std::shared_ptr<dictation::fakes::FakeAudio> audio = std::make_shared<dictation::fakes::FakeAudio>();
    std::shared_ptr<dictation::fakes::FakeDesktop> desktop = std::make_shared<dictation::fakes::FakeDesktop>();
    std::shared_ptr<dictation::fakes::FakeGateway> gateway = std::make_shared<dictation::fakes::FakeGateway>();
    // The token source the model handed the gateway.
    std::shared_ptr<TokenProviding> gatewayTokens;
    DesktopGrants grants;
    speech::Microphones microphones;
    std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)> historyStores = [](const QString&) {
        return std::shared_ptr<storage::HistoryStore>();
    };
    storage::HistorySyncCoordinator historySync{
        QStringLiteral("test.container"),
        [this] { return std::expected<QString, QString>(data.filePath(QStringLiteral("history"))); },
        [this](const QString& userID) { return historyStores(userID); },
        [] {},
        defaults,
        [](const QString&, auto done) { done(nullptr); },
        clock};

    ScriptedFolderChooser folders;
    storage::testsupport::FolderKeysFixture folderKeys;

    int legacyMigrations = 0;
    int relaunches = 0, quits = 0;

    inline static const identity::AuthUser ada{"user-1", "ada@example.com", QStringLiteral("Ada"), std::nullopt, false};

    app::AppModel::Dependencies dependencies() {
        return app::AppModel::Dependencies{
            .clock = clock,
            .defaults = defaults,
            .repository = repo,
            .telemetry = telemetry,
            .requiredUpdate = required,
            .browserReturn = inbox,
            .openLinks = links,
            .applicationIcons = icons,
            .motion = motion,
            .selectionReader = selectionReader,
            .selectionTypist = selectionTypist,
            .authConfig = identity::AuthConfig::current(),
            .currentBuild = 700,
            .updateTriggers = {.wake = [] { return std::make_unique<platform::WakeWatch>(); },
                               .network = [] { return std::make_unique<platform::NetworkPathWatch>(); }},
            .networkWatch = [] { return std::make_unique<platform::NetworkPathWatch>(); },
            .wakeWatch = [] { return std::make_unique<platform::WakeWatch>(); },
            .historySync = historySync,
            .syncFolderKeys = folderKeys.keys,
            .chooseSyncFolder = folders.chooser(),
            .historyStoreFor = [this](const QString& userID) { return historyStores(userID); },
            .migrateLegacyHistory = [this] { ++legacyMigrations; },
            .activate = [] {},
            .isApplicationActive = [] { return true; },
            .openInBrowser = [](const QUrl&) { return Async<bool>::ready(false); },
            .shortcutWatch = &shortcutKeys,
            .dictationAudio = [this] { return audio; },
            .dictationDesktop = [this] { return desktop; },
            .dictationGateway =
                [this](std::shared_ptr<TokenProviding> tokens) {
                    gatewayTokens = std::move(tokens);
                    return gateway;
                },
            .permissions = grants,
            .microphones = microphones,
            .scheduleRelaunch =
                [this]() -> std::expected<void, QString> {
                    ++relaunches;
                    return {};
                },
            .quit = [this] { ++quits; },
        };
    }
    // The session check finds `user` signed in.
    void signIn(app::AppModel& model, const identity::AuthUser& user = ada) {
        model.auth().restore(0);
        repo.restores.answer(std::optional(user));
    }
};

}  // namespace orvelle::testing
