/*
 * Assembles the onboarding widget: a host that gives the flow access to the application model, a
 * permissions model, the flow itself, and one view that draws the screens. The flow receives the
 * host by reference and the view receives the flow, so they are built in that order. Screens get
 * their services through a factory made once in the constructor. Changes in the dictation's
 * rewritten text are passed on to the flow, and the flow takes over the finish callback.
 */
#include "app/AppOnboarding.h"

#include "app/AppLog.h"
#include "app/AppOnboardingDictation.h"
#include "app/AppOnboardingHost.h"
#include "dictation/Dictation.h"
#include "onboarding/OnboardingScreens.h"
#include "app/AppModel.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SetupPermissionsModel.h"
#include "telemetry/TelemetryStack.h"

#include <QVBoxLayout>

namespace orvelle::app {

AppOnboarding::AppOnboarding(AppModel& model, std::function<void()> onFinished, QWidget* parent)
    : QWidget(parent), model_(model) {
    host_ = new AppOnboardingHost(model, this);
    permissions_ = new onboarding::SetupPermissionsModel(
        model.permissions(), onboarding::SetupPermissionsModel::Reporting::of(model.telemetry().permissions), model.clock(), this);
    // The callback is moved into the flow, so `onFinished` must not be used below this line.
    flow_ = new onboarding::Onboarding(*host_, model.clock(), std::move(onFinished), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* practice = new AppOnboardingDictation(model.dictation(), model.pushToTalk(), this);
    onboarding::OnboardingView::ScreenFactory factory =
        onboarding::onboardingScreens(model.hooks().note<9>(QStringLiteral("OnboardingServices"),
                                                            onboarding::OnboardingServices{
                                                                .clock = model.clock(),
                                                                .permissions = *permissions_,
                                                                .pushToTalk = model.pushToTalk(),
                                                                .languages = model.spokenLanguages(),
                                                                .dictation = *practice,
                                                                .connections = model.connections(),
                                                                .logos = model.connectorLogos(),
                                                                .telemetry = model.telemetry().telemetry,
                                                                .facts = model.telemetry().lifecycle,
                                                            }));
    onboarding::Onboarding* flow = flow_;
    // The flow learns only whether a rewrite exists, not its text. Since `flow_` is the
    // connection's context object, Qt drops the connection when the flow is destroyed, and the
    // captured flow pointer is not used after that.
    connect(&model.dictation(), &dictation::Dictation::rewrittenChanged, flow_,
            [flow, controller = &model.dictation()] { flow->rewrittenChanged(controller->rewritten().has_value()); });
    view_ = new onboarding::OnboardingView(*flow_, std::move(factory), this);
    // With zero layout margins, the view and this widget share the same fixed size, so the view
    // fills the widget exactly.
    view_->setFixedSize(view_->sizeHint());
    layout->addWidget(view_);
    // The sign-in flow centres its screens by their size, before they are shown.
    setFixedSize(view_->sizeHint());
}

// Deleting the view also removes it from this widget's children, so the base destructor does not
// delete it a second time.
AppOnboarding::~AppOnboarding() {
    // The screens refer to the flow and the permissions model: they go first.
    delete view_;
}

void AppOnboarding::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ORV_LOG(appStrip) << "onboarding shown";
}

}  // namespace orvelle::app
