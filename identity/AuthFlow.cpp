/*
 * Shows one screen at a time, as the model selects it, and lays a warning banner over it when the
 * store has a message for that screen. A screenChanged signal leads to showScreen, which retires
 * the old widget, builds the next, moves the keyboard focus and reports both changes to the model.
 * The first screen is built in the constructor but reported only at the first show event, which
 * also starts the session work. Banners are placed again after a screen change, a resize or a new
 * store message.
 */
#include "identity/AuthFlow.h"

#include "identity/AuthPage.h"
#include "identity/CodeView.h"
#include "identity/EmailView.h"
#include "identity/SignInParts.h"
#include "identity/SignInView.h"
#include "identity/Wordmark.h"
#include "identity/SignInArt.h"
#include "ui/Font.h"
#include "ui/SignInBackground.h"
#include "ui/Spinner.h"
#include "ui/TabStops.h"
#include "ui/Theme.h"
#include "ui/WarningBanner.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::identity {

using signin::FlowScreen;

namespace {

class ProductMark : public QWidget {
public:
    // The artwork is 78.706 wide, so the widget rounds up to 79 to avoid cutting its right edge.
    ProductMark() { setFixedSize(79, 60); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SignInArt::paint(p, QStringLiteral("OrvelleMark"), QRectF(0, 0, 78.706, 60));
    }
};

class SmallSpinner : public QWidget {
public:
    SmallSpinner() : spinner_(this) {
        setFixedSize(16, 16);
        spinner_.setSpinning(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        spinner_.paint(p, rect(), ui::Theme::ink);
    }

private:
    ui::Spinner spinner_;
};

}  // namespace

// Uses no flow state, so it can be built without an AuthFlow; the caller takes ownership. The
// stretches at both ends centre the column vertically.
QWidget* AuthFlow::makeSplash() {
    auto* page = new ui::SignInBackground(0, ui::SignInBackground::Glow::resting);
    page->setFixedSize(AuthPage::pageSize);
    auto* stack = new QVBoxLayout(page);
    stack->setSpacing(18);
    stack->addStretch(1);
    stack->addWidget(new ProductMark, 0, Qt::AlignHCenter);
    stack->addWidget(new Wordmark(28, ui::Theme::fillDark), 0, Qt::AlignHCenter);
    auto* spinner = new SmallSpinner;
    spinner->setContentsMargins(0, 4, 0, 0);
    stack->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* checking = new QLabel(QStringLiteral("Checking your session…"));
    checking->setFont(ui::Font::system(13));
    checking->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Theme::inkGrey.name()));
    stack->addWidget(checking, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    return page;
}

AuthFlow::AuthFlow(AuthStore& auth, UserDefaults& defaults, SignInTelemetry& telemetry, AuthFlowHost& host,
                         Clock& clock, QWidget* parent)
    : QWidget(parent), model_(auth, defaults, telemetry, host), telemetry_(telemetry), clock_(clock) {
    setMinimumSize(AuthPage::pageSize);
    connect(&model_, &AuthFlowModel::screenChanged, this, &AuthFlow::showScreen);
    connect(&auth, &AuthStore::warningMessageChanged, this, &AuthFlow::placeBanner);
    connect(&auth, &AuthStore::sessionEndedMessageChanged, this, &AuthFlow::placeBanner);
    // Called directly because the model signals only changes, not the screen it starts with.
    showScreen();
}

AuthFlow::~AuthFlow() {
    // The dashboard must be reported gone while model_ is alive: the child widgets are deleted
    // later, by the QWidget destructor, after the members.
    if (current_ && currentScreen_ == FlowScreen::dashboard) model_.screenDisappeared(FlowScreen::dashboard);
}

void AuthFlow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Hiding and showing the window again must not restart the session work or repeat the screen
    // report.
    if (appeared_) return;
    appeared_ = true;
    model_.appear();
    model_.screenAppeared(currentScreen_);
}

void AuthFlow::showScreen() {
    const FlowScreen screen = model_.screen();
    // Read before the old screen is hidden, since hiding it takes the focus away.
    const bool keyboardOnOld = current_ && ui::holdsKeyboard(current_);
    if (current_) {
        // The model already answers with the new screen, so the old one is taken from
        // currentScreen_.
        model_.screenDisappeared(currentScreen_);
        // The change may come from a click inside the old screen: it goes once that click is over.
        current_->hide();
        current_->setParent(nullptr);
        current_->deleteLater();
    }
    AuthStore& auth = model_.auth();
    AuthFlowHost& host = model_.host();
    // Captures the host object, so the chooser can still be called after this function returns, as
    // long as the host lives.
    auto chooser = [&host](std::function<void()> onClose) { return host.makeBackendChooser(std::move(onClose)); };
    auto back = [this] { model_.back(); };
    QWidget* next = nullptr;
    switch (screen) {
    case FlowScreen::splash: next = makeSplash(); break;
    case FlowScreen::onboarding: next = host.makeOnboarding([this] { model_.onboardingFinished(); }); break;
    case FlowScreen::dashboard: next = host.makeDashboard(); break;
    case FlowScreen::code:
        // The dereference relies on a code being pending whenever the model selects this screen.
        next = new CodeView(auth, telemetry_, auth.pendingEmailCode()->email, back, clock_, chooser);
        break;
    case FlowScreen::email: next = new EmailView(auth, telemetry_, back, clock_, chooser); break;
    case FlowScreen::choice:
        next = new SignInView(auth, telemetry_, [this] { model_.chooseEmail(); }, clock_, chooser);
        break;
    }
    currentScreen_ = screen;
    current_ = next;
    if (next) {
        next->setParent(this);
        // Centres the page: 900 wide in a 1200 window, it starts at x = 150.
        next->move((width() - next->width()) / 2, (height() - next->height()) / 2);
        next->show();
        // The control that had the keyboard went with the old screen (signing in, signing out): the new
        // screen's first control takes it, unless the screen put it somewhere itself, or will once its
        // field is enabled (the code page, shown while the store still works): it moves there once, not
        // through "Back" on the way, which a screen reader would speak.
        const QWidget* focus = window()->focusWidget();
        // Null for widgets that are not a SignInScreen, such as the splash; those count as having
        // no focus pending.
        const auto* page = qobject_cast<const SignInScreen*>(next);
        const bool pageWillPlaceIt = page && page->keyboardPending();
        if (!pageWillPlaceIt && (keyboardOnOld || !focus || !focus->isVisible())) ui::focusFirstControl(next);
    }
    // Before the first show event nothing is reported; showEvent then reports the current screen.
    if (appeared_) model_.screenAppeared(screen);
    placeBanner();
}

void AuthFlow::resizeEvent(QResizeEvent*) {
    if (current_) {
        // Only these two fill the window; the other screens keep their size and are just centred
        // again.
        if (currentScreen_ == FlowScreen::onboarding || currentScreen_ == FlowScreen::dashboard) current_->resize(size());
        current_->move((width() - current_->width()) / 2, (height() - current_->height()) / 2);
    }
    placeBanner();
}

void AuthFlow::placeBanner() {
    // The banner is rebuilt each time, since text and width may both have changed. The pointer is
    // cleared so that banner() returns null when there is nothing to show.
    delete banner_;
    banner_ = nullptr;
    const AuthStore& auth = model_.auth();
    std::optional<QString> text;
    // The splash, email and code screens get no banner, even if the store holds a message.
    if (currentScreen_ == FlowScreen::onboarding || currentScreen_ == FlowScreen::dashboard) text = auth.warningMessage();
    else if (currentScreen_ == FlowScreen::choice) text = auth.sessionEndedMessage();
    if (!text) return;
    banner_ = new ui::WarningBanner(*text, this);
    const int w = width();
    // The height depends on the width, so it is asked for at the full window width.
    banner_->resize(w, banner_->heightForWidth(w));
    // The banner may not take the whole width: centre what it took.
    banner_->move((w - banner_->width()) / 2, 12);
    banner_->show();
    // The screen is a sibling widget, so the banner has to be lifted above it.
    banner_->raise();
}

}  // namespace orvelle::identity
