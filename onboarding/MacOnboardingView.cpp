/*
 * Shows the current step's screen over a full-size background and replaces it whenever the flow
 * changes step. The screen's callbacks move the flow, whose stepChanged signal leads back to
 * rebuild.
 */
#include "onboarding/MacOnboardingView.h"

#include "ui/SignInBackground.h"

#include <QShowEvent>

namespace orvelle {

MacOnboardingView::MacOnboardingView(MacOnboarding& flow, ScreenFactory factory, QWidget* parent)
    : QWidget(parent), flow_(flow), factory_(std::move(factory)),
      background_(new SignInBackground(0, SignInBackground::Glow::resting, this)) {
    setMinimumSize(1000, 660);
    connect(&flow_, &MacOnboarding::stepChanged, this, &MacOnboardingView::rebuild);
    rebuild();
}

void MacOnboardingView::rebuild() {
    if (screen_) {
        // The old screen may be the sender of the click that moved the flow on.
        screen_->hide();
        screen_->deleteLater();
    }
    // The guarded pointer turns the callbacks into no-ops once the flow is destroyed.
    QPointer<MacOnboarding> flow(&flow_);
    screen_ = factory_ ? factory_(flow_.step(), [flow] { if (flow) flow->next(); }, [flow] { if (flow) flow->back(); })
                       : nullptr;
    if (screen_) {
        screen_->setParent(this);
        // Centres the fixed-size page: a 1200-wide view puts it at x = 100.
        screen_->setGeometry((width() - 1000) / 2, (height() - 660) / 2, 1000, 660);
        screen_->show();
        screen_->setFocus();
    }
}

void MacOnboardingView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not count as an appearance.
    if (!e->spontaneous()) flow_.appeared();
}

void MacOnboardingView::resizeEvent(QResizeEvent*) {
    background_->setGeometry(rect());
    if (screen_) screen_->setGeometry((width() - 1000) / 2, (height() - 660) / 2, 1000, 660);
}

}  // namespace orvelle
