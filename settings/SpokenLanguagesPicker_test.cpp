#include "settings/SpokenLanguagesPicker.h"

#include "core/UserDefaults.h"
#include "settings/LanguagesSheet.h"
#include "settingsmodels/LanguagePickerRules.h"
#include "settingsmodels/SpokenLanguages.h"
#include "input/testsupport/AccessibilityBus.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/SheetHost.h"
#include "ui/TextButton.h"
#include "ui/testsupport/TabWalk.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <algorithm>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
namespace rules = settingsmodels::LanguagePickerRules;

namespace {

struct Languages {
    InMemoryUserDefaults defaults;
    orvelle::testing::ManualClock clock;
    settingsmodels::SpokenLanguages model{defaults, clock, [] { return QStringList{"en_US"}; }};
    explicit Languages(const QStringList& picked) { model.setPicked(picked); }
};

QStringList ids(const QList<settingsmodels::SpokenLanguage>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.id;
    return out;
}

}  // namespace

TEST(SpokenLanguagesPicker, OrderAndSearch) {
    Languages l({"fr", "de"});
    const auto order = rules::order(l.model);
    EXPECT_EQ(ids(order).mid(0, 2), (QStringList{"fr", "de"}));
    EXPECT_EQ(order.size(), settingsmodels::SpokenLanguage::catalogue().size());
    EXPECT_EQ(ids(rules::shown(order, " \t")).size(), order.size());  // spaces only: everything
    EXPECT_EQ(ids(rules::shown(order, "  GERM ")), QStringList{"de"});
    EXPECT_EQ(ids(rules::shown(order, "an")).first(), "fr");  // French before the rest: order kept
    const auto native = *settingsmodels::SpokenLanguage::find("ja")->native;
    EXPECT_EQ(ids(rules::shown(order, native)), QStringList{"ja"});
    EXPECT_TRUE(rules::shown(order, "Klingon").isEmpty());
    EXPECT_EQ(rules::noMatchText(" Klingon "), "No language called \u201C Klingon \u201D.");
}

TEST(SpokenLanguagesPicker, LimitsOfFiveAndOne) {
    Languages five({"en", "fr", "de", "es", "it"});
    EXPECT_EQ(rules::rowState(five.model, "nl"), (rules::RowState{false, false}));
    EXPECT_EQ(rules::rowState(five.model, "fr"), (rules::RowState{true, true}));
    EXPECT_TRUE(rules::chipsRemovable(five.model));
    Languages one({"en"});
    EXPECT_EQ(rules::rowState(one.model, "en"), (rules::RowState{true, true}));
    EXPECT_FALSE(rules::chipsRemovable(one.model));
}

TEST(SpokenLanguagesPicker, TogglingKeepsTheRowsWhereTheyAre) {
    Languages l({"en", "fr"});
    SpokenLanguagesPicker picker(l.model, &l.model, SIGNAL(pickedChanged()), 264);
    picker.resize(464, picker.sizeHint().height());
    const QStringList before = picker.shownCodes();
    static_cast<QAbstractButton*>(picker.row("fr"))->click();
    EXPECT_EQ(l.model.picked(), QStringList{"en"});
    EXPECT_EQ(picker.shownCodes(), before);  // frozen order
    static_cast<QAbstractButton*>(picker.row("en"))->click();  // the last one stays
    EXPECT_EQ(l.model.picked(), QStringList{"en"});
    picker.searchField()->setText("germ");
    EXPECT_EQ(picker.shownCodes(), QStringList{"de"});
    static_cast<QAbstractButton*>(picker.row("de"))->click();
    EXPECT_EQ(l.model.picked(), (QStringList{"en", "de"}));
    picker.resetOrder();
    picker.searchField()->clear();
    EXPECT_EQ(picker.shownCodes().mid(0, 2), (QStringList{"en", "de"}));
}

TEST(SpokenLanguagesPicker, RendersTheSheets) {
    Languages l({"en", "fr", "de"});
    int closed = 0;
    std::unique_ptr<LanguagesSheet> sheet(LanguagesSheet::spoken(l.model, [&] { ++closed; }));
    orvelle::testing::renderAndSave(*sheet, "languages-sheet-spoken");
    sheet->picker()->searchField()->setText("  zz ");
    orvelle::testing::renderAndSave(*sheet, "languages-sheet-no-match");
    sheet->doneButton()->click();
    EXPECT_EQ(closed, 1);
    Languages five({"en", "fr", "de", "es", "it"});
    std::unique_ptr<LanguagesSheet> full(LanguagesSheet::spoken(five.model, [] {}));
    orvelle::testing::renderAndSave(*full, "languages-sheet-five");
}

// A screen reader finds the search field by a name of its own, which stays once something is typed (the
// placeholder goes), on the test session's accessibility bus.
TEST(SpokenLanguagesPicker, TheSearchFieldIsNamedOnTheAccessibilityBus) {
    if (!orvelle::testing::inAccessibleChild()) return;
    Languages l({"en"});
    std::unique_ptr<LanguagesSheet> sheet(LanguagesSheet::spoken(l.model, [] {}));
    sheet->show();
    sheet->picker()->searchField()->setText("germ");
    std::vector<orvelle::testing::AccessibleElement> all;
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        all = orvelle::testing::ownShowingElements();
        return std::ranges::any_of(all, [](const auto& e) { return e.role == "text"; });
    }, std::chrono::seconds(20))) << "the sheet never showed on the bus";
    QStringList fields;
    for (const auto& e : all)
        if (e.role == "text") fields << e.name;
    EXPECT_EQ(fields, QStringList{SpokenLanguagesPicker::searchAccessibleName});
}

// A picked language reads as selected, an unpicked one as selectable and not selected, each with its value
// after its name; picking one changes what the bus shows. Read from the test session's accessibility bus.
TEST(SpokenLanguagesPicker, PickedLanguagesAreSelectedOnTheAccessibilityBus) {
    if (!orvelle::testing::inAccessibleChild()) return;
    Languages l({"en", "fr"});
    std::unique_ptr<LanguagesSheet> sheet(LanguagesSheet::spoken(l.model, [] {}));
    sheet->show();
    const auto row = [](const std::vector<orvelle::testing::AccessibleElement>& all, const QString& name) {
        const auto at = std::ranges::find_if(all, [&](const auto& e) { return e.name == name && e.role == "push button"; });
        return at == all.end() ? std::optional<orvelle::testing::AccessibleElement>() : *at;
    };
    std::vector<orvelle::testing::AccessibleElement> all;
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        all = orvelle::testing::ownShowingElements();
        return row(all, "German").has_value();
    }, std::chrono::seconds(20))) << "the rows never showed on the bus";
    struct Case {
        QString name;
        bool selected;
        QString value;
    };
    for (const Case& c : {Case{"English", true, "Picked"}, Case{"French", true, "Picked"}, Case{"German", false, "Not picked"}}) {
        const auto e = row(all, c.name);
        ASSERT_TRUE(e) << c.name.toStdString();
        EXPECT_TRUE(e->selectable) << c.name.toStdString();
        EXPECT_EQ(e->selected, c.selected) << c.name.toStdString();
        EXPECT_EQ(e->description, c.value) << c.name.toStdString();
    }
    l.model.toggle("de");
    EXPECT_TRUE(orvelle::testing::waitUntil([&] {
        const auto german = row(orvelle::testing::ownShowingElements(), "German");
        return german && german->selected && german->description == "Picked";
    }, std::chrono::seconds(20))) << "picking German left it unselected on the bus";
}

// The sheet opens with the keyboard in its search field, so what the person types (at the widget holding
// the keyboard) filters the list at once.
TEST(SpokenLanguagesPicker, TheSheetOpensReadyToFilter) {
    Languages l({"en"});
    QWidget page;
    page.resize(900, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return page.isActiveWindow(); }));
    LanguagesSheet* sheet = LanguagesSheet::spoken(l.model, [] {});
    ui::SheetHost::present(&page, sheet, LanguagesSheet::spokenTexts.title);
    ASSERT_EQ(QApplication::focusWidget(), sheet->picker()->searchField())
        << "the keyboard is on "
        << (QApplication::focusWidget() ? orvelle::testing::spokenName(QApplication::focusWidget()).toStdString() : "nothing");
    QTest::keyClicks(QApplication::focusWidget(), "germ");
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return sheet->picker()->shownCodes() == QStringList{"de"}; }))
        << sheet->picker()->shownCodes().join(", ").toStdString();
}
