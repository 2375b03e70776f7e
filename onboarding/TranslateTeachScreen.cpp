/*
 * Makes the translation film, frames it as the artwork of a set-up page and passes the caller's
 * two callbacks on to that page. The screen itself only fixes the size and keeps pointers to the
 * film and the page.
 */
#include "onboarding/TranslateTeachScreen.h"

#include "onboarding/OptimiseIntroScreen.h"
#include "onboarding/SetupPage.h"
#include "onboarding/TranslationDemo.h"

namespace orvelle::onboarding {

TranslateTeachScreen::TranslateTeachScreen(Clock& clock, std::function<void()> onNext,
                                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), film_(new TranslationDemo(clock)) {
    setFixedSize(1000, 660);
    page_ = new SetupPage(
        {SetupTitle::withBold(QStringLiteral("Speak one language, "), QStringLiteral("write another."), {}),
         QStringLiteral("Talk the way you think. Orvelle types it in the language you choose."),
         QStringLiteral("Continue"), std::move(onNext), std::move(onBack), 440, {500, 246}, 1.0},
        makeFilmArt(QStringLiteral("TRANSLATE"), film_), this);
    // The page is placed by hand, once, which is enough because the screen cannot be resized.
    page_->setGeometry(rect());
}

}  // namespace orvelle::onboarding
