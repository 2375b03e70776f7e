#include "onboarding/SpokenLanguagesScreen.h"

#include "core/UserDefaults.h"
#include "onboarding/SetupPage.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settings/SpokenLanguagesPicker.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/Screens.h"

#include <QLineEdit>
#include <QScrollArea>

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

// Five long names wrap onto a second row of chips: the card grows around the picker, centred where it
// was, and the list keeps its height.
TEST(SpokenLanguagesScreen, TheListKeepsItsHeightWhenTheChipsWrap) {
    InMemoryUserDefaults defaults;
    orvelle::testing::ManualClock clock;
    settingsmodels::SpokenLanguages languages(defaults, clock, [] { return QStringList{"uk_UA"}; });
    languages.seedFromSystemLanguages();
    SpokenLanguagesScreen screen(languages, [] {}, [] {});
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.show();
    auto* list = screen.findChild<QScrollArea*>(QStringLiteral("languageList"));
    ASSERT_NE(list, nullptr);
    QWidget* card = screen.picker()->parentWidget();
    const int searchTop = screen.picker()->searchField()->y();
    EXPECT_EQ(list->height(), 176);
    for (const char* code : {"vi", "pt", "tr", "es"}) languages.toggle(QString::fromLatin1(code));
    ASSERT_EQ(languages.picked().size(), 5);
    // A second row of chips pushes the search field down.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return screen.picker()->searchField()->y() > searchTop + 30; }))
        << screen.picker()->searchField()->y() << " from " << searchTop;
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return list->height() == 176; })) << list->height();
    EXPECT_GE(card->height(), screen.picker()->geometry().bottom() + 20);
    EXPECT_NEAR(card->geometry().center().y(), 236, 1);
    QWidget* row = screen.picker()->row(QStringLiteral("uk"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return row->height() >= row->sizeHint().height(); }))
        << row->height() << " of " << row->sizeHint().height();
    orvelle::testing::renderAndSave(screen, "onboarding-languages-two-rows");
}
