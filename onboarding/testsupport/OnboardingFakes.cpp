/*
 * Finds the button that moves an onboarding step on by trying known screen types in turn; `screen`
 * must not be null.
 */
#include "onboarding/testsupport/OnboardingFakes.h"

#include "onboarding/JustSayItScreen.h"
#include "onboarding/SetupPage.h"
#include "onboarding/SetupPermissionsScreen.h"

namespace orvelle::testing {

QAbstractButton* continueOf(QWidget* screen) {
    if (auto* p = qobject_cast<onboarding::SetupPermissionsScreen*>(screen)) return p->continueButton();
    if (auto* j = qobject_cast<onboarding::JustSayItScreen*>(screen)) return j->nextButton();
    if (auto* page = qobject_cast<onboarding::SetupPage*>(screen)) return page->cta();
    // Returns from its first pass; no page at all falls through to null.
    for (auto* page : screen->findChildren<onboarding::SetupPage*>()) return page->cta();
    return nullptr;
}

}  // namespace orvelle::testing
