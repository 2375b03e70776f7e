#pragma once

#include "app/AppOnboarding.h"
#include "app/AppModel.h"
#include "identity/AuthFlowHost.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace orvelle::identity { class AuthFlow; }
namespace orvelle::app {

class AppSignInTelemetry;
class DashboardView;
class WindowCentrer;

// The main window ("main"): the sign-in flow, and the dashboard once the user is signed in. Closing it
// leaves the application running in the tray.
class MainWindow : public QWidget, public identity::AuthFlowHost {
    Q_OBJECT
public:
    MainWindow(AppModel& model, telemetry::TelemetryStack& telemetry, QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString title();
    identity::AuthFlow* flow() const { return flow_; }
    DashboardView* dashboard() const { return dashboard_; }
    AppOnboarding* onboarding() const { return onboarding_; }
    // Shows the window, raised and focused.
    void bringForward();

    // AuthFlowHost
    void setSessionActive(bool active) override;
    QWidget* makeOnboarding(std::function<void()> onFinished) override;
    QWidget* makeDashboard() override;
    void dashboardAppeared() override;
    void dashboardDisappeared() override;
    ui::TitledSheet makeBackendChooser(std::function<void()> onClose) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppModel& model_;
    std::unique_ptr<AppSignInTelemetry> signInTelemetry_;
    identity::AuthFlow* flow_ = nullptr;
    QPointer<DashboardView> dashboard_;
    QPointer<AppOnboarding> onboarding_;
    WindowCentrer* centrer_ = nullptr;
    bool shownOnce_ = false;
};

}  // namespace orvelle::app
