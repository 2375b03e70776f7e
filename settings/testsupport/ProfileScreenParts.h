#pragma once

#include "identity/AuthStore.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "input/shortcut/PushToTalk.h"
#include "input/testsupport/FakeModifierWatch.h"
#include "settings/ProfileScreen.h"
#include "settingsmodels/PrivacySettingsOpener.h"
#include "settingsmodels/testsupport/ProfileParts.h"
#include "settingsmodels/testsupport/ScriptedFolderChooser.h"
#include "storage/HistorySyncCoordinator.h"
#include "storage/testsupport/SyncFixtures.h"

#include <QStringList>
#include <QUrl>

namespace orvelle::testing {

// What the profile screen is built from: the model's parts, a signed-out account over a scripted
// repository, history synchronisation with no sync folder chosen, a privacy opener that records what it
// would start, the shortcut over a watch the test drives, and hooks and sheets that record what they were
// asked. A test changes the parts or replaces the hooks it is about.
struct ProfileScreenParts : ProfileParts {
    using ProfileParts::ProfileParts;

    FakeAuthRepository repository;
    identity::AuthStore auth{repository, false, nullptr, defaults, {}, clock};
    storage::HistorySyncCoordinator history{
        QStringLiteral("test.container"),
        [this] { return std::expected<QString, QString>(dir.filePath(QStringLiteral("history"))); },
        [](const QString&) { return std::shared_ptr<storage::HistoryStore>(); },
        [] {},
        defaults,
        [](const QString&, auto done) { done(nullptr); },
        clock};
    QList<QStringList> launched;  // program and arguments the privacy opener started
    settingsmodels::PrivacySettingsOpener privacy{QStringLiteral("GNOME"), [this](const QString& p, const QStringList& a) {
                                                      launched.append(QStringList{p} + a);
                                                      return true;
                                                  }};
    FakeModifierWatch shortcutKeys;
    input::PushToTalk pushToTalk{{}, shortcutKeys, clock, defaults, [](input::ShortcutTelemetryKey, bool) {}};

    ScriptedFolderChooser folders;
    storage::testsupport::FolderKeysFixture folderKeys;

    int restarts = 0;
    QList<QUrl> legalLinks;
    int shortcutChanges = 0;
    int spokenSheets = 0, translationSheets = 0, deleteSheets = 0;
    std::function<void()> closeSpoken, closeTranslation;  // while their sheet is open
    std::function<void(const services::DeletionFeedback&)> confirmDeletion;  // while the delete sheet is open
    std::function<void()> closeDeleteSheet;

    settings::ProfileScreen::Inputs inputs() {
        return settings::ProfileScreen::Inputs{
            .services = services(),
            .auth = auth,
            .history = history,
            .syncFolderKeys = folderKeys.keys,
            .chooseSyncFolder = folders.chooser(),
            .privacy = privacy,
            .pushToTalk = pushToTalk,
            .update = std::nullopt,
            .canUpdateItself = true,
            .onRestartForUpdate = [this] { ++restarts; },
            .version = std::nullopt,
            .onLegalLink = [this](const QUrl& url) { legalLinks.append(url); },
            .sheets =
                settings::ProfileScreen::Sheets{
                    .onChangeShortcut = [this] { ++shortcutChanges; },
                    .presentSpokenLanguages =
                        [this](std::function<void()> onClose) {
                            ++spokenSheets;
                            closeSpoken = std::move(onClose);
                        },
                    .presentTranslationLanguages =
                        [this](std::function<void()> onClose) {
                            ++translationSheets;
                            closeTranslation = std::move(onClose);
                        },
                    .presentDeleteAccount =
                        [this](std::function<void(const services::DeletionFeedback&)> onDelete, std::function<void()> onClose) {
                            ++deleteSheets;
                            confirmDeletion = std::move(onDelete);
                            closeDeleteSheet = std::move(onClose);
                        },
                },
        };
    }
};

}  // namespace orvelle::testing
