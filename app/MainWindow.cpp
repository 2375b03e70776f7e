#include "app/MainWindow.h"

#include "app/AppOnboarding.h"
#include "app/AppSignInTelemetry.h"
#include "app/MacDashboardView.h"
#include "app/MacWindowCentrer.h"
#include "core/Endpoints.h"
#include "identity/MacAuthFlow.h"
#include "identity/MacAuthPage.h"

#include <QVBoxLayout>

namespace orvelle {

MainWindow::MainWindow(MacAppModel& model, TelemetryStack& telemetry, QWidget* parent)
    : QWidget(parent), model_(model), signInTelemetry_(std::make_unique<AppSignInTelemetry>(telemetry)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows its content's size: the sign-in pages, onboarding and the dashboard differ.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    flow_ = new MacAuthFlow(model_.auth(), model_.defaults(), *signInTelemetry_, *this, model_.clock(), this);
    layout->addWidget(flow_);
    // The window takes the size of the screen the flow shows: the sign-in page, or the larger dashboard.
    auto fit = [this] {
        QWidget* current = flow_->current();
        flow_->setMinimumSize(current ? current->size().expandedTo(MacAuthPage::pageSize) : MacAuthPage::pageSize);
    };
    connect(&flow_->model(), &MacAuthFlowModel::screenChanged, this, fit);
    fit();
    centrer_ = new MacWindowCentrer(this);
}

MainWindow::~MainWindow() = default;

QString MainWindow::title() {
    return AppEnvironment::current().isStaging() ? QStringLiteral("Orvelle (Staging)") : QStringLiteral("Orvelle");
}

void MainWindow::bringForward() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::setSessionActive(bool active) { model_.setSessionActive(active); }

QWidget* MainWindow::makeOnboarding(std::function<void()> onFinished) {
    auto* onboarding = new AppOnboarding(model_, model_.permissions(), std::move(onFinished));
    onboarding_ = onboarding;
    return onboarding;
}

QWidget* MainWindow::makeDashboard() {
    auto* dashboard = new MacDashboardView(model_);
    dashboard_ = dashboard;
    return dashboard;
}

void MainWindow::dashboardAppeared() { model_.requiredUpdate().attach(); }

void MainWindow::dashboardDisappeared() { model_.requiredUpdate().detach(); }

}  // namespace orvelle
