#include "app/MainWindow.h"

#include "app/AppOnboarding.h"
#include "app/AppSignInTelemetry.h"
#include "app/DashboardView.h"
#include "app/WindowCentrer.h"
#include "core/Endpoints.h"
#include "dictation/Dictation.h"
#include "identity/AuthFlow.h"
#include "identity/AuthPage.h"
#include "settings/BackendSheet.h"
#include "ui/Drawing.h"

#include <QCloseEvent>
#include <QPixmapCache>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

namespace orvelle::app {

MainWindow::MainWindow(AppModel& model, telemetry::TelemetryStack& telemetry, QWidget* parent)
    : QWidget(parent), model_(model), signInTelemetry_(std::make_unique<AppSignInTelemetry>(telemetry)) {
    setObjectName(QStringLiteral("main"));
    model_.motion().attach(*this);
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows its content's size: the sign-in pages, onboarding and the dashboard differ.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    flow_ = new identity::AuthFlow(model_.auth(), model_.defaults(), *signInTelemetry_, *this, model_.clock(), this);
    layout->addWidget(flow_);
    // The window takes the size of the screen the flow shows: the sign-in page, or the larger dashboard.
    auto fit = [this] {
        QWidget* current = flow_->current();
        flow_->setMinimumSize(current ? current->size().expandedTo(identity::AuthPage::pageSize) : identity::AuthPage::pageSize);
    };
    connect(&flow_->model(), &identity::AuthFlowModel::screenChanged, this, fit);
    fit();
    centrer_ = new WindowCentrer(this);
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

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The window's pixels are kept by the X server and by us while it is merely hidden; a closed
    // window lets them go and is made again when it next shows.
    if (event->isAccepted())
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) return;
            destroy();
            QPixmapCache::clear();
            ui::Drawing::dropCachedImages();
            // What the window's drawing freed goes back to the system rather than waiting in the heap.
            malloc_trim(0);
        });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // Start-up: the microphone is made ready now, where access is granted, so the first dictation does
    // not wait for the sound server.
    model_.dictation().prewarm();
}

void MainWindow::setSessionActive(bool active) { model_.setSessionActive(active); }

QWidget* MainWindow::makeOnboarding(std::function<void()> onFinished) {
    auto* onboarding = new AppOnboarding(model_, std::move(onFinished));
    onboarding_ = onboarding;
    return onboarding;
}

QWidget* MainWindow::makeDashboard() {
    // The session's models first, then the view that lays them out.
    auto* dashboard = new DashboardView(model_, std::make_unique<DashboardModels>(model_));
    dashboard_ = dashboard;
    return dashboard;
}

void MainWindow::dashboardAppeared() { model_.requiredUpdate().attach(); }

void MainWindow::dashboardDisappeared() { model_.requiredUpdate().detach(); }

ui::TitledSheet MainWindow::makeBackendChooser(std::function<void()> onClose) {
    auto* choice = new settingsmodels::BackendSheetModel(model_.defaults(), std::move(onClose));
    auto* sheet = new settings::BackendSheet(*choice);
    choice->setParent(sheet);  // the sheet's texts live as long as the sheet
    return {sheet, settings::BackendSheet::title()};
}

}  // namespace orvelle::app
