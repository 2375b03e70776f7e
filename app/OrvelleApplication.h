#pragma once

#include "app/AppModel.h"
#include "app/HookRecord.h"
#include "core/BrowserReturn.h"
#include "core/Clock.h"
#include "core/UserDefaults.h"
#include "platform/AccessibilityBus.h"
#include "screens/ApplicationIcon.h"
#include "screens/OpenLinks.h"
#include "ui/FocusVisible.h"
#include "ui/MotionSettings.h"
#include "updates/RequiredUpdate.h"

#include <QObject>

#include <memory>

class QApplication;

namespace orvelle::notch { class NotchReduceMotionWatch; }
namespace orvelle::settings { class UninstallWatcher; }
namespace orvelle::identity { class QuorrelRepository; }
namespace orvelle::input { class X11Connection; }
namespace orvelle::input { class X11ModifierWatch; }
namespace orvelle::input { class X11RawInput; }
namespace orvelle::identity { class UrlSchemeChannel; }
namespace orvelle::storage { class HistorySyncCoordinator; class SyncFolderKeys; }
namespace orvelle::app {

class MainWindow;
class TrayController;

// The composition root: picks the process's clock, user defaults, keychain, network and desktop services,
// builds the application model, the main window and the tray, and listens for links of the scheme.
class OrvelleApplication : public QObject {
    Q_OBJECT
public:
    // User-default keys that point a development build at other services.
    static inline const QString identityURLKey = QStringLiteral("orvelle.identity.url");
    static inline const QString identitySlugKey = QStringLiteral("orvelle.identity.slug");
    static inline const QString identityClientIDKey = QStringLiteral("orvelle.identity.clientId");

    // `channel` already listens for the scheme's links (this is the one instance); `programFolder` holds the
    // running binary, inside the installed tree when there is one (the running binary's folder when none
    // is given).
    OrvelleApplication(QApplication& app, std::unique_ptr<identity::UrlSchemeChannel> channel, const QString& programFolder);
    OrvelleApplication(QApplication& app, std::unique_ptr<identity::UrlSchemeChannel> channel);
    ~OrvelleApplication() override;

    AppModel& model() { return *model_; }
    MainWindow& window() { return *window_; }
    // The structs of services and callbacks this root filled itself, with the hooks left empty (the
    // model keeps its own).
    const HookRecord& hooks() const { return hooks_; }

    // This build's version ("0.1.0") and build number, set on the process at start.
    static QString version();
    static std::optional<qint64> buildNumber();

    // The identity configuration: the build's, with the development overrides of the user defaults (an
    // address that would carry tokens in plain text to another machine is refused).
    static identity::AuthConfig authConfig(const UserDefaults& defaults);

private:
    using HistoryStoreFor = std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)>;
    struct History {
        HistoryStoreFor storeFor;
        std::function<void()> migrateLegacy;
    };

    void activate();
    // The steps of the constructor that take more than a line.
    History buildHistory();
    void buildModel(const identity::AuthConfig& config, const updates::AppUpdater::Factory& factory, const History& history);
    void startUninstallWatch(const QString& folder);
    struct DictationServices;

    QApplication& app_;
    HookRecord hooks_;
    // The process's own clock, user defaults and browser-return inbox; they outlive everything below.
    SystemClock clock_;
    QSettingsUserDefaults defaults_;
    BrowserReturn browserReturn_{clock_};
    std::unique_ptr<identity::UrlSchemeChannel> channel_;
    // The process's one of each: the update window's state, the screen a link asks for, the icons of
    // running applications and the reduce-motion setting every window follows.
    updates::RequiredUpdate requiredUpdate_;
    screens::OpenLinks openLinks_;
    screens::ApplicationIcons applicationIcons_{&screens::ApplicationIcons::desktopApplications};
    ui::MotionSettings motion_;
    // Every window shows the keyboard focus only once the keyboard moved it there.
    ui::FocusVisible focusVisible_;
    // The desktop's accessibility switch: the one answer to whether Accessibility is on, for the
    // permissions, the profile and telemetry.
    platform::AccessibilityBus accessibility_;
    std::unique_ptr<telemetry::TelemetryStack> telemetry_;
    std::unique_ptr<identity::QuorrelRepository> repository_;
    std::unique_ptr<storage::SyncFolderKeys> syncFolderKeys_;
    std::unique_ptr<storage::HistorySyncCoordinator> historySync_;
    std::unique_ptr<QNetworkAccessManager> updateNetwork_;
    std::unique_ptr<input::X11Connection> x11_;
    std::unique_ptr<input::X11RawInput> rawInput_;
    std::unique_ptr<input::X11ModifierWatch> shortcutWatch_;
    std::unique_ptr<DictationServices> dictation_;
    std::unique_ptr<notch::NotchReduceMotionWatch> reduceMotionWatch_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<settings::UninstallWatcher> uninstallWatcher_;
};

}  // namespace orvelle::app
