/*
 * Checks the texts and targets chosen for a step, the hole and callbacks of a live overlay, and
 * the card's keyboard handling and layout. The live tests put the tour on the stack as a child of
 * a window declared before it, so the tour is destroyed first and the window does not delete it a
 * second time. setStep builds a new card, so the tests ask for card() after it and not before.
 */
#include "settings/LanguagesTour.h"

#include "testing/EventLoop.h"
#include "ui/TextLabel.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QLayout>

#include <algorithm>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
using Text = settingsmodels::LanguagesTourCardText;

TEST(LanguagesTour, CardTextsPerStep) {
    const Text asked = Text::of(settingsmodels::LanguagesTourStep::intro, true, "English, French and German");
    EXPECT_EQ(asked.title, "Change your language selection anytime.");
    EXPECT_EQ(asked.body,
              "You picked English, French and German during setup. Here's where to add or change them later.");
    EXPECT_EQ(Text::of(settingsmodels::LanguagesTourStep::intro, false, "").title, "Speak more than one language?");
    const Text open = Text::of(settingsmodels::LanguagesTourStep::openYou, true, "");
    EXPECT_EQ(open.stepLabel, "Step 2 of 3");
    EXPECT_EQ(open.primary, std::nullopt);
    EXPECT_EQ(open.secondary, "Skip");
    EXPECT_EQ(Text::of(settingsmodels::LanguagesTourStep::languages, true, "").stepLabel, "Step 3 of 3");
    const Text done = Text::of(settingsmodels::LanguagesTourStep::done, true, "English");
    EXPECT_EQ(done.eyebrow, Text::Eyebrow::check);
    EXPECT_EQ(done.body, "Orvelle listens for English when you dictate. You can change them here anytime.");
    EXPECT_EQ(settingsmodels::LanguagesTourRules::target(settingsmodels::LanguagesTourStep::intro), std::nullopt);
    EXPECT_EQ(settingsmodels::LanguagesTourRules::target(settingsmodels::LanguagesTourStep::done), settingsmodels::TourTarget::languages);
}

TEST(LanguagesTour, HoleLetsClicksThroughAndButtonsActPerStep) {
    int next = 0, end = 0;
    QWidget window;
    window.resize(900, 600);
    LanguagesTour tour([&] { ++next; }, [&] { ++end; }, &window);
    tour.resize(window.size());
    tour.setTargets({{settingsmodels::TourTarget::you, QRectF(20, 100, 160, 32)}});
    tour.setStep(settingsmodels::LanguagesTourStep::intro, true, "English and French");
    // The position of "you" is known, but the intro points at nothing, so there is still no hole.
    EXPECT_EQ(tour.hole(), std::nullopt);
    orvelle::testing::renderAndSave(tour, "languages-tour-intro", Qt::white);
    // Buttons are found in the order they were made, the main one first; on the intro that one
    // calls onNext.
    tour.card()->findChildren<QAbstractButton*>().first()->click();  // Show me
    EXPECT_EQ(next, 1);

    tour.setStep(settingsmodels::LanguagesTourStep::openYou, true, "English and French");
    ASSERT_TRUE(tour.hole().has_value());
    // The hole is 6 px larger than the control on each side: 20 - 6 = 14, 100 - 6 = 94, 160 + 12 =
    // 172, 32 + 12 = 44.
    EXPECT_EQ(*tour.hole(), QRectF(14, 94, 172, 44));
    EXPECT_FALSE(tour.mask().contains(QPoint(100, 116)));  // inside the hole: not ours
    EXPECT_TRUE(tour.mask().contains(QPoint(400, 300)));
    orvelle::testing::renderAndSave(tour, "languages-tour-open-you", Qt::white);
    // This step has no main button, so the first one found is the secondary, which calls onEnd.
    tour.card()->findChildren<QAbstractButton*>().first()->click();  // Skip
    EXPECT_EQ(end, 1);

    tour.setStep(settingsmodels::LanguagesTourStep::languages, true, "English and French");
    EXPECT_EQ(tour.hole(), std::nullopt);  // the languages row is not on screen: the whole window dims
    tour.setStep(settingsmodels::LanguagesTourStep::done, true, "English and French");
    orvelle::testing::renderAndSave(tour, "languages-tour-done", Qt::white);
}

// The card over the whole dimmed page keeps the keyboard: Tab and Shift+Tab go round its buttons, never to
// the page behind, and Escape ends the tour as "Not now" does.
TEST(LanguagesTour, TheCardKeepsTheKeyboardAndEscapeEndsTheTour) {
    int end = 0;
    QWidget window;
    window.resize(900, 600);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &window);
    // Makes the button reachable by Tab, so that focus leaving the card would have somewhere to
    // go.
    behind->setFocusPolicy(Qt::TabFocus);
    LanguagesTour tour([] {}, [&] { ++end; }, &window);
    tour.resize(window.size());
    tour.setStep(settingsmodels::LanguagesTourStep::intro, true, "English and French");
    window.show();
    window.activateWindow();
    // Until the window is active no widget has the keyboard, and focusWidget() below would be
    // null.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return window.isActiveWindow(); }));
    const auto buttons = tour.card()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons.first()->setFocus(Qt::TabFocusReason);
    // With the two buttons counted 0 and 1, the keys lead from 0 to 1, 0, 1, then back to 0 and 1,
    // so both directions pass an end of the list and wrap.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(tour.card()->isAncestorOf(QApplication::focusWidget()))
            << "the keyboard left the card for " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
    // Sent to the focused button, which leaves Escape unhandled, so it travels up through the card
    // to the tour.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(end, 1);
}

// Each text of the card is laid out whole at the card's width, above the next: a title that wraps pushes
// the body down instead of hiding its second line under it.
TEST(LanguagesTour, EveryTextOfTheCardIsLaidOutWhole) {
    using Step = settingsmodels::LanguagesTourStep;
    for (const Step step : {Step::intro, Step::openYou, Step::languages, Step::done}) {
        SCOPED_TRACE(int(step));
        QWidget window;
        // The layout runs as for a shown window, with nothing put on the screen.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(900, 600);
        LanguagesTour tour([] {}, [] {}, &window);
        tour.resize(window.size());
        tour.setStep(step, true, "English, French and German");
        window.show();
        QWidget* card = tour.card();
        // Applies any pending layout now, so that the positions measured below are final.
        card->layout()->activate();
        auto labels = card->findChildren<ui::TextLabel*>();
        ASSERT_GE(labels.size(), 2);
        // Top to bottom, so that each label's predecessor in the list is also the one above it on
        // the card.
        std::ranges::sort(labels, {}, [](QWidget* w) { return w->y(); });
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const std::string text = labels[i]->block().text().toStdString();
            EXPECT_GE(labels[i]->height(), labels[i]->heightForWidth(labels[i]->width())) << text;
            if (i > 0) {
                // bottom() of a QRect is its last row, y + height - 1: a label at y = 18 and 20
                // high ends at 37, so the next may start at 38.
                EXPECT_GE(labels[i]->y(), labels[i - 1]->geometry().bottom() + 1) << text << " overlaps the text above";
            }
        }
        std::vector<QWidget*> parts(labels.begin(), labels.end());
        for (auto* button : card->findChildren<QAbstractButton*>()) {
            EXPECT_GT(button->y(), labels.back()->geometry().bottom()) << button->accessibleName().toStdString();
            parts.push_back(button);
        }
        std::ranges::sort(parts, {}, [](QWidget* w) { return w->geometry().bottom(); });
        EXPECT_LE(parts.back()->geometry().bottom(), card->height()) << "the card holds its last row";
    }
}
