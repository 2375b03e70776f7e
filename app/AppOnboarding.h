#pragma once

#include <QWidget>

#include <functional>

namespace orvelle::onboarding { class Onboarding; }
namespace orvelle::onboarding { class OnboardingView; }
namespace orvelle::onboarding { class SetupPermissionsModel; }
namespace orvelle::app {

class AppOnboardingHost;
class AppModel;

// The first-run flow as the main window shows it after sign-in: the flow, its host over the application
// model and each step's screen. One is built each time the main window shows onboarding; it calls
// `onFinished` once the last step is done.
class AppOnboarding : public QWidget {
    Q_OBJECT
public:
    AppOnboarding(AppModel& model, std::function<void()> onFinished, QWidget* parent = nullptr);
    ~AppOnboarding() override;

    onboarding::Onboarding& flow() const { return *flow_; }
    AppOnboardingHost& host() const { return *host_; }
    onboarding::OnboardingView* view() const { return view_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    AppModel& model_;
    AppOnboardingHost* host_;
    onboarding::Onboarding* flow_;
    onboarding::SetupPermissionsModel* permissions_;
    onboarding::OnboardingView* view_;
};

}  // namespace orvelle::app
