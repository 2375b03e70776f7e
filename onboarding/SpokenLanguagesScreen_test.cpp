#include "onboarding/SpokenLanguagesScreen.h"

#include "core/UserDefaults.h"
#include "onboarding/SetupPage.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settings/LanguagesSheet.h"
#include "settings/SpokenLanguagesPicker.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/TabWalk.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>

#include <functional>
#include <memory>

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

namespace {

// Where a control is drawn, outermost first: its place on screen, or, inside a scroll area, the area's
// place and then the control's place in the scrolled content (the list scrolls as Tab goes down it).
QList<QPoint> drawnAt(const QWidget* w) {
    QList<QPoint> at;
    const QWidget* item = w;
    QPoint point = w->rect().center();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QScrollArea*>(p);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(item)) continue;
        at.prepend(item->mapTo(area->widget(), point));
        item = area;
        point = QPoint(0, 0);
    }
    at.prepend(item->mapToGlobal(point));
    return at;
}

// Whether `to` comes after `from` reading the screen: lower down, or further right on the same line.
bool readsAfter(const QList<QPoint>& from, const QList<QPoint>& to) {
    for (qsizetype i = 0; i < std::min(from.size(), to.size()); ++i) {
        const QPoint a = from[i], b = to[i];
        if (std::abs(a.y() - b.y()) > 2) return b.y() > a.y();
        if (a.x() != b.x()) return b.x() > a.x();
    }
    return true;
}

// A control Tab reached: the name a screen reader says, and where the control is drawn.
struct ReachedStop {
    QString name;
    QList<QPoint> at;
};

// Presses Tab from `first` until the focus is back on it, recording every control on the way (`first` too).
QList<ReachedStop> tabRound(QWidget* first) {
    QList<ReachedStop> stops;
    for (QWidget* w : QList<QWidget*>{first} + orvelle::testing::tabWalk(first, 400, [first](QWidget* w) { return w == first; }))
        stops.append({orvelle::testing::spokenName(w), drawnAt(w)});
    return stops;
}

// The first step Tab takes against the screen's order: up, or to the left on the same line.
QString firstStepAgainstTheScreen(const QList<ReachedStop>& stops) {
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (!readsAfter(stops[i - 1].at, stops[i].at)) return stops[i - 1].name + QStringLiteral(" \u2192 ") + stops[i].name;
    return {};
}

QStringList namesOf(const QList<ReachedStop>& stops) {
    QStringList names;
    for (const ReachedStop& s : stops) names << s.name;
    return names;
}

// The Tab stops of a picker as drawn: the chips' remove buttons, the search field, the rows shown.
QStringList pickerStops(const settingsmodels::SpokenLanguages& languages, const settings::SpokenLanguagesPicker& picker) {
    QStringList names;
    for (const auto& e : languages.chosen()) names << QStringLiteral("Remove ") + e.name;
    names << settings::SpokenLanguagesPicker::searchAccessibleName;
    for (const QString& code : picker.shownCodes()) names << settingsmodels::SpokenLanguage::find(code)->name;
    return names;
}

// Both pickers as the user meets them: the window, its picker, the control Tab starts from (the one drawn
// highest), and the controls drawn before and after the picker.
struct PickerHost {
    std::unique_ptr<QWidget> window;
    settings::SpokenLanguagesPicker* picker = nullptr;
    std::function<QWidget*()> first;
    QStringList above, below;
};

PickerHost languagesSheet(settingsmodels::SpokenLanguages& languages) {
    auto* sheet = settings::LanguagesSheet::spoken(languages, [] {});
    QWidget* close = nullptr;
    for (auto* b : sheet->findChildren<QAbstractButton*>())
        if (b->accessibleName() == QStringLiteral("Close")) close = b;
    return {std::unique_ptr<QWidget>(sheet), sheet->picker(), [close] { return close; }, {QStringLiteral("Close")},
            {QStringLiteral("Done")}};
}

PickerHost onboardingStep(settingsmodels::SpokenLanguages& languages) {
    auto* screen = new SpokenLanguagesScreen(languages, [] {}, [] {});
    auto* picker = screen->picker();
    // The chips are made anew on every change: the first remove button is looked up when Tab starts.
    const auto first = [picker] {
        const auto buttons = picker->findChildren<QAbstractButton*>();
        QAbstractButton* top = nullptr;
        for (auto* b : buttons)
            if (b->isVisible() && b->accessibleName().startsWith(QStringLiteral("Remove ")) &&
                (!top || b->mapToGlobal(QPoint()).x() < top->mapToGlobal(QPoint()).x()))
                top = b;
        return static_cast<QWidget*>(top);
    };
    return {std::unique_ptr<QWidget>(screen), picker, first, {}, {QStringLiteral("Back"), QStringLiteral("Continue")}};
}

}  // namespace

// Tab walks each picker as it is drawn, top to bottom and left to right: (the sheet's close control,) the
// chosen languages' remove buttons, the search field, the rows, then the buttons at the bottom; also once
// the chips or the rows were made anew.
TEST(SpokenLanguagesPickers, TabFollowsTheScreen) {
    struct Host {
        const char* name;
        PickerHost (*make)(settingsmodels::SpokenLanguages&);
    };
    struct Change {
        const char* name;
        std::function<void(settingsmodels::SpokenLanguages&, settings::SpokenLanguagesPicker&)> apply;
    };
    const Host hosts[] = {{"languages sheet", languagesSheet}, {"onboarding step", onboardingStep}};
    const Change changes[] = {
        {"as opened", [](auto&, auto&) {}},
        {"a language picked from the list",
         [](auto&, settings::SpokenLanguagesPicker& picker) {
             static_cast<QAbstractButton*>(picker.row(QStringLiteral("es")))->click();
         }},
        {"a language removed by its chip", [](auto& languages, auto&) { languages.toggle(QStringLiteral("fr")); }},
        {"the list searched", [](auto&, settings::SpokenLanguagesPicker& picker) { picker.searchField()->setText("an"); }},
    };
    for (const Host& host : hosts) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(host.name) + ", " + change.name);
            InMemoryUserDefaults defaults;
            orvelle::testing::ManualClock clock;
            settingsmodels::SpokenLanguages languages(defaults, clock, [] { return QStringList{"en_US"}; });
            languages.setPicked({"en", "fr", "de"});
            PickerHost h = host.make(languages);
            h.window->show();
            h.window->activateWindow();
            ASSERT_TRUE(orvelle::testing::waitUntil([&] { return h.window->isActiveWindow(); }));
            change.apply(languages, *h.picker);
            // New chips and rows show, and the old ones go, once the loop runs.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget* first = h.first();
            ASSERT_NE(first, nullptr);
            const QList<ReachedStop> round = tabRound(first);
            EXPECT_EQ(namesOf(round), h.above + pickerStops(languages, *h.picker) + h.below);
            EXPECT_EQ(firstStepAgainstTheScreen(round), QString());
        }
    }
}

// A chip removed by the keyboard does not leave it with nothing: it goes on to the chip now in its place,
// and after the last chip to the search field.
TEST(SpokenLanguagesPickers, RemovingAChipByKeyboardKeepsTheKeyboardInThePicker) {
    InMemoryUserDefaults defaults;
    orvelle::testing::ManualClock clock;
    settingsmodels::SpokenLanguages languages(defaults, clock, [] { return QStringList{"en_US"}; });
    languages.setPicked({"en", "fr", "de"});
    PickerHost h = languagesSheet(languages);
    h.window->show();
    h.window->activateWindow();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return h.window->isActiveWindow(); }));
    const auto removeButton = [&](const QString& name) -> QAbstractButton* {
        for (auto* b : h.picker->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName() == QStringLiteral("Remove ") + name) return b;
        return nullptr;
    };
    const auto focusedName = [] { return QApplication::focusWidget() ? orvelle::testing::spokenName(QApplication::focusWidget()) : QString(); };
    for (const auto& [removed, next] : {std::pair<QString, QString>{"French", "Remove German"}, {"German", settings::SpokenLanguagesPicker::searchAccessibleName}}) {
        SCOPED_TRACE(removed.toStdString());
        QAbstractButton* button = removeButton(removed);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(focusedName(), next);
    }
}
