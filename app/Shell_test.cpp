#include "app/DesktopEntry.h"
#include "app/MenuBarPanel.h"
#include "app/WindowCentrer.h"
#include "app/MenuBarIcon.h"
#include "app/PopupPlacer.h"
#include "app/TrayController.h"
#include "app/testsupport/ModelParts.h"
#include "core/Endpoints.h"
#include "storage/HistoryStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/EventLoop.h"
#include "dictation/Dictation.h"
#include "testing/QtPrinters.h"
#include "ui/InfoHintLayer.h"
#include "ui/InfoMark.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;

namespace {

TEST(MenuBarIcon, BadgeGeometryForAnEighteenPointImage) {
    const auto g = MenuBarIcon::badgeGeometry(QSizeF(24, 18));
    EXPECT_EQ(g.diameter, 5);  // 5.04 rounded
    EXPECT_DOUBLE_EQ(g.size.width(), 24 + 2.75);
    EXPECT_DOUBLE_EQ(g.size.height(), 20.25);
    // The dot's top edge is the image's top; the base image sits below it.
    EXPECT_EQ(g.dot, QRectF(24 - 2.25, 0, 5, 5));
    EXPECT_DOUBLE_EQ(g.baseTop, 2.25);
    // Halves round away from zero; an empty image gets no dot.
    EXPECT_EQ(MenuBarIcon::badgeGeometry(QSizeF(10, 12.5)).diameter, 4);  // 3.5
    EXPECT_EQ(MenuBarIcon::badgeGeometry(QSizeF(0, 0)).diameter, 0);

    const QImage badged = MenuBarIcon::makeMenuBarIcon(true, true, 18);
    const QImage plain = MenuBarIcon::makeMenuBarIcon(true, false, 18);
    EXPECT_GT(badged.width(), plain.width());
    EXPECT_GT(qAlpha(badged.pixel(qRound(g.dot.center().x() + badged.width() - 26.75), 2)), 200);
}

// The History header of the tray's card carries its info mark: read out as the hint, and drawn by the
// card's own hint layer while the pointer rests on it.
TEST(MenuBarPanel, HistoryHeaderHasItsInfoMarkAndHint) {
    orvelle::testing::ModelParts parts;
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, QStringLiteral("http://127.0.0.1:9"));
    AppModel model(parts.dependencies());
    MenuBarPanel panel(model, [] {}, [] {});
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();

    QAccessibleInterface* mark = nullptr;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < root->childCount() && !mark; ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child && child->text(QAccessible::Name) == MenuBarPanel::historyHint && !child->state().invisible) mark = child;
    }
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(MenuBarPanel::historyHint, "Kept on this computer and your own sync folder, not our servers.");

    auto* widget = qobject_cast<ui::InfoMark*>(mark->object());
    ASSERT_NE(widget, nullptr);
    // Beside the title, on the same row.
    const QLabel* title = nullptr;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("History")) title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(widget->geometry().center().y(), title->geometry().center().y(), 2);
    EXPECT_GT(widget->geometry().left(), title->geometry().right());

    widget->setHovering(true);
    ui::InfoHintLayer* layer = ui::InfoHintLayer::find(widget);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), &panel);
    ASSERT_TRUE(layer->hint().has_value());
    EXPECT_EQ(layer->hint()->text, MenuBarPanel::historyHint);
    EXPECT_LE(layer->bubbleRect().right(), panel.QWidget::width() - 8 + 0.5);
    widget->setHovering(false);
    EXPECT_FALSE(layer->hint().has_value());
}

// An updater that starts only when the build has the key to check with.
struct KeyedUpdater final : platform::SoftwareUpdater {
    bool hasKey = false;
    int* checks = nullptr;
    std::expected<void, platform::UpdaterError> start() override {
        if (!hasKey)
            return std::unexpected(platform::UpdaterError{platform::UpdaterErrorCode::noKey, {},
                                                          QStringLiteral("This build has no key to check updates with.")});
        return {};
    }
    bool automaticallyChecks() const override { return false; }
    void setAutomaticallyChecks(bool) override {}
    bool automaticallyDownloads() const override { return true; }
    void setAutomaticallyDownloads(bool) override {}
    void checkForUpdates() override { ++*checks; }
    void checkInBackground() override {}
};

// The model's dependencies with an updater that has the key or lacks it; `checks` counts the checks asked.
AppModel::Dependencies withUpdater(orvelle::testing::ModelParts& parts, bool hasKey, int& checks) {
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, QStringLiteral("http://127.0.0.1:9"));
    auto dependencies = parts.dependencies();
    dependencies.updaterFactory = [hasKey, &checks](platform::UpdaterUserDriver&, platform::UpdaterDelegate&) {
        auto updater = std::make_unique<KeyedUpdater>();
        updater->hasKey = hasKey;
        updater->checks = &checks;
        return updater;
    };
    return dependencies;
}

// "Check for updates" is offered only where the build can check: a build without the key to check with
// shows no row (a click could do nothing); with an updater that starts, a click asks it for a check.
TEST(MenuBarPanel, CheckForUpdatesOnlyWhereTheUpdaterStarts) {
    for (const bool hasKey : {false, true}) {
        SCOPED_TRACE(hasKey ? "with a key" : "without a key");
        orvelle::testing::ModelParts parts;
        int checks = 0;
        AppModel model(withUpdater(parts, hasKey, checks));
        MenuBarPanel panel(model, [] {}, [] {});
        auto* check = panel.findChild<QAbstractButton*>(QStringLiteral("checkForUpdates"));
        EXPECT_EQ(check != nullptr, hasKey);
        if (!check) continue;
        check->click();
        EXPECT_EQ(checks, 1);
    }
}

// A required update refuses dictation with what the user can do about it: choose the menu's check where
// the menu offers it, and otherwise install the named version the way Orvelle was installed.
TEST(MenuBarPanel, ARequiredUpdateRefusalPointsOnlyToWhatTheMenuOffers) {
    for (const bool hasKey : {false, true}) {
        SCOPED_TRACE(hasKey ? "with a key" : "without a key");
        orvelle::testing::ModelParts parts;
        int checks = 0;
        AppModel model(withUpdater(parts, hasKey, checks));
        model.applyUpdateDecision(updates::UpdateDecision::required({"2.5", 900, ""}));
        model.dictation().begin();
        EXPECT_EQ(model.dictation().phase(),
                  dictation::DictationPhase::failed(hasKey ? "Orvelle needs an update. Choose Check for updates in the menu."
                                                           : "Orvelle needs an update to version 2.5. Install it the way you installed Orvelle."));
        MenuBarPanel panel(model, [] {}, [] {});
        EXPECT_EQ(panel.findChild<QAbstractButton*>(QStringLiteral("checkForUpdates")) != nullptr, hasKey);
    }
}

TEST(MenuBarPanel, FooterTexts) {
    EXPECT_EQ(MenuBarPanel::footerText(0), "Your dictations will be listed here.");
    EXPECT_EQ(MenuBarPanel::footerText(1), "You've written 1 time with Orvelle.");
    EXPECT_EQ(MenuBarPanel::footerText(4), "You've written 4 times with Orvelle.");
    EXPECT_EQ(MenuBarPanel::footerText(12345), "You've written 12345 times with Orvelle.");
    EXPECT_EQ(MenuBarPanel::recordCount(nullptr), 0);
    EXPECT_FALSE(MenuBarPanel::mostRecent(nullptr).has_value());
}

TEST(DesktopEntry, DefaultHandlerIsSetWithoutTouchingOtherLines) {
    struct Case {
        QString before;
        QString after;
    };
    const QString line = "x-scheme-handler/orvelle=orvelle-url-handler.desktop";
    const std::vector<Case> cases{
        {"", "[Default Applications]\n" + line + "\n"},
        {"[Added Associations]\ntext/plain=a.desktop\n",
         "[Added Associations]\ntext/plain=a.desktop\n\n[Default Applications]\n" + line + "\n"},
        {"[Default Applications]\ntext/html=b.desktop\n[Other]\nx=y\n",
         "[Default Applications]\n" + line + "\ntext/html=b.desktop\n[Other]\nx=y\n"},
        {"[Default Applications]\nx-scheme-handler/orvelle=old.desktop\n", "[Default Applications]\n" + line + "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::withDefaultHandler(c.before), c.after) << c.before.toStdString();
    EXPECT_EQ(DesktopEntry::withDefaultHandler(cases[0].after), cases[0].after);
}

TEST(DesktopEntry, RegistersOnceAndAgainWhenTheBinaryMoves) {
    QTemporaryDir data, config;
    EXPECT_TRUE(DesktopEntry::registerUrlHandler("/opt/orvelle $1/bin/orvelle", data.path(), config.path()));
    QFile entry(data.filePath("applications/orvelle-url-handler.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.contains("Exec=\"/opt/orvelle \\$1/bin/orvelle\" %u")) << text.toStdString();
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/orvelle;"));
    EXPECT_FALSE(DesktopEntry::registerUrlHandler("/opt/orvelle $1/bin/orvelle", data.path(), config.path()));
    EXPECT_TRUE(DesktopEntry::registerUrlHandler("/usr/bin/orvelle", data.path(), config.path()));
}

TEST(WindowCentrer, CentresOnShowAndOnlyWhenTheSizeChanges) {
    QWidget window;
    window.resize(400, 300);
    WindowCentrer centrer(&window);
    window.show();
    ASSERT_TRUE(centrer.lastSize().has_value());
    window.move(10, 10);  // the user moved it
    centrer.recentre();   // same size: stays where the user put it
    EXPECT_EQ(window.pos(), QPoint(10, 10));
    window.resize(500, 300);
    EXPECT_NE(window.pos(), QPoint(10, 10));
    EXPECT_EQ(centrer.lastSize(), window.frameGeometry().size());
}

// A pop-up hangs centred from its anchor and stays inside the area, whichever edge the anchor is near.
TEST(PopupPlacer, KeepsTheBoxInsideTheArea) {
    const QRect area(0, 0, 1920, 1048);  // a panel of 32 along the bottom
    const QSize panel(340, 396);
    struct Case {
        const char* name;
        QPoint anchor;
        QSize size;
        QRect placed;
    };
    const Case cases[] = {
        {"top-docked tray", {1800, 0}, panel, {1580, 0, 340, 396}},
        {"middle of the screen", {960, 400}, panel, {790, 400, 340, 396}},
        {"bottom-docked tray, below the area", {1800, 1060}, panel, {1580, 652, 340, 396}},
        {"left edge", {20, 500}, panel, {0, 500, 340, 396}},
        {"larger than the area", {960, 500}, {2000, 1200}, {0, 0, 2000, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPlacer::box(c.anchor, c.size, area), c.placed);
    }
}

// The panel fills in once it shows (the history loads, "Last dictation" appears), so it grows after it
// was placed: it is placed again from its new size, and stays on the screen at a bottom-docked tray.
TEST(TrayController, ThePanelStaysOnTheScreenWhenItGrowsAfterOpening) {
    QTemporaryDir dir;
    storage::testsupport::SealingFixture keys;
    auto store = std::make_shared<storage::HistoryStore>(QDir(dir.path()).filePath("history.json"), keys.sealing);
    ASSERT_TRUE(store->save(storage::testsupport::makeRecord("user-1", 1000, "hello there")).has_value());
    orvelle::testing::ModelParts parts;
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, QStringLiteral("http://127.0.0.1:9"));
    parts.historyStores = [&](const QString&) { return store; };
    AppModel model(parts.dependencies());
    parts.signIn(model);
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        return model.auth().state().kind == identity::AuthStore::State::Kind::signedIn;
    }));
    TrayController tray(model, [] {}, [] {});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint anchor : {QPoint(area.center().x(), area.bottom()), QPoint(area.center().x(), area.top())}) {
        SCOPED_TRACE(anchor.y());
        tray.togglePanel(anchor);
        ASSERT_TRUE(tray.popup() && tray.popup()->isVisible());
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return MenuBarPanel::recordCount(tray.panel()->recents()) == 1; }));
        // The window follows the panel's size, and is placed from it.
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return tray.popup()->size() == tray.popup()->sizeHint(); }));
        const QRect shown = tray.popup()->geometry();
        EXPECT_TRUE(area.contains(shown)) << shown.y() << " + " << shown.height() << " in " << area.height();
        if (anchor.y() == area.top()) EXPECT_EQ(shown.top(), area.top());
        else EXPECT_EQ(shown.bottom(), area.bottom());
        tray.togglePanel(anchor);
        EXPECT_FALSE(tray.popup()->isVisible());
    }
}

TEST(WindowVisibility, RunsOnLaterShowingsOnlyAndFollowsOneWindow) {
    int runs = 0;
    QWidget first, second;
    first.show();
    WindowVisibility visibility([&] { ++runs; });
    visibility.observe(&first);
    visibility.observe(&first);
    EXPECT_EQ(runs, 0);  // already visible: nothing at once
    first.hide();
    first.show();
    EXPECT_EQ(runs, 1);
    visibility.observe(&second);
    first.hide();
    first.show();
    EXPECT_EQ(runs, 1);
    second.show();
    EXPECT_EQ(runs, 2);
}

}  // namespace
