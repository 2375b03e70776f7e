#include "onboarding/OnboardingView.h"

#include "ui/SignInBackground.h"
#include "ui/TabStops.h"

#include <QApplication>

#include <QShowEvent>

namespace orvelle::onboarding {

OnboardingView::OnboardingView(Onboarding& flow, ScreenFactory factory, QWidget* parent)
    : QWidget(parent), flow_(flow), factory_(std::move(factory)),
      background_(new ui::SignInBackground(0, ui::SignInBackground::Glow::resting, this)) {
    setMinimumSize(1000, 660);
    connect(&flow_, &Onboarding::stepChanged, this, &OnboardingView::rebuild);
    rebuild();
}

void OnboardingView::rebuild() {
    if (screen_) {
        // The old screen may be the sender of the click that moved the flow on.
        screen_->hide();
        screen_->deleteLater();
    }
    QPointer<Onboarding> flow(&flow_);
    screen_ = factory_ ? factory_(flow_.step(), [flow] { if (flow) flow->next(); }, [flow] { if (flow) flow->back(); })
                       : nullptr;
    if (screen_) {
        screen_->setParent(this);
        screen_->setGeometry((width() - 1000) / 2, (height() - 660) / 2, 1000, 660);
        screen_->show();
        focusScreen();
    }
}

// A new page starts with the keyboard on its first control (the screen itself is no control to be on).
void OnboardingView::focusScreen() {
    if (!screen_) return;
    if (QWidget* focus = QApplication::focusWidget(); focus && screen_->isAncestorOf(focus)) return;
    if (!ui::focusFirstControl(screen_)) screen_->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) flow_.appeared();
    focusScreen();
}

void OnboardingView::resizeEvent(QResizeEvent*) {
    background_->setGeometry(rect());
    if (screen_) screen_->setGeometry((width() - 1000) / 2, (height() - 660) / 2, 1000, 660);
}

}  // namespace orvelle::onboarding
