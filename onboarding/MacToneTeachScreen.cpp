/*
 * Wraps the tone film in a standard setup page that fills the widget and carries the title, text
 * and both navigation callbacks.
 */
#include "onboarding/MacToneTeachScreen.h"

#include "onboarding/MacOptimiseIntroScreen.h"
#include "onboarding/MacSetupPage.h"
#include "onboarding/MacToneDemo.h"

namespace orvelle {

MacToneTeachScreen::MacToneTeachScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent), film_(new MacToneDemo(clock)) {
    setFixedSize(1000, 660);
    // Assigned in the body because page_ is declared before film_: in the initialiser list it
    // would be set first and read film_ too early.
    page_ = new MacSetupPage(
        {MacSetupTitle::withBold(QStringLiteral("Different moments, "), QStringLiteral("different tones."), {}),
         QStringLiteral("Formal for your boss. Casual with friends. Choose the tone, Orvelle types it."),
         QStringLiteral("Continue"), std::move(onNext), std::move(onBack), 440, {500, 246}, 1.0},
        makeFilmArt(QStringLiteral("TONE"), film_), this);
    page_->setGeometry(rect());
}

}  // namespace orvelle
