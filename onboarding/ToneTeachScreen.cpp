/*
 * Makes the tone film, frames it as the artwork of a set-up page and passes the caller's two
 * callbacks on to that page. The screen keeps pointers to the film and the page for its accessors.
 */
#include "onboarding/ToneTeachScreen.h"

#include "onboarding/OptimiseIntroScreen.h"
#include "onboarding/SetupPage.h"
#include "onboarding/ToneDemo.h"

namespace orvelle::onboarding {

ToneTeachScreen::ToneTeachScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent), film_(new ToneDemo(clock)) {
    setFixedSize(1000, 660);
    page_ = new SetupPage(
        {SetupTitle::withBold(QStringLiteral("Different moments, "), QStringLiteral("different tones."), {}),
         QStringLiteral("Formal for your boss. Casual with friends. Choose the tone, Orvelle types it."),
         QStringLiteral("Continue"), std::move(onNext), std::move(onBack), 440, {500, 246}, 1.0},
        makeFilmArt(QStringLiteral("TONE"), film_), this);
    // No layout places the page; the fixed size makes this one placement enough.
    page_->setGeometry(rect());
}

}  // namespace orvelle::onboarding
