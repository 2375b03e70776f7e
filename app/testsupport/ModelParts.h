#pragma once

#include "app/AppModel.h"
#include "dictation/testsupport/DictationFakes.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "input/testsupport/FakeModifierWatch.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "settingsmodels/testsupport/SelectionFakes.h"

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

// What an application model on fakes is built from: a manual clock, defaults in memory, a scripted
// identity repository, telemetry writing to a folder of its own, and the dictation over in-memory audio,
// desktop and gateway. Nothing of the desktop is reached.
struct ModelParts {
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

    int legacyMigrations = 0;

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
            .networkWatch = [] { return std::make_unique<platform::NetworkPathWatch>(); },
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
        };
    }
    // The session check finds `user` signed in.
    void signIn(app::AppModel& model, const identity::AuthUser& user = ada) {
        model.auth().restore(0);
        repo.restores.answer(std::optional(user));
    }
};

}  // namespace orvelle::testing
