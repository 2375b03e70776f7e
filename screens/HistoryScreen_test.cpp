#include "screens/HistoryScreen.h"

#include "screens/HistoryListView.h"
#include "screens/HistoryRowLayout.h"
#include "screens/HistoryRowStops.h"
#include "ui/FocusRing.h"
#include "ui/SymbolButton.h"
#include "screens/HistoryToolbar.h"
#include "ui/TickBox.h"
#include "screens/testsupport/HistoryScreenFixture.h"
#include "ui/ConfirmDialog.h"
#include "ui/TextButton.h"
#include <QHBoxLayout>
#include "ui/testsupport/Screens.h"
#include "input/testsupport/AccessibilityBus.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDateTime>
#include <QElapsedTimer>

#include <ctime>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::screens;
using namespace orvelle::screens;
using namespace orvelle::screens::testsupport;
using orvelle::testing::near;
using orvelle::testing::pixelAt;
using orvelle::testing::renderAndSave;
using Face = HistoryScreenTexts::Face;

namespace {

std::optional<QString> languageName(const QString& code) {
    static const QHash<QString, QString> names{{"en", "English"}, {"de", "German"}, {"ar", "Arabic"}, {"ja", "Japanese"},
                                               {"zh", "Chinese"}, {"pt", "Portuguese"}};
    if (names.contains(code)) return names.value(code);
    return std::nullopt;
}

// Applications as a test desktop lists them: "Notes" has an icon, nothing else runs.
ApplicationIcons& testIcons() {
    static ApplicationIcons icons([] {
        QPixmap pm(32, 32);
        pm.fill(QColor(255, 196, 0));
        return QList<RunningApplication>{{"Notes", QIcon(pm)}};
    });
    return icons;
}

double now() { return storage::fromUnixSeconds(double(QDateTime::currentSecsSinceEpoch())); }

// The main thread's own processor time in milliseconds: what the work costs, whatever else the machine
// is running at the same time.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class HistoryScreenView : public HistoryScreenFixture {
protected:
    HistoryScreenModel model{clock, environment(), &center};
    std::unique_ptr<HistoryScreen> screen;

    void open() {
        screen = std::make_unique<HistoryScreen>(model, &languageName, testIcons());
        screen->resize(922, 676);
        model.prepareModel();
        QApplication::processEvents();
    }
    QImage render(const QString& name) { return renderAndSave(*screen, name, QColor(239, 239, 239)); }
    // Confirms the open dialog as a person does from the keyboard: Return, where the dialog put the keyboard.
    void confirmWithReturn() {
        ui::ConfirmDialog* dialog = screen->openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return QApplication::focusWidget() == dialog->confirmButton(); }))
            << "the dialog did not open with the keyboard on its confirm button";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    void addVariedRecords() {
        const double t = now();
        auto r = history.add("Short note about lunch.", t - 60, "Notes");
        auto lng = history.add("A very long dictation that keeps going well past the width of its column so that the row "
                               "shows an ellipsis and can be expanded in place to read everything that was said.",
                               t - 3600, "Mail", storage::HistoryRecord::Kind::optimised);
        auto rtl = storage::testsupport::makeRecord(history.user, t - 90000, "مرحبا بالعالم، هذه رسالة قصيرة", "Chat");
        rtl.language = LanguageTag("ar");
        rtl.translatedTo = LanguageTag("en");
        history.store->save(rtl);
        auto cjk = storage::testsupport::makeRecord(history.user, t - 200000, "会議は明日の午後三時に始まります。資料を準備してください。", std::nullopt);
        cjk.language = LanguageTag("ja");
        history.store->save(cjk);
        auto emoji = storage::testsupport::makeRecord(history.user, t - 400000, "Ship it 🚀🎉 — great work team 👏", "Notes");
        emoji.language.reset();
        emoji.translatedTo = LanguageTag("de");
        history.store->save(emoji);
        auto none = storage::testsupport::makeRecord(history.user, t - 800000, "No language at all", "An application with a remarkably long name");
        none.language.reset();
        history.store->save(none);
        (void)r;
        (void)lng;
    }
};

TEST_F(HistoryScreenView, FacesRender) {
    screen = std::make_unique<HistoryScreen>(model, &languageName, testIcons());
    screen->resize(922, 676);
    QImage img = render("history-loading");
    EXPECT_EQ(screen->shownFace(), Face::loading);
    EXPECT_TRUE(near(pixelAt(img, {10, 300}), Qt::white));

    model.prepareModel();
    QApplication::processEvents();
    EXPECT_EQ(screen->shownFace(), Face::empty);
    render("history-empty");

    screen.reset();
    HistoryScreenModel nobody(clock, {[] { return std::optional<QString>(); }, {}, {}, {}}, &center);
    screen = std::make_unique<HistoryScreen>(nobody, &languageName, testIcons());
    screen->resize(922, 676);
    nobody.prepareModel();
    QApplication::processEvents();
    EXPECT_EQ(screen->shownFace(), Face::unavailable);
    render("history-unavailable");
}

TEST_F(HistoryScreenView, UnreadableFaceAsksBeforeStartingOver) {
    history.add("lost", 1);
    history.damage();
    open();
    EXPECT_EQ(screen->shownFace(), Face::unreadable);
    ASSERT_NE(screen->startOverButton(), nullptr);
    render("history-unreadable");
    QTest::mouseClick(screen->startOverButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(screen->openDialog(), nullptr);
    renderAndSave(*screen->openDialog(), "history-start-over-dialog");
    confirmWithReturn();
    QApplication::processEvents();
    EXPECT_EQ(screen->shownFace(), Face::empty);
}

TEST_F(HistoryScreenView, ListRendersEveryKindOfText) {
    addVariedRecords();
    open();
    ASSERT_EQ(screen->shownFace(), Face::list);
    auto* list = screen->list();
    ASSERT_EQ(list->rowCount(), 6);
    QImage img = render("history-list");
    // The header is on white; the first row's divider below it.
    EXPECT_TRUE(near(pixelAt(img, {400, 12}), Qt::white));

    // Hovering the long optimised row shows its chevron and actions; a click expands it.
    list->setHoveredRow(1);
    EXPECT_TRUE(list->isExpandable(1));
    EXPECT_FALSE(list->isExpandable(0));
    render("history-list-hover");
    const qreal before = list->rowRect(1).height();
    list->clickText(1);
    EXPECT_GT(list->rowRect(1).height(), before);
    render("history-list-expanded");
    list->clickText(0);  // not expandable: nothing happens
    EXPECT_EQ(list->rowRect(0).height(), HistoryRowLayout::minHeight);
}

// A screen reader finds each row in view: its text whole, time, language and application, and copy and
// delete buttons it can press; the search field has a name of its own. Read from the accessibility bus in
// a child on the xcb platform.
TEST_F(HistoryScreenView, RowsAndSearchAreOnTheAccessibilityBus) {
    if (!orvelle::testing::inAccessibleChild()) return;
    const QString longText = "A very long dictation that keeps going well past the width of its column so that the row "
                             "shows an ellipsis and can be expanded in place to read everything that was said.";
    addVariedRecords();
    open();
    screen->show();
    std::vector<orvelle::testing::AccessibleElement> all;
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        all = orvelle::testing::ownShowingElements();
        return std::ranges::any_of(all, [](const auto& e) { return e.name == "Short note about lunch."; });
    }, std::chrono::seconds(20))) << "the rows never showed on the bus";
    const auto roles = [&](const QString& name) {
        QStringList found;
        for (const auto& e : all)
            if (e.name == name) found << e.role;
        return found;
    };
    EXPECT_EQ(roles(longText), QStringList{"label"}) << "a cut line is read whole";
    EXPECT_EQ(roles("Arabic \u2192 English"), QStringList{"label"});
    EXPECT_EQ(roles("Notes"), (QStringList{"label", "label"}));
    EXPECT_EQ(std::ranges::count_if(all, [](const auto& e) { return e.role == "label" && e.name.contains("\u2022"); }), 6)
        << "every row's time";
    // Every row's buttons are named after their row: no two alike.
    const auto named = [&](const QString& start) {
        QStringList found;
        for (const auto& e : all)
            if (e.role == "push button" && e.name.startsWith(start)) found << e.name;
        return found;
    };
    const QStringList copies = named("Copy this dictation from ");
    EXPECT_EQ(copies.size(), 5);
    EXPECT_EQ(named("Delete this dictation from ").size(), 5);
    EXPECT_EQ(QSet<QString>(copies.begin(), copies.end()).size(), 5);
    const QStringList copyLong = named("Copy this optimized text from ");
    ASSERT_EQ(copyLong.size(), 1);
    EXPECT_TRUE(copyLong[0].endsWith(QStringLiteral(", \u201cA very long dictation that keeps\u2026\u201d"))) << copyLong[0].toStdString();
    EXPECT_EQ(std::ranges::count_if(all, [](const auto& e) { return e.role == "list item"; }), 6) << "every row";
    EXPECT_EQ(roles(QString(HistoryToolbar::searchAccessibleName)), QStringList{"text"});
    // The long row's text is where it is drawn.
    auto* list = screen->list();
    const QRect row(list->mapToGlobal(list->rowRect(1).topLeft().toPoint()), list->rowRect(1).size().toSize());
    for (const auto& e : all) {
        if (e.name == longText) {
            EXPECT_TRUE(row.contains(e.extents)) << e.extents.y() << " outside the row at " << row.y();
        }
    }

    EXPECT_TRUE(orvelle::testing::pressOwnAccessibleButton(copyLong[0]));
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return copied == QStringList{longText}; }));
}

// On the bus the rows are the items of one list, read in the order they are shown, newest first: also after
// a refresh brings a newer record in above the rows already there. Inside a row the texts come before its
// buttons, as on the screen.
TEST_F(HistoryScreenView, RowsAreAListReadInTheOrderShown) {
    if (!orvelle::testing::inAccessibleChild()) return;
    history.add("older", now() - 7200);
    history.add("old", now() - 3600);
    open();
    screen->show();
    std::vector<orvelle::testing::AccessibleElement> all;
    // The rows' texts in the order the bus gives the list's items; an item outside a list is named.
    const auto itemsRead = [&] {
        all = orvelle::testing::ownShowingElements();
        QStringList read;
        for (const auto& e : all) {
            if (e.role != "list item") continue;
            read << (e.parentRole == "list" ? e.description : QStringLiteral("outside a list: ") + e.description);
        }
        return read;
    };
    QStringList read;
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return (read = itemsRead()) == QStringList{"old", "older"}; }, std::chrono::seconds(20)))
        << read.join(", ").toStdString();

    history.add("newest", now() - 60);
    model.refresh();
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return (read = itemsRead()) == QStringList{"newest", "old", "older"}; },
                                            std::chrono::seconds(20)))
        << read.join(", ").toStdString();
    // The newest row: its text, then its copy and delete buttons.
    const auto text = std::ranges::find_if(all, [](const auto& e) { return e.role == "label" && e.name == "newest"; });
    ASSERT_NE(text, all.end());
    ASSERT_GT(std::distance(text, all.end()), 5);
    EXPECT_TRUE((text + 4)->name.startsWith("Copy this dictation from ")) << (text + 4)->name.toStdString();
    EXPECT_TRUE((text + 5)->name.startsWith("Delete this dictation from ")) << (text + 5)->name.toStdString();
}

// Tab reaches every row, then its copy and delete buttons, and goes on into the rows below the view, which
// the page scrolls to. The row takes the keyboard without a ring of its own: it is tinted with its actions
// drawn, as under the pointer, and the button the keyboard is on wears the ring. Space presses it. In
// clean-up mode Tab reaches each row's tick box instead.
TEST_F(HistoryScreenView, TabWalksEveryRowAndItsButtons) {
    const double t = now();
    constexpr int rows = 14;  // more than the page shows
    for (int i = 0; i < rows; ++i) history.add(QStringLiteral("Dictation number %1").arg(i), t - 60.0 * (i + 1));
    open();
    screen->show();
    screen->activateWindow();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return screen->isActiveWindow(); }));
    auto* list = screen->list();
    ASSERT_EQ(list->rowCount(), rows);
    const auto keyed = [&]() -> HistoryRowStops* {
        for (auto* s : list->rowStops())
            if (s->holdsKeyboard()) return s;
        return nullptr;
    };
    const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    enum class Part { row, copy, remove, tick };
    const auto on = [&](int row, Part part) {
        return orvelle::testing::waitUntil([&] {
            HistoryRowStops* s = keyed();
            if (!s || list->keyboardRow() != row) return false;
            QWidget* focus = QApplication::focusWidget();
            switch (part) {
            case Part::row: return focus == s;
            case Part::copy: return focus == s->copyButton();
            case Part::remove: return focus == s->deleteButton();
            case Part::tick: return focus == s->tickBox();
            }
            return false;
        }, std::chrono::seconds(5));
    };
    const auto intoTheList = [&] {
        screen->toolbar()->searchField()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 12 && !keyed(); ++i) {
            tab();
            QApplication::processEvents();
        }
    };
    const auto ringPixels = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (near(pixelAt(image, QPointF(x, y)), ui::FocusRing::color, 24)) ++count;
        return count;
    };

    intoTheList();
    ASSERT_TRUE(on(0, Part::row)) << "Tab never reached the first row";
    const QRect row0 = QRect(list->mapTo(screen.get(), QPoint(0, 0)), QSize(list->width(), HistoryRowLayout::minHeight));
    QImage shot = render("history-row-keyboard");
    EXPECT_TRUE(near(pixelAt(shot, row0.topLeft() + QPointF(6, 6)), HistoryRowLayout::hoverTint, 2)) << "the row is not tinted";
    EXPECT_EQ(ringPixels(shot, row0), 0) << "the row draws a ring";
    HistoryRowStops* first = keyed();
    EXPECT_TRUE(first->copyButton()->isPainted() && first->deleteButton()->isPainted()) << "the actions are not drawn";
    EXPECT_EQ(first->copyButton()->accessibleName(),
              HistoryScreenTexts::ofRow("Copy this dictation", storage::HistoryListModel::timestampLabel(model.visibleRecords()[0].timestamp, model.clock()),
                                        "Dictation number 0"));

    tab();
    ASSERT_TRUE(on(0, Part::copy));
    shot = render("history-row-keyboard-copy");
    const QRect copy(first->copyButton()->mapTo(screen.get(), QPoint(0, 0)), first->copyButton()->size());
    EXPECT_GT(ringPixels(shot, copy), 0) << "the copy button wears no ring";
    QTest::keyClick(first->copyButton(), Qt::Key_Space);
    EXPECT_EQ(copied, QStringList{"Dictation number 0"});
    tab();
    ASSERT_TRUE(on(0, Part::remove));
    // On through every row, also those below the view.
    for (int i = 1; i < rows; ++i) {
        tab();
        ASSERT_TRUE(on(i, Part::row)) << "Tab missed row " << i << " for " << QApplication::focusWidget()->metaObject()->className() << " "
                                      << QApplication::focusWidget()->accessibleName().toStdString() << " keyed " << list->keyboardRow();
        tab();
        ASSERT_TRUE(on(i, Part::copy));
        tab();
        ASSERT_TRUE(on(i, Part::remove));
    }
    // The page followed: the last row is in view, and the first row's stops left with it.
    const QRect last = list->rowRect(rows - 1).toAlignedRect();
    EXPECT_TRUE(list->visibleRegion().boundingRect().contains(last)) << "the page did not scroll to the last row";
    EXPECT_FALSE(list->rowStops().front()->id() == model.visibleRecords()[0].id);
    tab();
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return keyed() == nullptr; })) << "Tab stayed in the list after its last row";

    // Clean-up mode: the row, then its tick box; Space ticks it.
    screen->toolbar()->cleanUpButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(model.isSelecting());
    list = screen->list();
    list->window()->findChild<QScrollArea*>()->verticalScrollBar()->setValue(0);
    intoTheList();
    ASSERT_TRUE(on(0, Part::row));
    EXPECT_FALSE(keyed()->copyButton()->isVisible());
    tab();
    ASSERT_TRUE(on(0, Part::tick));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(model.selection().contains(model.visibleRecords()[0].id));
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return keyed() && keyed()->tickBox()->accessibleName().startsWith("Deselect this dictation from "); }));
    tab();
    EXPECT_TRUE(on(1, Part::row));
    tab();
    EXPECT_TRUE(on(1, Part::tick));
}

TEST_F(HistoryScreenView, CleanUpModeAndItsDialog) {
    addVariedRecords();
    open();
    auto* toolbar = screen->toolbar();
    ASSERT_TRUE(toolbar->cleanUpButton()->isVisibleTo(screen.get()));
    toolbar->cleanUpButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(model.isSelecting());
    EXPECT_FALSE(toolbar->removeSelectedButton()->isEnabled());
    const auto records = model.visibleRecords();
    model.toggleSelection(records[0]);
    model.toggleSelection(records[2]);
    EXPECT_TRUE(screen->columnHeader()->tickBox()->isMixed());
    EXPECT_EQ(toolbar->removeSelectedButton()->accessibleName(), "Remove the 2 selected dictations");
    QImage img = render("history-cleanup");
    // A selected row carries the hover tint.
    const QPointF inRow0 = screen->list()->mapTo(screen.get(), QPointF(700, 5));
    EXPECT_TRUE(near(pixelAt(img, inRow0), HistoryRowLayout::hoverTint, 2));

    toolbar->removeSelectedButton()->click();
    QApplication::processEvents();
    ASSERT_NE(screen->openDialog(), nullptr);
    EXPECT_EQ(screen->openDialog()->confirmButton()->label().text, "Remove");
    renderAndSave(*screen->openDialog(), "history-remove-dialog");
    screen->openDialog()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(model.isSelecting());

    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_FALSE(model.isSelecting());
    EXPECT_TRUE(model.selection().isEmpty());
}

TEST_F(HistoryScreenView, SearchSortAndFilterThroughTheToolbar) {
    addVariedRecords();
    open();
    auto* toolbar = screen->toolbar();
    QTest::keyClicks(toolbar->searchField(), "zebra");
    EXPECT_EQ(model.model()->search(), "zebra");
    EXPECT_EQ(screen->list()->rowCount(), 0);
    render("history-no-matches");
    toolbar->searchField()->clear();
    QTest::keyClicks(toolbar->searchField(), "ship");
    EXPECT_EQ(screen->list()->rowCount(), 1);

    QMenu* sort = toolbar->sortMenu();
    ASSERT_EQ(sort->actions().size(), 3);
    EXPECT_FALSE(sort->actions()[0]->icon().isNull());
    sort->actions()[2]->trigger();
    EXPECT_EQ(model.model()->sort(), storage::HistoryListModel::Sort::longest);

    QMenu* filter = toolbar->filterMenu();
    QStringList titles;
    for (auto* a : filter->actions()) titles.append(a->text());
    EXPECT_EQ(titles, QStringList({"All apps", "", "An application with a remarkably long name", "Chat", "Mail", "Notes"}));
    filter->actions()[5]->trigger();
    EXPECT_EQ(model.model()->appFilter(), "Notes");
}

TEST_F(HistoryScreenView, DeleteFromARowAsksFirst) {
    const auto r = history.add("delete me", now());
    open();
    model.askToDelete(r);
    QApplication::processEvents();
    ASSERT_NE(screen->openDialog(), nullptr);
    renderAndSave(*screen->openDialog(), "history-delete-dialog");
    confirmWithReturn();
    QApplication::processEvents();
    EXPECT_EQ(toastText(), "Dictation deleted");
    EXPECT_EQ(announcer.said.last().first, "Dictation deleted");  // announced through the kit's announcer
    EXPECT_EQ(screen->shownFace(), Face::empty);
}

TEST(TickBox, FacesAndRender) {
    EXPECT_EQ(ui::TickBox::face(false, false), (ui::TickBox::Face{Qt::white, ui::TickBox::offBorder, ""}));
    EXPECT_EQ(ui::TickBox::face(true, false), (ui::TickBox::Face{ui::TickBox::tickFill, ui::TickBox::tickFill, "checkmark"}));
    EXPECT_EQ(ui::TickBox::face(false, true), (ui::TickBox::Face{ui::TickBox::tickFill, ui::TickBox::tickFill, "minus"}));
    EXPECT_EQ(ui::TickBox::face(true, true).glyph, "minus");
    int clicks = 0;
    QWidget row;
    auto* h = new QHBoxLayout(&row);
    for (auto [on, mixed] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}})
        h->addWidget(new ui::TickBox(on, mixed, [&] { ++clicks; }));
    row.resize(row.sizeHint());
    const QImage img = renderAndSave(row, "tickbox-states");
    auto* first = row.findChild<ui::TickBox*>();
    first->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(first->isOn());  // the caller sets it
    const QPointF centre = first->geometry().center();
    EXPECT_TRUE(near(pixelAt(img, centre), Qt::white));
}

TEST(ApplicationIcons, CachedByExactNameFoundOrNot) {
    int scans = 0;
    QList<RunningApplication> running;
    ApplicationIcons icons([&] {
        ++scans;
        return running;
    });
    EXPECT_FALSE(icons.lookup("Editor"));
    QPixmap a(8, 8), b(8, 8);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    running = {{"Editor", QIcon(a)}, {"Editor", QIcon(b)}, {"Mail", QIcon()}};
    EXPECT_FALSE(icons.lookup("Editor"));  // the first answer stands for the process
    EXPECT_EQ(scans, 1);
    const auto found = icons.lookup("editor");
    EXPECT_FALSE(found);  // letter case matters
    ApplicationIcons fresh([&] { return running; });
    ASSERT_TRUE(fresh.lookup("Editor"));
    EXPECT_EQ(fresh.lookup("Editor")->pixmap(8, 8).toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_FALSE(fresh.lookup("Mail"));
    EXPECT_FALSE(fresh.lookup(""));
}

TEST(ApplicationIcons, RunningProgramsFoundThroughTheirDesktopEntries) {
    // This test program is running: an entry that launches it, in a data folder of our own, names it.
    QTemporaryDir data;
    QDir(data.path()).mkpath("applications");
    const QString iconPath = data.filePath("icon.png");
    QPixmap pm(16, 16);
    pm.fill(Qt::green);
    ASSERT_TRUE(pm.save(iconPath));
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QFile entry(data.filePath("applications/orvelle-test-entry.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QString("[Desktop Entry]\nType=Application\nName=Orvelle Test Program\nExec=%1 --flag\nIcon=%2\n")
                    .arg(program, iconPath)
                    .toUtf8());
    entry.close();
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const auto running = ApplicationIcons::desktopApplications();
    qputenv("XDG_DATA_HOME", saved);
    const auto it = std::find_if(running.begin(), running.end(), [](const RunningApplication& a) { return a.name == "Orvelle Test Program"; });
    ASSERT_NE(it, running.end());
    EXPECT_EQ(it->icon.pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::green));
}

TEST(HistoryScreenEnvironment, CopyReplacesTheClipboard) {
    QGuiApplication::clipboard()->setText("before");
    HistoryScreenEnvironment::copyToClipboard("  the dictated text ");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "  the dictated text ");
}

TEST(ApplicationIcons, DesktopEntries) {
    const auto e = ApplicationIcons::parseDesktopEntry("[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                                                       "Exec=env FOO=1 /usr/bin/gedit %U\nIcon=org.gnome.gedit\n"
                                                       "[Desktop Action new]\nName=New Window\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Text Editor");
    EXPECT_EQ(e->icon, "org.gnome.gedit");
    EXPECT_FALSE(ApplicationIcons::parseDesktopEntry("[Desktop Entry]\nType=Application\nName=X\nNoDisplay=true\n"));
    EXPECT_FALSE(ApplicationIcons::parseDesktopEntry("[Desktop Entry]\nType=Link\nName=X\n"));
}

TEST_F(HistoryScreenView, TenThousandRecordsPaintAndFilterQuickly) {
    std::vector<storage::HistoryRecord> records;
    const double t = now();
    for (int i = 0; i < 10000; ++i)
        records.push_back(storage::testsupport::makeRecord(history.user, t - i * 60,
                                                           QString("Dictation number %1 about the quarterly planning memo").arg(i),
                                                           i % 3 ? QString("Notes") : QString("Mail")));
    ASSERT_TRUE(history.store->write(records));
    open();
    ASSERT_EQ(screen->list()->rowCount(), 10000);
    screen->show();
    QApplication::processEvents();

    // First paint once the list has loaded, in the main thread's processor time.
    double start = threadMs();
    screen->grab();
    const double firstPaint = threadMs() - start;
    EXPECT_LT(firstPaint, 150);
    EXPECT_LE(screen->list()->lastPaintedRows(), 14);

    // Each keystroke: filter and repaint. Each is measured three times from the text before it and the
    // best counts, so that a burst of other work on a shared machine does not. About 10 ms on an idle
    // machine; the bound leaves room for a machine whose every core is taken (caches shared with other
    // builds stretch processor time too: 24 ms was once passed that way), and a filter that redid per-row
    // work for ten thousand rows would still take many times it.
    double worst = 0;
    QString before;
    for (const char* text : {"q", "qu", "qua", "quar", "quart", "quarte", "1", "12", "123"}) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            model.setSearch(before);
            start = threadMs();
            model.setSearch(QString::fromLatin1(text));
            screen->grab();
            best = std::min(best, threadMs() - start);
        }
        worst = std::max(worst, best);
        before = QString::fromLatin1(text);
    }
    EXPECT_LT(worst, 75);

    // Scrolling paints only the rows in view.
    model.setSearch("");
    screen->scrollArea()->verticalScrollBar()->setValue(300000);
    screen->grab();
    EXPECT_LE(screen->list()->lastPaintedRows(), 14);
    std::printf("first paint %.1f ms, worst keystroke %.1f ms (main thread processor time)\n", firstPaint, worst);
    screen->hide();
}

}  // namespace

// The screen goes from its window (the dashboard closes) while the keyboard is on a row's button: the
// list, already half gone, is not told of the focus leaving it.
TEST_F(HistoryScreenView, GoesWhileTheKeyboardIsOnARow) {
    history.add("kept in view", now());
    open();
    QWidget window;
    window.resize(screen->size());
    screen->setParent(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return window.isActiveWindow() && !screen->list()->rowStops().empty(); }));
    screen->list()->rowStops().front()->deleteButton()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen->list()->keyboardRow(), 0);
    screen.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}
