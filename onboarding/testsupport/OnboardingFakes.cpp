#include "onboarding/testsupport/OnboardingFakes.h"

#include "onboarding/MacJustSayItScreen.h"
#include "onboarding/MacSetupPage.h"
#include "onboarding/MacSetupPermissionsScreen.h"

namespace orvelle::testing {

QAbstractButton* continueOf(QWidget* screen) {
    if (auto* p = qobject_cast<MacSetupPermissionsScreen*>(screen)) return p->continueButton();
    if (auto* j = qobject_cast<MacJustSayItScreen*>(screen)) return j->nextButton();
    if (auto* page = qobject_cast<MacSetupPage*>(screen)) return page->cta();
    for (auto* page : screen->findChildren<MacSetupPage*>()) return page->cta();
    return nullptr;
}

}  // namespace orvelle::testing
