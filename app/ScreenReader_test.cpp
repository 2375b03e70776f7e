// What a screen reader finds of the application's windows on the test session's accessibility bus. Each
// test runs in a child on the xcb platform with accessibility on; the bus is read from a thread of its
// own, since this process must answer it meanwhile.
#include "app/AppModel.h"
#include "app/MenuBarPanel.h"
#include "app/TrayController.h"
#include "app/testsupport/ModelParts.h"
#include "core/Endpoints.h"
#include "input/testsupport/AccessibilityBus.h"
#include "screens/HistoryScreen.h"
#include "screens/testsupport/HistoryScreenFixture.h"
#include "services/DeletionFeedback.h"
#include "settings/DeleteAccountSheet.h"
#include "settings/ProfileScreen.h"
#include "settings/testsupport/ProfileScreenParts.h"
#include "settingsmodels/DeleteAccountSheetModel.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "ui/AccessibleApplication.h"
#include "ui/ConfirmDialog.h"
#include "ui/ToastCenter.h"
#include "ui/ToastHost.h"
#include "ui/ToastView.h"
#include "ui/WidgetAnnouncer.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using orvelle::testing::AccessibleElement;
using orvelle::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

// True in the child, which has the root that lists pop-ups too; the parent runs the child and checks it.
bool inChild() {
    if (!orvelle::testing::inAccessibleChild()) return false;
    ui::AccessibleApplication::install();
    return true;
}

std::vector<AccessibleElement> elements() { return orvelle::testing::ownShowingElements(); }

std::optional<AccessibleElement> find(const std::vector<AccessibleElement>& all, const QString& name) {
    for (const auto& e : all)
        if (e.name == name) return e;
    return std::nullopt;
}

// Reads the bus until an element named `name` shows (or, with `shows` false, until none does).
std::vector<AccessibleElement> until(const QString& name, bool shows = true) {
    std::vector<AccessibleElement> all;
    waitUntil([&] {
        all = elements();
        return find(all, name).has_value() == shows;
    }, 20s);
    return all;
}

// The application's main window with its toast corner, announcing through the real announcer.
struct ToastWindow {
    orvelle::testing::ManualClock clock;
    ui::WidgetAnnouncer announcer{clock};
    ui::ToastCenter center{clock, announcer};
    QWidget window;
    ui::ToastHost host{&center, &window};
    ToastWindow() {
        window.setObjectName(QStringLiteral("main"));
        window.resize(600, 400);
        window.show();
    }
};

// The notifications that become showing on the bus, as a screen reader hears them: the labels inside each,
// read when it showed (one that is gone by then is heard as nothing).
class NotificationWatch {
public:
    bool listening() const { return watch_.listening(); }
    QStringList heard() const {
        QStringList texts;
        for (const auto& e : watch_.events()) {
            bool ok = false;
            const QAccessible::Id id = e.path.section(QLatin1Char('/'), -1).toUInt(&ok);
            QAccessibleInterface* source = ok ? QAccessible::accessibleInterface(id) : nullptr;
            if (e.detail1 != 1 || !source || source->role() != QAccessible::Notification) continue;
            QString text;
            for (int i = 0; i < source->childCount(); ++i)
                if (source->child(i)->role() == QAccessible::StaticText) text += source->child(i)->text(QAccessible::Name);
            texts << text;
        }
        return texts;
    }
    QString lastHeard() const {
        const QStringList all = heard();
        return all.isEmpty() ? QString() : all.last();
    }
    // The application hears of the new listener a moment after it registered: a toast shown before that
    // goes unheard, so each try shows it again until one is heard.
    bool heardOnceListened(ui::ToastCenter& center, const QString& text) {
        for (int attempt = 0; attempt < 10 && heard().isEmpty(); ++attempt) {
            center.showDone(text);
            waitUntil([&] { return !heard().isEmpty(); }, 1s);
        }
        return !heard().isEmpty();
    }

private:
    orvelle::testing::AccessibleEventWatch watch_{QStringLiteral("object:state-changed:showing")};
};

}  // namespace

// The tray's panel is a pop-up: its commands are buttons a screen reader can press, and the History
// hint is read. Without an updater there is no "Check for updates".
TEST(ScreenReader, TheTrayPanelIsOnTheBus) {
    if (!inChild()) return;
    orvelle::testing::ModelParts parts;
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, QStringLiteral("http://127.0.0.1:9"));
    AppModel model(parts.dependencies());
    int opened = 0;
    TrayController tray(model, [&] { ++opened; }, [] {});
    tray.togglePanel(QPoint(400, 10));
    ASSERT_TRUE(waitUntil([&] { return tray.popup() && tray.popup()->isVisible(); }));
    const auto all = until(QStringLiteral("Open Orvelle"));
    QStringList buttons;
    for (const auto& e : all)
        if (e.role == "push button") buttons << e.name;
    EXPECT_TRUE(buttons.contains("Open Orvelle") && buttons.contains("Settings") && buttons.contains("Quit") &&
                buttons.contains("View All"))
        << buttons.join(", ").toStdString();
    EXPECT_FALSE(buttons.contains("Check for updates"));
    EXPECT_TRUE(find(all, MenuBarPanel::historyHint)) << "the History hint cannot be read";
    // The window itself is named: the element as large as the panel's window.
    EXPECT_TRUE(std::ranges::any_of(all, [&](const AccessibleElement& e) {
        return e.name == MenuBarPanel::windowName && e.extents == tray.popup()->geometry();
    })) << "the panel's window has no name";
    // What the screen shows of the panel, for a person to look at.
    const QRect card = tray.popup()->geometry();
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(card);
        return qGray(shot.pixel(card.width() / 2, card.height() / 2)) > 200;
    })) << "the card was never drawn";
    orvelle::testing::saveScreen(shot, "tray-panel");

    EXPECT_TRUE(orvelle::testing::pressOwnAccessibleButton(QStringLiteral("Settings")));
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
}

// Every toast is announced the way a Linux screen reader speaks a passing message: a notification becomes
// showing on the bus, and the reader reads out the labels inside it, which hold the toast's text.
TEST(ScreenReader, AToastIsAnnouncedAsANotificationHoldingItsText) {
    if (!inChild()) return;
    ToastWindow w;
    auto& [clock, announcer, center, window, host] = w;
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    QString heard;
    {
        NotificationWatch watch;
        ASSERT_TRUE(watch.listening());
        const QString copied = QStringLiteral("Copied");
        ASSERT_TRUE(watch.heardOnceListened(center, copied));
        EXPECT_EQ(watch.lastHeard(), copied);
        // Each toast is read, also one with the same text as the last.
        for (const QString& text : {QStringLiteral("Removed \u201cKubernetes\u201d"), QStringLiteral("Removed \u201cKubernetes\u201d")}) {
            const qsizetype before = watch.heard().size();
            center.showDone(text);
            EXPECT_TRUE(waitUntil([&] { return watch.heard().size() > before; }, 10s)) << "not announced: " << text.toStdString();
            EXPECT_EQ(watch.lastHeard(), text);
        }
        heard = watch.lastHeard();
    }
    // On the bus the notification holds its text in a label, where a screen reader reads it.
    const auto all = until(heard);
    const auto at = std::ranges::find_if(all, [](const AccessibleElement& e) { return e.role == "notification"; });
    ASSERT_NE(at, all.end()) << "no notification on the bus";
    ASSERT_NE(at + 1, all.end());
    EXPECT_EQ((at + 1)->role, "label");
    EXPECT_EQ((at + 1)->name, heard);
    // Once read, it leaves the tree.
    clock.advance(ui::WidgetAnnouncer::hold);
    EXPECT_TRUE(waitUntil([] {
        return std::ranges::none_of(elements(), [](const AccessibleElement& e) { return e.role == "notification"; });
    }, 20s)) << "the notification stayed in the tree";
}

// A toast is read while it shows, and leaves the tree with it: nothing of it stays behind in a corner.
TEST(ScreenReader, AToastLeavesTheTreeWhenItGoes) {
    if (!inChild()) return;
    ToastWindow w;
    auto& [clock, announcer, center, window, host] = w;
    const QString text = QStringLiteral("Couldn\u2019t refresh your Dictionary");
    center.showFailure(text, {});
    EXPECT_TRUE(find(until(text), text));
    center.dismiss();
    clock.advance(ui::WidgetAnnouncer::hold);  // the announcement has been read by then
    ASSERT_TRUE(waitUntil([&] { return host.currentView() == nullptr && !host.findChild<QWidget*>(); }, 5s));
    const auto after = until(text, false);
    const auto left = find(after, text);
    EXPECT_FALSE(left) << "still on the bus as a " << (left ? left->role.toStdString() : "");
}

// History's outcomes are toasts like the others and are read too. Each is told by the confirmation's action
// just before the confirmation closes: it is said on the window the user is left on.
TEST(ScreenReader, HistorysDeletionsAreAnnounced) {
    if (!inChild()) return;
    ToastWindow w;
    screens::testsupport::SealedHistory history;
    const double now = storage::fromUnixSeconds(double(QDateTime::currentSecsSinceEpoch()));
    const auto alone = history.add(QStringLiteral("delete me"), now - 10);
    history.add(QStringLiteral("one of two"), now - 20);
    history.add(QStringLiteral("two of two"), now - 30);
    screens::ApplicationIcons icons([] { return QList<screens::RunningApplication>{}; });
    screens::HistoryScreenModel model(w.clock, {[&] { return std::optional(history.user); }, [&](const QString&) { return history.store; }, {}, {}},
                                      &w.center);
    auto* screen = new screens::HistoryScreen(model, [](const QString&) { return std::optional<QString>(); }, icons, &w.window);
    screen->resize(w.window.size());
    screen->show();
    model.prepareModel();
    NotificationWatch watch;
    ASSERT_TRUE(watch.listening());
    ASSERT_TRUE(watch.heardOnceListened(w.center, QStringLiteral("Copied")));

    struct Case {
        std::function<void()> ask;
        QString told;
    };
    const Case cases[] = {
        {[&] { model.askToDelete(alone); }, QStringLiteral("Dictation deleted")},
        {[&] {
             model.toggleSelectAll();
             model.askToRemoveSelected();
         },
         QStringLiteral("2 dictations deleted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        c.ask();
        ui::ConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = screen->openDialog()) != nullptr; }));
        dialog->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->confirmButton(); }));
        const qsizetype before = watch.heard().size();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return w.center.current() && w.center.current()->text == c.told; }));
        EXPECT_TRUE(waitUntil([&] { return watch.heard().mid(before).contains(c.told); }, 10s))
            << "heard: " << watch.heard().mid(before).join(", ").toStdString();
        ASSERT_TRUE(waitUntil([&] { return screen->openDialog() == nullptr; }));
    }
}

// The delete-account sheet's reasons read as buttons, the picked one selected, and a new pick moves the
// selection; the Profile's "Translate into" menu, a pop-up, is on the bus with its choices and the chosen
// one checked.
TEST(ScreenReader, ReasonsAndTheTranslateIntoMenuCarryTheirChoice) {
    if (!inChild()) return;
    settingsmodels::DeleteAccountSheetModel model(settingsmodels::DeleteAccountSheetModel::Purpose::deleteAccount,
                                                  [](const services::DeletionFeedback&) {}, [] {});
    model.advance();
    settings::DeleteAccountSheet sheet(model);
    sheet.show();
    const auto reasons = model.reasons();
    ASSERT_GE(reasons.size(), 2);
    const QString first = services::label(reasons[0]);
    const QString second = services::label(reasons[1]);
    model.pick(reasons[1]);
    auto all = until(first);
    ASSERT_TRUE(find(all, first) && find(all, second));
    for (const QString& reason : {first, second}) {
        EXPECT_EQ(find(all, reason)->role, "push button") << reason.toStdString();
        EXPECT_TRUE(find(all, reason)->selectable) << reason.toStdString();
    }
    EXPECT_TRUE(find(all, second)->selected);
    EXPECT_FALSE(find(all, first)->selected);
    model.pick(reasons[0]);
    EXPECT_TRUE(waitUntil([&] {
        all = elements();
        return find(all, first) && find(all, first)->selected && find(all, second) && !find(all, second)->selected;
    })) << "the new pick is not the selected one";

    orvelle::testing::ProfileScreenParts parts;
    parts.translation.setLanguages({"en", "fr", "de"});
    parts.translation.setTarget("fr");
    settings::ProfileScreen screen(parts.inputs(), parts.clock);
    screen.resize(900, 1200);
    screen.show();
    screen.rebuildNow();
    QAbstractButton* button = nullptr;
    for (auto* b : screen.findChildren<QAbstractButton*>())
        if (b->accessibleName() == "Translate into") button = b;
    ASSERT_NE(button, nullptr);
    button->click();
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = screen.findChild<QMenu*>(QStringLiteral("translateIntoMenu"));
        return menu && menu->isVisible();
    }));
    all = until(QStringLiteral("French"));
    ASSERT_TRUE(find(all, QStringLiteral("French")));
    EXPECT_TRUE(find(all, QStringLiteral("French"))->checked);
    ASSERT_TRUE(find(all, QStringLiteral("German")));
    EXPECT_FALSE(find(all, QStringLiteral("German"))->checked);
    // The menu opens under its button and never reaches past the button's right edge.
    const QRect buttonOnScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_LE(menu->geometry().right(), buttonOnScreen.right());
    EXPECT_GE(menu->geometry().top(), buttonOnScreen.bottom());
    QImage shot;
    waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return shot.pixelColor(menu->geometry().center()) != QColor(Qt::black);
    });
    const QRect around = menu->geometry().united(buttonOnScreen).adjusted(-260, -40, 40, 20);
    orvelle::testing::saveScreen(shot.copy(around), "translate-into-menu");
}
