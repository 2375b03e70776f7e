#include "onboarding/SpokenLanguagesScreen.h"

#include "core/UserDefaults.h"
#include "onboarding/SetupPage.h"
#include "settingsmodels/SpokenLanguages.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;

TEST(SpokenLanguagesScreen, ContinueRecordsThatTheUserWasAsked) {
    InMemoryUserDefaults defaults;
    orvelle::testing::ManualClock clock;
    settingsmodels::SpokenLanguages languages(defaults, clock, [] { return QStringList{"de_DE", "en_GB", "de_AT"}; });
    languages.seedFromSystemLanguages();
    EXPECT_EQ(languages.picked(), (QStringList{"de", "en"}));
    int next = 0, back = 0;
    SpokenLanguagesScreen screen(languages, [&] { ++next; }, [&] { ++back; });
    orvelle::testing::renderAndSave(screen, "onboarding-languages");
    EXPECT_FALSE(languages.hasAsked());
    screen.page()->cta()->click();
    EXPECT_TRUE(languages.hasAsked());
    EXPECT_TRUE(defaults.boolean("languages.prototype.asked"));
    EXPECT_EQ(next, 1);
    screen.page()->backButton()->click();
    EXPECT_EQ(back, 1);
}
