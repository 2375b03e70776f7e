/*
 * Puts the translation film on a setup page with its own wording, handing the continue and back
 * callbacks to that page.
 */
#include "onboarding/MacTranslateTeachScreen.h"

#include "onboarding/MacOptimiseIntroScreen.h"
#include "onboarding/MacSetupPage.h"
#include "onboarding/MacTranslationDemo.h"

namespace orvelle {

MacTranslateTeachScreen::MacTranslateTeachScreen(Clock& clock, std::function<void()> onNext,
                                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), film_(new MacTranslationDemo(clock)) {
    // The size must be fixed before rect() is read below, or the page would take the widget's
    // default size.
    setFixedSize(1000, 660);
    page_ = new MacSetupPage(
        {MacSetupTitle::withBold(QStringLiteral("Speak one language, "), QStringLiteral("write another."), {}),
         QStringLiteral("Talk the way you think. Orvelle types it in the language you choose."),
         QStringLiteral("Continue"), std::move(onNext), std::move(onBack), 440, {500, 246}, 1.0},
        makeFilmArt(QStringLiteral("TRANSLATE"), film_), this);
    page_->setGeometry(rect());
}

}  // namespace orvelle
