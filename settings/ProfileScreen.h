#pragma once

#include "settingsmodels/HistorySyncSetup.h"
#include "settingsmodels/ProfileModel.h"
#include "settingsmodels/ProfileTexts.h"

#include <QPointer>
#include <optional>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace orvelle::identity { class AuthStore; }
namespace orvelle::input { class PushToTalk; }
namespace orvelle::ui { class Tween; }
namespace orvelle::storage { class HistorySyncCoordinator; }
namespace orvelle::storage { class SyncFolderKeys; }
namespace orvelle::settingsmodels { class PrivacySettingsOpener; }
namespace orvelle::settings {


// The "Profile" tab: the account, languages, translation, permissions (with launch at login), dictation
// shortcut, sounds, microphone and history cards, the account buttons and the footer line, and the
// update bar. The sheets it asks for belong to other screens: the shell hands them in as `Sheets`.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    // The sheets of other screens the page asks for; each `present…` calls onClose once its sheet has closed.
    struct Sheets {
        std::function<void()> onChangeShortcut;
        std::function<void(std::function<void()> onClose)> presentSpokenLanguages;
        std::function<void(std::function<void()> onClose)> presentTranslationLanguages;
        std::function<void(std::function<void(const services::DeletionFeedback&)> onDelete, std::function<void()> onClose)>
            presentDeleteAccount;
    };
    struct Inputs {
        settingsmodels::ProfileModel::Services services;
        identity::AuthStore& auth;
        storage::HistorySyncCoordinator& history;
        // The sync folder's key on this computer, and the passphrase that opens it.
        storage::SyncFolderKeys& syncFolderKeys;
        // Asks the user for the folder the history syncs through (the desktop's folder chooser).
        settingsmodels::HistorySyncSetup::ChooseFolder chooseSyncFolder;
        settingsmodels::PrivacySettingsOpener& privacy;
        // The shortcut card shows its keys and follows its changes.
        input::PushToTalk& pushToTalk;
        std::optional<updates::UpdateNotice> update;  // none while there is no update to tell of
        bool canUpdateItself;  // whether this build has an updater to install the update it tells of
        std::function<void()> onRestartForUpdate;
        std::optional<QString> version;  // none where the application was given no version
        std::function<void(const QUrl&)> onLegalLink;  // report the click, then open it in the browser
        Sheets sheets;
    };

    ProfileScreen(Inputs inputs, Clock& clock, QWidget* parent = nullptr);

    settingsmodels::ProfileModel& model() const { return *model_; }
    settingsmodels::HistorySyncSetup& historySetup() const { return *historySetup_; }
    // Rebuilds the page at once (the page otherwise rebuilds on the next turn of the event loop).
    void rebuildNow();
    // The update notice of the footer and the update bar, as of now.
    void setUpdateNotice(const std::optional<updates::UpdateNotice>& notice);
    // The section titles on the page, in order.
    QStringList sectionTitles() const;
    // Where the spoken-languages row is, in `overlay`'s coordinates, for the coach tour to point at;
    // none while the row is not on screen.
    std::optional<QRectF> languagesTarget(const QWidget* overlay) const;

signals:
    // The spoken-languages row moved, was resized or rebuilt.
    void languagesTargetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    // While the page is rebuilt, the keyboard on a control going waits to move once to its twin.
    bool focusNextPrevChild(bool next) override;

private:
    void scheduleRebuild();
    void presentSheets();
    // The sync folder's passphrase question as a sheet over the window, until the function it gives is called.
    std::function<void()> askPassphrase(settingsmodels::SyncPassphrasePrompt& prompt);
    // Gives the keyboard to the page's control of that name (its object name, else its accessible name).
    void focusControlNamed(const QString& name);
    QWidget* section(const settingsmodels::ProfileTexts::Section& s, QWidget* card);
    QWidget* accountCard();
    QWidget* languagesCard();
    QWidget* translationCard();
    QWidget* permissionsCard();
    QWidget* shortcutCard();
    QWidget* soundsCard();
    QWidget* microphoneCard();
    QWidget* historyCard();
    QWidget* accountRow();
    QWidget* updateBar();

    Inputs in_;
    settingsmodels::ProfileModel* model_;
    settingsmodels::HistorySyncSetup* historySetup_;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* foot_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<QWidget> languagesRow_;
    // The history card's control the user last pressed (clicked or keyed): the one that asked for the sync
    // folder, which a click leaves without the keyboard.
    QString syncAsker_;
    bool rebuildPending_ = false;
    bool holdingKeyboard_ = false;
    std::optional<bool> translationWasOn_;
    ui::Tween* targetFade_ = nullptr;  // the "Translate into" row's opacity
    bool languagesSheetOpen_ = false;
    bool translationSheetOpen_ = false;
    bool deleteSheetOpen_ = false;
    bool resultShown_ = false;
};

}  // namespace orvelle::settings
