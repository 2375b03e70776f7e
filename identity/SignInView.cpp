/*
 * Builds the sign-in page once in the constructor, then keeps it matching two sources: the store's
 * state and the choice pressed in the model. Clicks go to the model, or for a restore retry
 * straight to the store, and their handlers touch no widget here. Signals from both sources lead
 * to refresh(), which works out button looks, the status area and the keyboard focus afresh.
 * Between calls refresh() remembers only the pressed choice, so that the keyboard can return to
 * it.
 */
#include "identity/SignInView.h"

#include "identity/Wordmark.h"
#include "identity/SignInArt.h"
#include "identity/SignInParts.h"
#include "identity/SignInRules.h"
#include "ui/Font.h"
#include "ui/LabelLinkButtons.h"
#include "ui/ProviderButton.h"
#include "ui/Theme.h"
#include "ui/ToastCenter.h"

#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvelle::identity {

namespace {


QWidget* rule() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own, so without this the palette colour set
    // below would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ui::Theme::lineRuleWarm);
    line->setPalette(palette);
    return line;
}

QWidget* dividerRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    layout->addWidget(rule(), 1, Qt::AlignVCenter);
    auto* orText = new QLabel(QStringLiteral("OR"));
    QFont font = ui::Font::system(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.92);
    orText->setFont(font);
    orText->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Theme::inkDivider.name()));
    layout->addWidget(orText);
    layout->addWidget(rule(), 1, Qt::AlignVCenter);
    return row;
}

}  // namespace

SignInView::SignInView(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onChooseEmail,
                             Clock& clock, AuthPage::ChooserFactory chooser, QWidget* parent)
    : SignInScreen({}, parent), model_(auth, telemetry, std::move(onChooseEmail)) {
    QVBoxLayout* layout = column();
    layout->addWidget(new AuthHeading(QStringLiteral("Sign in"), std::nullopt));
    layout->addWidget(SignInParts::gap(12 - 10));

    providerGroup_ = new QWidget;
    auto* group = new QVBoxLayout(providerGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(10);
    // The index is a contract: refresh() pairs buttons_[i] with the same place in its provider
    // list, and the header's accessors read 0, 1 and 2 as Apple, Google and e-mail.
    buttons_[0] = new ui::ProviderButton(SignInArt::path("IconApple"), QSizeF(15, 18), QStringLiteral("Continue with Apple"),
                                        true, false, [this] { model_.choose(SocialProvider::apple); });
    buttons_[1] = new ui::ProviderButton(SignInArt::path("IconGoogle"), QSizeF(17, 17),
                                        QStringLiteral("Continue with Google"), false, false,
                                        [this] { model_.choose(SocialProvider::google); });
    buttons_[2] = new ui::ProviderButton(SignInArt::path("IconMail"), QSizeF(17, 17), QStringLiteral("Continue with email"),
                                        false, false, [this] { model_.chooseEmail(); });
    group->addWidget(buttons_[0]);
    group->addWidget(buttons_[1]);
    group->addWidget(dividerRow());
    group->addWidget(buttons_[2]);
    for (int i = 0; i < 3; ++i) {
        buttons_[i]->setAccessibleName(buttons_[i]->label().text);
        // The button owns the effect once it is set, so fades_ only borrows it.
        fades_[i] = new QGraphicsOpacityEffect(buttons_[i]);
        fades_[i]->setEnabled(false);
        buttons_[i]->setGraphicsEffect(fades_[i]);
    }
    layout->addWidget(providerGroup_);

    // The status area keeps its 34 points whatever it shows, and grows only for a failure of more lines.
    auto* status = new QWidget;
    status->setMinimumHeight(34);
    status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    status->setAccessibleName(QStringLiteral("Status"));
    auto* stack = new QStackedLayout(status);
    // StackAll shows the pages together instead of the current one alone, so refresh() picks what
    // is seen by hiding rows and emptying the failure line.
    stack->setStackingMode(QStackedLayout::StackAll);
    failure_ = new SignInMessage(34, 13, SignInParts::failureRed, Qt::AlignHCenter | Qt::AlignVCenter);
    // The stack keeps the failure line on top of the rows below, even while it is empty: the clicks meant
    // for their buttons pass through it.
    failure_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(failure_);
    waitRow_ = new QWidget;
    auto* wait = new QHBoxLayout(waitRow_);
    wait->setContentsMargins(0, 0, 0, 0);
    wait->setSpacing(4);
    wait->addStretch(1);
    auto* waitText = SignInParts::textLabel(QStringLiteral("Finish signing in in your browser."), 13, ui::Theme::inkSecondary);
    wait->addWidget(waitText);
    cancel_ = SignInParts::ghostButton(QStringLiteral("Cancel"), false, ui::Theme::inkSecondary,
                                       [this] { model_.cancelBrowserWait(); });
    wait->addWidget(cancel_);
    wait->addStretch(1);
    stack->addWidget(waitRow_);
    // A stored session the keyring would not give up: the failure, with the retry it asks for.
    retryRow_ = new QWidget;
    auto* retry = new QHBoxLayout(retryRow_);
    retry->setContentsMargins(0, 0, 0, 0);
    retry->setSpacing(4);
    retry->addStretch(1);
    retryText_ = SignInParts::textLabel(QString(), 13, SignInParts::failureRed);
    retry->addWidget(retryText_);
    // Retrying bypasses the model: the lambda holds the store by reference, so the store must
    // outlive this button.
    retryButton_ = SignInParts::ghostButton(QStringLiteral("Try again"), false, ui::Theme::inkSecondary,
                                            [&auth] { auth.retryRestore(); });
    retry->addWidget(retryButton_);
    retry->addStretch(1);
    stack->addWidget(retryRow_);
    layout->addWidget(status);

    layout->addWidget(SignInParts::gap(4 - 10 + 10));
    // The three-string arg() fills the places in one pass, so a percent sequence inside a URL,
    // such as %20, is not mistaken for a place of its own; %3 colours both links.
    legal_ = new QLabel(QStringLiteral("By continuing you agree to our <a href=\"%1\" style=\"color:%3\">Terms</a> and "
                                       "<a href=\"%2\" style=\"color:%3\">Privacy Policy</a>.")
                            .arg(SignInModel::legalTermsURL().toString(), SignInModel::legalPrivacyURL().toString(),
                                 ui::Theme::inkLegal.name()));
    QFont legalFont = ui::Font::system(12);
    legalFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.16);
    legal_->setFont(legalFont);
    legal_->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Theme::inkLegal.name()));
    legal_->setAlignment(Qt::AlignHCenter);
    legal_->setWordWrap(true);
    legal_->setFixedWidth(334);
    legal_->setTextFormat(Qt::RichText);
    new ui::LabelLinkButtons(*legal_, [this](const QString& link) {
        model_.openLegalLink(QUrl(link), [](const QUrl& url) { QDesktopServices::openUrl(url); });
    });
    layout->addWidget(legal_);
    finishPage(clock, std::move(chooser));

    // The store's state and the pressed choice change separately, so each has its own connection;
    // the direct call gives the page its first look before either signal arrives.
    connect(&auth, &AuthStore::stateChanged, this, &SignInView::refresh);
    connect(&model_, &SignInModel::pressedChanged, this, &SignInView::refresh);
    refresh();
}

// With the keyboard on Google when work begins, that button is stored, the group is disabled and
// Cancel takes the focus if the wait row shows. When work ends, the group is enabled first, then
// Google gets the focus back and the stored choice is cleared.
void SignInView::refresh() {
    const AuthStore& auth = model_.auth();
    const bool working = auth.isWorking();
    const std::optional<SocialProvider> kinds[3] = {SocialProvider::apple, SocialProvider::google, std::nullopt};
    for (int i = 0; i < 3; ++i) {
        const auto look = signin::choiceButtonLook(kinds[i], model_.pressed(), working);
        buttons_[i]->setBusy(look.busy);
        // An effect at full opacity is switched off, so the button draws itself as usual.
        fades_[i]->setOpacity(look.opacity);
        fades_[i]->setEnabled(look.opacity < 1);
    }
    // The choices are disabled while a sign-in works, which takes the keyboard from the one pressed: it
    // waits on Cancel while the browser is awaited and comes back to that choice once it can be pressed again
    // (a failure, a cancelled wait), never left nowhere.
    QWidget* focus = window()->focusWidget();
    if (working && !pressedChoice_ && focus && providerGroup_->isAncestorOf(focus)) pressedChoice_ = focus;
    providerGroup_->setEnabled(!working);
    const auto status = signin::choiceStatus(auth.failureMessage().has_value(), working, model_.pressed());
    // The failure sentence appears in one place at a time: in the retry row when a retry is
    // offered, otherwise in failure_. Reading the message below relies on choiceStatus() answering
    // failed only when its first argument is true.
    const bool offersRetry = status == signin::ChoiceStatus::failed && auth.offersRestoreRetry();
    failure_->setText(status == signin::ChoiceStatus::failed && !offersRetry ? auth.failureMessage() : std::nullopt);
    waitRow_->setVisible(status == signin::ChoiceStatus::waitingForBrowser);
    // The button says "Try again": the sentence leaves it out, as a failure toast's does.
    if (offersRetry) retryText_->setText(ui::ToastCenter::retryText(*auth.failureMessage()));
    retryRow_->setVisible(offersRetry);
    if (!pressedChoice_) return;
    // isVisibleTo(this) asks about the row itself, so a hidden page does not count against it.
    // While working without a wait row nothing is focused, but the choice stays stored for a later
    // refresh.
    QWidget* keyboardTo = working ? (waitRow_->isVisibleTo(this) ? cancel_ : nullptr) : pressedChoice_.data();
    // Cleared only after keyboardTo has taken it, and even if the focus cannot be given, so the
    // next sign-in stores its own choice.
    if (!working) pressedChoice_ = nullptr;
    if (keyboardTo && keyboardTo->isVisible() && keyboardTo->isEnabled()) keyboardTo->setFocus(Qt::OtherFocusReason);
}

}  // namespace orvelle::identity
