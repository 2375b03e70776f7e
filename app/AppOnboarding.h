#pragma once

#include <QWidget>

#include <functional>

namespace orvelle {

class AppOnboardingHost;
class AppModel;
class Onboarding;
class OnboardingView;
class SetupPermissionsModel;
class SystemPermissions;

// The first-run flow as the main window shows it after sign-in: the flow, its host over the application
// model and each step's screen. One is built each time the main window shows onboarding; it calls
// `onFinished` once the last step is done.
class AppOnboarding : public QWidget {
    Q_OBJECT
public:
    AppOnboarding(AppModel& model, SystemPermissions* permissions, std::function<void()> onFinished,
                  QWidget* parent = nullptr);
    ~AppOnboarding() override;

    Onboarding& flow() const { return *flow_; }
    AppOnboardingHost& host() const { return *host_; }
    OnboardingView* view() const { return view_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    QWidget* screen(int step, std::function<void()> next, std::function<void()> back);

    AppModel& model_;
    AppOnboardingHost* host_;
    Onboarding* flow_;
    SetupPermissionsModel* permissions_ = nullptr;
    OnboardingView* view_;
};

}  // namespace orvelle
