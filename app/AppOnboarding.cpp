#include "app/AppOnboarding.h"

#include "app/AppLog.h"
#include "app/AppOnboardingDictation.h"
#include "app/AppOnboardingHost.h"
#include "dictation/Dictation.h"
#include "onboarding/OnboardingScreens.h"
#include "app/AppModel.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/PrivacySecureScreen.h"
#include "onboarding/SetupPage.h"
#include "onboarding/SetupPermissionsModel.h"
#include "onboarding/SetupPermissionsScreen.h"
#include "onboarding/ShortcutKeyScreen.h"
#include "onboarding/SpokenLanguagesScreen.h"
#include "onboarding/VocabularyScreen.h"
#include "telemetry/TelemetryStack.h"

#include <QVBoxLayout>

namespace orvelle::app {

AppOnboarding::AppOnboarding(AppModel& model, onboarding::SystemPermissions* permissions, std::function<void()> onFinished,
                             QWidget* parent)
    : QWidget(parent), model_(model) {
    host_ = new AppOnboardingHost(model, permissions, this);
    if (permissions) {
        permissions_ = new onboarding::SetupPermissionsModel(
            *permissions, onboarding::SetupPermissionsModel::Reporting::of(model.telemetry().permissions), model.clock(), this);
    }
    flow_ = new onboarding::Onboarding(*host_, model.clock(), std::move(onFinished), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    onboarding::OnboardingView::ScreenFactory factory = [this](onboarding::Onboarding::Step step, std::function<void()> next,
                                                       std::function<void()> back) {
        return screen(static_cast<int>(step), std::move(next), std::move(back));
    };
    // With the shortcut and the desktop's grants, every step has its real screen.
    if (permissions_ && model.pushToTalk()) {
        auto* practice = new AppOnboardingDictation(model.dictation(), *model.pushToTalk(), this);
        factory = onboarding::onboardingScreens(model.hooks().note<8>(QStringLiteral("OnboardingServices"),
                                                                      onboarding::OnboardingServices{
                                                                          .clock = model.clock(),
                                                                          .permissions = *permissions_,
                                                                          .pushToTalk = *model.pushToTalk(),
                                                                          .languages = model.spokenLanguages(),
                                                                          .dictation = *practice,
                                                                          .connections = model.connections(),
                                                                          .telemetry = model.telemetry().telemetry,
                                                                          .facts = model.telemetry().lifecycle,
                                                                      }));
        onboarding::Onboarding* flow = flow_;
        connect(&model.dictation(), &dictation::Dictation::rewrittenChanged, flow_,
                [flow, controller = &model.dictation()] { flow->rewrittenChanged(controller->rewritten().has_value()); });
    }
    view_ = new onboarding::OnboardingView(*flow_, std::move(factory), this);
    view_->setFixedSize(view_->sizeHint());
    layout->addWidget(view_);
    // The sign-in flow centres its screens by their size, before they are shown.
    setFixedSize(view_->sizeHint());
}

AppOnboarding::~AppOnboarding() {
    // The screens refer to the flow and the permissions model: they go first.
    delete view_;
}

QWidget* AppOnboarding::screen(int raw, std::function<void()> next, std::function<void()> back) {
    using Step = onboarding::Onboarding::Step;
    switch (static_cast<Step>(raw)) {
    case Step::permissions:
        if (permissions_) return new onboarding::SetupPermissionsScreen(*permissions_, next, back);
        break;
    case Step::languages: return new onboarding::SpokenLanguagesScreen(model_.spokenLanguages(), next, back);
    case Step::shortcut:
        if (auto* ptt = model_.pushToTalk()) return new onboarding::ShortcutKeyScreen(*ptt, next, back);
        break;
    case Step::vocabulary: return new onboarding::VocabularyScreen(model_.clock(), next, back);
    case Step::privacy: return new onboarding::PrivacySecureScreen(next, back);
    default: break;
    }
    // A step whose screen this desktop does not have yet: the page frame alone, so the walk goes on.
    return new onboarding::SetupPage(onboarding::SetupPage::Content{.title = onboarding::SetupTitle(),
                                      .primary = QStringLiteral("Continue"),
                                      .onPrimary = next,
                                      .onBack = raw == 0 ? std::function<void()>() : back},
                                     new QWidget);
}

void AppOnboarding::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ORV_LOG(appStrip) << "onboarding shown";
}

}  // namespace orvelle::app
