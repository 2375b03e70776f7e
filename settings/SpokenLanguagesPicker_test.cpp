/*
 * Checks the language picker from three sides: the rules that order, filter and limit the choice,
 * the widgets driven by clicks, and the sheet as the keyboard and the accessibility bus meet it. A
 * test first makes a Languages fixture and then the picker or sheet, which works on that fixture's
 * model by reference, so the fixture has to be declared first and go last. Tests that need real
 * keyboard focus put the sheet in an active window through SheetInFront.
 */
#include "settings/SpokenLanguagesPicker.h"

#include "core/UserDefaults.h"
#include "settings/LanguagesSheet.h"
#include "settingsmodels/LanguagePickerRules.h"
#include "settingsmodels/SpokenLanguages.h"
#include "input/testsupport/AccessibilityBus.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/FocusVisible.h"
#include "ui/SheetHost.h"
#include "ui/TextButton.h"
#include "ui/testsupport/TabWalk.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
namespace rules = settingsmodels::LanguagePickerRules;

namespace {

// The order of the members matters: they are initialised as declared, and model is built from
// defaults and clock. The fixed en_US answer keeps the machine's own languages out of the tests,
// and setPicked then puts the test's choice in place.
struct Languages {
    InMemoryUserDefaults defaults;
    orvelle::testing::ManualClock clock;
    settingsmodels::SpokenLanguages model{defaults, clock, [] { return QStringList{"en_US"}; }};
    explicit Languages(const QStringList& picked) { model.setPicked(picked); }
};

// The spoken-languages sheet over a page in the window that has the keyboard.
struct SheetInFront {
    QWidget page;
    LanguagesSheet* sheet;
    explicit SheetInFront(Languages& l) {
        page.resize(900, 700);
        page.show();
        page.activateWindow();
        // The result is dropped because a gtest ASSERT cannot be used in a constructor; a test
        // asserts isActive() instead. The sheet is presented only after this wait, since keyboard
        // focus needs an active window.
        orvelle::testing::waitUntil([&] { return page.isActiveWindow(); });
        sheet = LanguagesSheet::spoken(l.model, [] {});
        ui::SheetHost::present(&page, sheet, LanguagesSheet::spokenTexts.title);
    }
    bool isActive() const { return page.isActiveWindow(); }
};

// Keeps order and duplicates, so comparing the result checks the order of the entries too.
QStringList ids(const QList<settingsmodels::SpokenLanguage>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.id;
    return out;
}

}  // namespace

TEST(SpokenLanguagesPicker, OrderAndSearch) {
    Languages l({"fr", "de"});
    const auto order = rules::order(l.model);
    // The picked languages lead in the order they were picked, not by code: fr stays before de.
    // The rest of the catalogue follows, so no entry is lost.
    EXPECT_EQ(ids(order).mid(0, 2), (QStringList{"fr", "de"}));
    EXPECT_EQ(order.size(), settingsmodels::SpokenLanguage::catalogue().size());
    EXPECT_EQ(ids(rules::shown(order, " \t")).size(), order.size());  // spaces only: everything
    // The query is trimmed and compared without regard to case, and part of a name is enough.
    EXPECT_EQ(ids(rules::shown(order, "  GERM ")), QStringList{"de"});
    // The word "French" has no "an" in it, so fr has to match by another name, such as its native
    // one; "German" does contain it but was picked second.
    EXPECT_EQ(ids(rules::shown(order, "an")).first(), "fr");  // French before the rest: order kept
    const auto native = *settingsmodels::SpokenLanguage::find("ja")->native;
    EXPECT_EQ(ids(rules::shown(order, native)), QStringList{"ja"});
    EXPECT_TRUE(rules::shown(order, "Klingon").isEmpty());
    // The message quotes the query as typed, spaces included, although the search itself trims it.
    EXPECT_EQ(rules::noMatchText(" Klingon "), "No language called \u201C Klingon \u201D.");
}

TEST(SpokenLanguagesPicker, LimitsOfFiveAndOne) {
    Languages five({"en", "fr", "de", "es", "it"});
    // Five is the upper limit: an unpicked language then gets false in both fields, while a picked
    // one keeps true in both.
    EXPECT_EQ(rules::rowState(five.model, "nl"), (rules::RowState{false, false}));
    EXPECT_EQ(rules::rowState(five.model, "fr"), (rules::RowState{true, true}));
    EXPECT_TRUE(rules::chipsRemovable(five.model));
    Languages one({"en"});
    // With a single language left its row state is the same as that of other picked rows; the
    // lower limit shows in chipsRemovable, which turns false.
    EXPECT_EQ(rules::rowState(one.model, "en"), (rules::RowState{true, true}));
    EXPECT_FALSE(rules::chipsRemovable(one.model));
}

TEST(SpokenLanguagesPicker, TogglingKeepsTheRowsWhereTheyAre) {
    Languages l({"en", "fr"});
    // The picker learns of a change through the model's signal, so a click goes from the row to
    // the model and back to the picker's refresh.
    SpokenLanguagesPicker picker(l.model, &l.model, SIGNAL(pickedChanged()), 264);
    picker.resize(464, picker.sizeHint().height());
    const QStringList before = picker.shownCodes();
    // Rows are looked up by code at each use, because a rebuild makes new row widgets and a kept
    // pointer could go stale.
    static_cast<QAbstractButton*>(picker.row("fr"))->click();
    EXPECT_EQ(l.model.picked(), QStringList{"en"});
    EXPECT_EQ(picker.shownCodes(), before);  // frozen order
    static_cast<QAbstractButton*>(picker.row("en"))->click();  // the last one stays
    EXPECT_EQ(l.model.picked(), QStringList{"en"});
    picker.searchField()->setText("germ");
    EXPECT_EQ(picker.shownCodes(), QStringList{"de"});
    static_cast<QAbstractButton*>(picker.row("de"))->click();
    EXPECT_EQ(l.model.picked(), (QStringList{"en", "de"}));
    // The picker is not shown in this test, so the order is renewed by hand. The frozen order
    // still had en, fr in front; computed from the present choice it starts with en, de.
    picker.resetOrder();
    picker.searchField()->clear();
    EXPECT_EQ(picker.shownCodes().mid(0, 2), (QStringList{"en", "de"}));
}

TEST(SpokenLanguagesPicker, RendersTheSheets) {
    Languages l({"en", "fr", "de"});
    // Declared before the sheet, whose callback holds a reference to it.
    int closed = 0;
    std::unique_ptr<LanguagesSheet> sheet(LanguagesSheet::spoken(l.model, [&] { ++closed; }));
    orvelle::testing::renderAndSave(*sheet, "languages-sheet-spoken");
    sheet->picker()->searchField()->setText("  zz ");
    orvelle::testing::renderAndSave(*sheet, "languages-sheet-no-match");
    sheet->doneButton()->click();
    EXPECT_EQ(closed, 1);
    // A full choice of five, so the picture has the unpicked rows in the state they take at the
    // limit.
    Languages five({"en", "fr", "de", "es", "it"});
    std::unique_ptr<LanguagesSheet> full(LanguagesSheet::spoken(five.model, [] {}));
    orvelle::testing::renderAndSave(*full, "languages-sheet-five");
}

// A screen reader finds the search field by a name of its own, which stays once something is typed (the
// placeholder goes), on the test session's accessibility bus.
TEST(SpokenLanguagesPicker, TheSearchFieldIsNamedOnTheAccessibilityBus) {
    // Where this is false the test ends at once with nothing checked, so the steps below run only
    // where inAccessibleChild() says they can.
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
    // Every text element is collected, not just the first, so comparing with a list of one name
    // also fails when a second text element shows up.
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
    // Matches the role as well as the name, so a label that merely carries the language's name is
    // not taken for its row. The element is returned as a copy, which lets the last wait below
    // search a temporary list.
    const auto row = [](const std::vector<orvelle::testing::AccessibleElement>& all, const QString& name) {
        const auto at = std::ranges::find_if(all, [&](const auto& e) { return e.name == name && e.role == "push button"; });
        return at == all.end() ? std::optional<orvelle::testing::AccessibleElement>() : *at;
    };
    std::vector<orvelle::testing::AccessibleElement> all;
    // Each poll replaces the list, and the cases below read the one from the last poll. Waiting
    // for German, an unpicked language, makes sure the list rows are there and not only the chips.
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
        // The value after the name travels as the element's description on the bus.
        EXPECT_EQ(e->description, c.value) << c.name.toStdString();
    }
    // Changed through the model and not by a click, so this also proves that the picker passes on
    // a change made elsewhere. The bus is read anew in each poll because the earlier list is only
    // a snapshot.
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
    SheetInFront front(l);
    // Without an active window there is no focus widget, and the next check would fail for the
    // wrong reason.
    ASSERT_TRUE(front.isActive());
    LanguagesSheet* sheet = front.sheet;
    ASSERT_EQ(QApplication::focusWidget(), sheet->picker()->searchField())
        << "the keyboard is on "
        << (QApplication::focusWidget() ? orvelle::testing::spokenName(QApplication::focusWidget()).toStdString() : "nothing");
    QTest::keyClicks(QApplication::focusWidget(), "germ");
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return sheet->picker()->shownCodes() == QStringList{"de"}; }))
        << sheet->picker()->shownCodes().join(", ").toStdString();
}

// Home, End, Page Up and Page Down move the list and the keyboard with it: to the first row, the last, a
// page of rows down or up, and the row the keyboard is on is the one in view, never one scrolled away.
TEST(SpokenLanguagesPicker, HomeEndAndPageKeysTakeTheKeyboardAlong) {
    ui::FocusVisible rule;
    Languages l({"en"});
    SheetInFront front(l);
    ASSERT_TRUE(front.isActive());
    LanguagesSheet* sheet = front.sheet;
    SpokenLanguagesPicker* picker = sheet->picker();
    const QStringList codes = picker->shownCodes();
    // The steps page down twice from the top; in a short list that would stop at the last row and
    // the expected row numbers would not hold.
    ASSERT_GT(codes.size(), 20);
    auto* list = picker->findChild<QScrollArea*>(QStringLiteral("languageList"));
    ASSERT_NE(list, nullptr);
    // Gives -1 when the keyboard is on no row, for example still in the search field. The cast
    // makes both returns the same type, which the lambda needs.
    const auto keyboardRow = [&] {
        for (qsizetype i = 0; i < codes.size(); ++i)
            if (picker->row(codes[i])->hasFocus()) return i;
        return qsizetype(-1);
    };
    // The row's rectangle is taken in the viewport's coordinates and must fit whole: in a viewport
    // 264 high, a row 40 high at y 240 counts as out of view.
    const auto inView = [&](qsizetype i) {
        QWidget* row = picker->row(codes[i]);
        const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        return list->viewport()->rect().contains(shown);
    };
    // Laid out: the rows made as the sheet came up are shown and sized on the event loop's next turns.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        // The height has to be final before pageRows is worked out from it.
        QWidget* row = picker->row(codes[0]);
        return row->isVisible() && row->height() == row->sizeHint().height();
    }));
    ASSERT_EQ(QApplication::focusWidget(), picker->searchField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(keyboardRow(), 0) << "Tab from the search field did not reach the first row";
    // Whole rows only: a viewport 264 high with rows 40 high gives 6.
    const qsizetype pageRows = list->viewport()->height() / picker->row(codes[0])->height();
    // With one row to a page, a page key could not be told from a step of a single row.
    ASSERT_GE(pageRows, 2);

    struct Step {
        Qt::Key key;
        qsizetype row;
    };
    const qsizetype last = codes.size() - 1;
    // Each step starts where the one before left the keyboard, so their order counts. With 6 rows
    // to a page and 40 rows the keyboard goes to 6, 12, 6, 39, 33 and 0.
    for (const Step& step : {Step{Qt::Key_PageDown, pageRows}, Step{Qt::Key_PageDown, 2 * pageRows}, Step{Qt::Key_PageUp, pageRows},
                             Step{Qt::Key_End, last}, Step{Qt::Key_PageUp, last - pageRows}, Step{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        // The key goes to whatever holds the focus now, which is another row after each step.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(keyboardRow(), step.row);
        EXPECT_TRUE(inView(step.row)) << "the row the keyboard is on is out of view";
    }
}
