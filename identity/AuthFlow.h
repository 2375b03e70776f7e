#pragma once

#include "identity/AuthFlowModel.h"

#include <QPointer>
#include <QWidget>

namespace orvelle { class Clock; }
namespace orvelle::ui { class WarningBanner; }
namespace orvelle::identity {


// The main window's root: the session-check splash, the sign-in screens, onboarding or the dashboard, as
// the store and the onboarding flag decide; banners over the signed-in screens (a session that could not
// be saved) and over the sign-in choice (a session the service ended).
class AuthFlow : public QWidget {
    Q_OBJECT
public:
    AuthFlow(AuthStore& auth, UserDefaults& defaults, SignInTelemetry& telemetry, AuthFlowHost& host, Clock& clock,
                QWidget* parent = nullptr);
    ~AuthFlow() override;

    AuthFlowModel& model() { return model_; }
    QWidget* current() const { return current_; }
    ui::WarningBanner* banner() const { return banner_; }

    static QWidget* makeSplash();

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void showScreen();
    void placeBanner();

    AuthFlowModel model_;
    SignInTelemetry& telemetry_;
    Clock& clock_;
    bool appeared_ = false;
    QPointer<QWidget> current_;
    signin::FlowScreen currentScreen_ = signin::FlowScreen::splash;
    ui::WarningBanner* banner_ = nullptr;
};

}  // namespace orvelle::identity
