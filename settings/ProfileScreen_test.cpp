#include "settings/ProfileScreen.h"

#include "core/UserDefaults.h"
#include "input/shortcut/ShortcutKeys.h"
#include "settings/testsupport/ProfileScreenParts.h"
#include "settings/SyncPassphraseSheet.h"
#include "platform/FolderKeyFile.h"
#include "testing/FileTree.h"
#include "settingsmodels/DeleteEverythingModel.h"
#include "speech/audio/InputDeviceWatch.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "speech/audio/testsupport/ScriptedReads.h"
#include "storage/HistoryStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "core/TelemetryEvent.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/UserKeyboard.h"
#include "testing/ChildTest.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "testing/EventLoop.h"
#include "ui/CardRow.h"
#include "ui/ListRow.h"
#include "ui/TextLabel.h"
#include "ui/InteractiveStyle.h"
#include "ui/testsupport/Pointer.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <QGraphicsOpacityEffect>

#include <QLabel>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
using namespace orvelle::testing;

TEST(ProfileScreen, RendersEverySectionAndOpensTheSheetsItIsAskedFor) {
    ProfileScreenParts parts;
    // "autostart" is a file, so turning launch at login on fails and shows its problem text.
    ASSERT_TRUE(QFileInfo(ProfileParts::writeFile(parts.dir.filePath("config/autostart"), {})).isFile());
    settingsmodels::SpokenLanguages& spoken = parts.spoken;
    spoken.setPicked({"en", "de", "ja"});
    settingsmodels::Translation& translation = parts.translation;
    translation.setLanguages({"en", "fr", "ar"});
    translation.setTarget("fr");
    parts.accessibility = true;
    parts.pushToTalk.setShortcut(input::DictationShortcut::fnControl);

    parts.auth.restore(0);
    parts.repository.restores.answer(std::optional(identity::AuthUser{
        .id = "u1", .email = "ada@example.com", .firstName = "Ada", .lastName = "Lovelace", .isGuest = false}));
    ASSERT_EQ(parts.auth.state().kind, identity::AuthStore::State::Kind::signedIn);

    auto in = parts.inputs();
    in.update = updates::UpdateNotice{"Update ready", QString("Restart"), updates::UpdateNotice::Weight::quiet, QString("2.1.0")};
    in.version = "2.0.3";
    ProfileScreen screen(std::move(in), parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 1900);
    screen.show();
    screen.model().applyLaunchAtLogin(true);
    screen.rebuildNow();
    EXPECT_EQ(screen.sectionTitles(), (QStringList{"Personal Details", "Languages you speak", "Translation", "Permissions",
                                                   "Dictation shortcut", "Dictation sounds", "History"}));
    EXPECT_TRUE(screen.model().accessibilityGranted());
    const QImage image = renderAndSave(screen, "profile-screen");
    EXPECT_TRUE(near(pixelAt(image, {450, 3}), Qt::white));

    screen.model().editSpokenLanguages();
    ASSERT_TRUE(waitUntil([&] { return parts.spokenSheets == 1; }));
    parts.closeSpoken();
    EXPECT_FALSE(screen.model().isPickingLanguages());

    // Switching translation on fades the "Translate into" row from half to full opacity.
    const auto targetRow = [&]() -> QWidget* {
        for (auto* button : screen.findChildren<QAbstractButton*>())
            if (button->accessibleName() == "Translate into") return button->parentWidget()->parentWidget();  // its row
        return nullptr;
    };
    const auto targetOpacity = [&]() -> std::optional<qreal> {
        QWidget* row = targetRow();
        if (!row) return std::nullopt;
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_EQ(targetOpacity(), 0.5);
    translation.setOn(true);
    screen.rebuildNow();
    EXPECT_EQ(targetOpacity(), 0.5) << "the row starts its fade from half";
    // The queued rebuild comes in the middle of the fade, which carries on.
    ASSERT_TRUE(waitUntil([&] { return targetOpacity() == 1.0; }));
    screen.rebuildNow();
    EXPECT_EQ(targetOpacity(), 1.0);
    translation.setOn(false);
    ASSERT_TRUE(waitUntil([&] { return targetOpacity() == 0.5; })) << "switching off does not fade";
    renderAndSave(screen, "profile-screen-translation-on");
}

// The footer tells of a newer version as this build will get it: on its way where the build updates
// itself; where it cannot, the version is available and the footer says where it comes from. Either way
// the whole text shows, beside the sidebar of the smallest window.
TEST(ProfileScreen, TheFooterTellsOfAnUpdateAsThisBuildWillGetIt) {
    for (const bool updatesItself : {true, false}) {
        SCOPED_TRACE(updatesItself ? "with an updater" : "without one");
        ProfileScreenParts parts;
        auto in = parts.inputs();
        in.update = updates::UpdateNotice{"Update available", std::nullopt, updates::UpdateNotice::Weight::quiet, QString("9.9.9")};
        in.canUpdateItself = updatesItself;
        in.version = "2.0.3";
        ProfileScreen screen(std::move(in), parts.clock);
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.resize(1000 - 206, 1900);
        screen.show();
        screen.rebuildNow();
        const QString expected = updatesItself ? "v9.9.9 on its way" : "v9.9.9 available where you got Orvelle";
        QLabel* label = nullptr;
        QStringList texts;
        for (QLabel* l : screen.findChildren<QLabel*>()) {
            texts.append(l->text());
            if (l->text() == expected) label = l;
        }
        ASSERT_NE(label, nullptr) << texts.join(" | ").toStdString();
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the text is cut";
        EXPECT_LE(label->mapTo(&screen, QPoint(label->width(), 0)).x(), screen.width()) << "the text runs off the screen";
        EXPECT_FALSE(texts.contains(updatesItself ? "v9.9.9 available where you got Orvelle" : "v9.9.9 on its way"));
        renderAndSave(*label->parentWidget(), updatesItself ? "profile-footer-update-on-its-way" : "profile-footer-update-available");
    }
}

namespace {

QStringList capLabels(const ProfileScreen& screen) {
    QStringList labels;
    if (auto* keys = screen.findChild<input::ShortcutKeys*>())
        for (input::Keycap* cap : keys->caps()) labels.append(cap->look().label);
    return labels;
}

QWidget* rowNamed(const ProfileScreen& screen, const QString& accessibleName) {
    for (QWidget* w : screen.findChildren<QWidget*>())
        if (w->isVisible() && w->accessibleName() == accessibleName) return w;
    return nullptr;
}

}  // namespace

TEST(ProfileScreen, ShortcutCardDrawsTheKeyCapsAndFollowsAChange) {
    ProfileScreenParts parts;
    input::PushToTalk& pushToTalk = parts.pushToTalk;
    pushToTalk.setShortcut(input::DictationShortcut::fnOption);
    ProfileScreen screen(parts.inputs(), parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 1500);
    screen.show();
    QApplication::processEvents();

    EXPECT_EQ(capLabels(screen), (QStringList{"Right Ctrl", "Alt"}));
    QWidget* row = rowNamed(screen, "Dictation shortcut, Right Ctrl and Alt. Change");
    ASSERT_NE(row, nullptr);
    auto* keys = screen.findChild<input::ShortcutKeys*>();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->caps().front()->look().height, 20);
    EXPECT_FALSE(keys->caps().back()->look().isLit);
    const QRect capsBox(keys->mapTo(&screen, QPoint(0, 0)), keys->size());
    const QRect rowBox(row->mapTo(&screen, QPoint(0, 0)), row->size());
    EXPECT_TRUE(rowBox.contains(capsBox)) << capsBox.x() << "," << capsBox.y() << " in " << rowBox.y();
    const QImage image = renderAndSave(screen, "profile-shortcut-keycaps");
    // The Alt cap's white face with its dark label, left of the "Change" text.
    input::Keycap* option = keys->caps().back();
    const QRectF face = option->capRect().translated(option->mapTo(&screen, QPoint(0, 0)));
    EXPECT_TRUE(near(pixelAt(image, (face.topLeft() + QPointF(3, face.height() / 2)).toPoint()), Qt::white));

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 30, row->height() / 2));
    EXPECT_EQ(parts.shortcutChanges, 1);

    // A shortcut saved elsewhere shows at once.
    pushToTalk.setShortcut(input::DictationShortcut::controlCommand);
    ASSERT_TRUE(waitUntil([&] { return capLabels(screen) == QStringList{"Ctrl", "Super"}; }));
    EXPECT_NE(rowNamed(screen, "Dictation shortcut, Ctrl and Super. Change"), nullptr);
}

TEST(ProfileScreen, MicrophoneSectionFollowsTheDevicesAndPinsTheChoice) {
    using Kind = speech::AudioInputDevice::Kind;
    orvelle::testing::ScriptedReads reads;
    reads.set({{1, "usb-1", "Desk Microphone", Kind::external, false},
               {3, "loop", "Loopback", Kind::virtual_, false}});
    orvelle::testing::PulseTestServer server;
    ASSERT_TRUE(server.available());
    auto watch = speech::InputDeviceWatch::create(server.context(), reads);
    ProfileScreenParts parts(watch);
    speech::Microphones& microphones = parts.microphones;
    InMemoryUserDefaults& defaults = parts.defaults;
    ProfileScreen screen(parts.inputs(), parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 1900);
    screen.show();
    QApplication::processEvents();
    // One real device: no section, heading included.
    EXPECT_FALSE(screen.sectionTitles().contains("Microphone"));

    // A second device plugged in while the page is shown: the server tells, the section appears.
    reads.set({{1, "usb-1", "Desk Microphone", Kind::external, false},
               {2, "builtin", "Built-in Microphone", Kind::builtIn, false},
               {3, "loop", "Loopback", Kind::virtual_, false}});
    auto poke = server.addNull("poke");
    ASSERT_TRUE(poke && server.remove(*poke));
    ASSERT_TRUE(waitUntil([&] { return screen.sectionTitles().contains("Microphone"); }));
    EXPECT_EQ(screen.sectionTitles().indexOf("Microphone"), screen.sectionTitles().indexOf("Dictation sounds") + 1);
    const auto selectedName = [&]() -> QString {
        for (const QString& name : {QStringLiteral("Desk Microphone"), QStringLiteral("Built-in Microphone")})
            if (QWidget* row = rowNamed(screen, name); row && row->accessibleDescription() == "selected") return name;
        return {};
    };
    // Nothing chosen: the first of the automatic order records.
    ASSERT_FALSE(microphones.ranked().empty());
    EXPECT_EQ(selectedName(), microphones.ranked().front().name);
    const QImage image = renderAndSave(screen, "profile-screen-microphones");
    // The selected row's check mark is orange.
    QWidget* mark = nullptr;
    for (QWidget* w : screen.findChildren<QWidget*>())
        if (w->isVisible() && w->accessibleName() == "Selected") mark = w;
    ASSERT_NE(mark, nullptr);
    bool orange = false;
    const QPoint at = mark->mapTo(&screen, QPoint(0, 0));
    for (int x = 0; x < 14 && !orange; ++x)
        for (int y = 0; y < mark->height() && !orange; ++y)
            orange = near(pixelAt(image, QPointF(at.x() + x + 0.5, at.y() + y + 0.5)), QColor(255, 121, 28), 12);
    EXPECT_TRUE(orange);

    // Pinning the built-in microphone moves "Selected" to it; a second click hands the choice back.
    QWidget* builtIn = rowNamed(screen, "Built-in Microphone");
    ASSERT_NE(builtIn, nullptr);
    QTest::mouseClick(builtIn, Qt::LeftButton, {}, builtIn->rect().center());
    EXPECT_EQ(defaults.string(speech::Microphones::chosenKey), "builtin");
    ASSERT_TRUE(waitUntil([&] { return selectedName() == "Built-in Microphone"; }));
    builtIn = rowNamed(screen, "Built-in Microphone");
    QTest::mouseClick(builtIn, Qt::LeftButton, {}, builtIn->rect().center());
    EXPECT_EQ(defaults.string(speech::Microphones::chosenKey), std::nullopt);

    // Unplugged again: the section goes.
    reads.set({{2, "builtin", "Built-in Microphone", Kind::builtIn, false}});
    poke = server.addNull("poke");
    ASSERT_TRUE(poke && server.remove(*poke));
    EXPECT_TRUE(waitUntil([&] { return !screen.sectionTitles().contains("Microphone"); }));
}

TEST(ProfileScreen, DeleteAccountSignsOutOnceTheResultIsReadOrCanNoLongerBeShown) {
    ProfileScreenParts parts;
    InMemoryUserDefaults& defaults = parts.defaults;
    defaults.setBoolean(settingsmodels::DeleteEverythingModel::onboardingCompleteKey, true);
    std::optional<Async<bool>::Promise> request;
    QStringList calls;
    settingsmodels::DeleteEverythingModel::Services ds;
    ds.deleteOnService = [&](const services::DeletionFeedback&) {
        request.emplace();
        return request->future();
    };
    ds.signedInUserID = [] { return std::optional<QString>("user-1"); };
    ds.signOut = [&](std::function<void()> done) {
        calls << "signOut";
        done();
    };
    ds.scheduleRelaunch = [&]() -> std::expected<void, QString> {
        calls << "relaunch";
        return {};
    };
    ds.quit = [&] { calls << "quit"; };
    settingsmodels::DeleteEverythingModel deletion(ds, defaults);

    auto in = parts.inputs();
    in.services.deletion = settingsmodels::ProfileModel::Deletion::over(deletion);
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(900, 1900);
    auto* screen = new ProfileScreen(std::move(in), parts.clock, &window);
    screen->resize(900, 1900);
    window.show();
    QApplication::processEvents();

    auto* remove = qobject_cast<QAbstractButton*>(rowNamed(*screen, "Delete Account"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_EQ(parts.deleteSheets, 1);
    EXPECT_EQ(parts.events, QList<TelemetryEvent>{TelemetryEvent::accountDeletionViewed()});
    // The sentence the model gives when it settles; the profile puts the model back to idle after it.
    std::optional<QString> settled;
    QObject::connect(&deletion, &settingsmodels::DeleteEverythingModel::phaseChanged, &deletion, [&] {
        if (const auto text = deletion.resultText()) settled = *text;
    });
    parts.confirmDeletion({services::DeletionReason::notUsing, {}, "linux"});
    ASSERT_TRUE(request.has_value());

    // The user switches tab before the service answers: the result shows all the same, and the user
    // stays signed in until it has been read.
    screen->hide();
    request->resolve(true);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = window.findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(alert->windowTitle(), "Delete all");
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(alert->text(), *settled);
    EXPECT_EQ(deletion.phase(), settingsmodels::DeleteEverythingModel::Phase::idle());
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
    EXPECT_TRUE(defaults.contains(settingsmodels::DeleteEverythingModel::onboardingCompleteKey));

    // Closing it signs out, forgets the onboarding and relaunches.
    alert->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, (QStringList{"signOut", "relaunch", "quit"}));
    EXPECT_FALSE(defaults.contains(settingsmodels::DeleteEverythingModel::onboardingCompleteKey));
    EXPECT_EQ(screen->model().deletionPhase(), settingsmodels::ProfileModel::Deletion::Phase::idle);
    parts.closeDeleteSheet();
    EXPECT_FALSE(screen->model().isConfirmingDeletion());

    // A refused deletion shows its sentence and finishes nothing.
    const auto deleteOnceMore = [&](bool deleted) {
        calls.clear();
        defaults.setBoolean(settingsmodels::DeleteEverythingModel::onboardingCompleteKey, true);
        screen->model().confirmDeletion();
        parts.confirmDeletion({services::DeletionReason::notUsing, {}, "linux"});
        parts.closeDeleteSheet();
        request->resolve(deleted);
        QMessageBox* shown = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (shown = window.findChild<QMessageBox*>()) != nullptr; }));
        EXPECT_TRUE(calls.isEmpty());
        return shown;
    };
    QMessageBox* refused = deleteOnceMore(false);
    ASSERT_NE(refused, nullptr);
    refused->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(defaults.contains(settingsmodels::DeleteEverythingModel::onboardingCompleteKey));

    // The page goes before its result was closed: nothing can report the result any more, so the
    // deletion finishes as the page goes.
    QMessageBox* orphan = deleteOnceMore(true);
    ASSERT_NE(orphan, nullptr);
    delete screen;
    EXPECT_EQ(calls, (QStringList{"signOut", "relaunch", "quit"}));
    delete orphan;
}

TEST(ProfileScreen, TheSpokenLanguagesRowIsTheToursTargetWhereverThePageScrolls) {
    ProfileScreenParts parts;
    settingsmodels::SpokenLanguages& spoken = parts.spoken;
    spoken.setPicked({"en", "de"});
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(900, 500);
    auto* screen = new ProfileScreen(parts.inputs(), parts.clock, &window);
    screen->setGeometry(0, 20, 900, 480);
    window.show();
    QApplication::processEvents();

    QWidget* row = rowNamed(*screen, "Languages you speak: " + spoken.summary());
    ASSERT_NE(row, nullptr);
    const auto target = screen->languagesTarget(&window);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, QRectF(row->mapTo(&window, QPoint(0, 0)), row->size()));

    int moves = 0;
    QObject::connect(screen, &ProfileScreen::languagesTargetChanged, [&] { ++moves; });
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(100);
    EXPECT_GE(moves, 1);
    EXPECT_EQ(screen->languagesTarget(&window)->top(), target->top() - 100);

    screen->hide();
    EXPECT_EQ(screen->languagesTarget(&window), std::nullopt);
}

namespace {

QWidget* rowStartingWith(const ProfileScreen& screen, const QString& prefix) {
    for (QWidget* w : screen.findChildren<QWidget*>())
        if (w->isVisible() && w->accessibleName().startsWith(prefix)) return w;
    return nullptr;
}

}  // namespace

// The clickable cards and rows are the kit's: under the pointer they fade to grey 249 over the hover time
// and a card's border darkens; a row's ground stays inside its card's rounded border and under its hairline.
TEST(ProfileScreen, ClickableRowsAreTheKitsAndFadeUnderThePointer) {
    ProfileScreenParts parts;
    parts.spoken.setPicked({"en", "de"});
    parts.translation.setLanguages({"en", "fr"});
    ProfileScreen screen(parts.inputs(), parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 1900);
    screen.show();
    QApplication::processEvents();

    struct Case {
        QString name;  // the start of its accessible name
        bool card;     // a card of its own, else a row of a card
        bool topOfCard;
        bool hairline;
    };
    const Case cases[] = {
        {"Languages you speak: ", true, true, false},
        {"Dictation shortcut, ", true, true, false},
        {"Your languages: ", false, false, false},
        {settingsmodels::ProfileTexts::permissionAccessibleName("Microphone", screen.model().micGranted()), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QWidget* row = rowStartingWith(screen, c.name);
        ASSERT_NE(row, nullptr);
        auto* card = qobject_cast<ui::CardRow*>(row);
        auto* listRow = qobject_cast<ui::ListRow*>(row);
        ASSERT_TRUE(c.card ? card != nullptr : listRow != nullptr) << "not the kit's " << (c.card ? "card" : "row");
        const auto progress = [&] { return card ? card->hoverProgress() : listRow->hoverProgress(); };

        orvelle::testing::pointerEnters(row);
        EXPECT_LT(progress(), 1) << "the change fades";
        ASSERT_TRUE(waitUntil([&] { return progress() == 1; }));
        const QImage image = renderAndSave(screen, c.card ? "profile-card-hovered" : "profile-row-hovered");
        const QPointF at(row->mapTo(&screen, QPoint(0, 0)));
        const qreal middle = at.y() + row->height() / 2.0;
        EXPECT_TRUE(near(pixelAt(image, {at.x() + 6, middle}), ui::InteractivePalette::surfaceHover, 1));
        // The border at the left edge: the card's own, darkened; a row's card keeps its line over the row.
        EXPECT_TRUE(near(pixelAt(image, {at.x() + 0.25, middle}), c.card ? ui::CardRow::borderHover : ui::Theme::lineFaint, 3));
        if (c.topOfCard) {
            EXPECT_TRUE(near(pixelAt(image, at + QPointF(0.25, 0.25)), Qt::white, 2)) << "outside the round corner";
        }
        if (c.hairline) {
            EXPECT_TRUE(near(pixelAt(image, {at.x() + 40, at.y() + row->height() - 0.75}), ui::Theme::lineFaint, 2));
        }

        orvelle::testing::pointerLeaves(row);
        EXPECT_TRUE(waitUntil([&] { return progress() == 0; }));
    }
}

// A status that wraps shows whole on a page short enough to scroll: its row grows rather than cut it.
TEST(ProfileScreen, TheHistoryStatusWrapsAndIsNeverCutShort) {
    ProfileScreenParts parts;
    // Synchronisation on with a history but no sync folder: the longest status.
    storage::testsupport::SealingFixture keys;
    storage::HistorySyncCoordinator history(
        QStringLiteral("test.container"), [&] { return std::expected<QString, QString>(parts.dir.filePath("history")); },
        [&](const QString&) { return std::make_shared<storage::HistoryStore>(parts.dir.filePath("h.sealed"), keys.sealing); },
        [] {}, parts.defaults, [](const QString&, auto done) { done(nullptr); }, parts.clock);
    history.setUser(QStringLiteral("u1"));
    const QString status = history.statusText();
    ASSERT_TRUE(status.startsWith("Not set up")) << status.toStdString();
    const auto base = parts.inputs();
    ProfileScreen screen(ProfileScreen::Inputs{.services = base.services,
                                               .auth = base.auth,
                                               .history = history,
                                               .syncFolderKeys = base.syncFolderKeys,
                                               .chooseSyncFolder = base.chooseSyncFolder,
                                               .privacy = base.privacy,
                                               .pushToTalk = base.pushToTalk,
                                               .update = base.update,
                                               .canUpdateItself = base.canUpdateItself,
                                               .onRestartForUpdate = base.onRestartForUpdate,
                                               .version = base.version,
                                               .onLegalLink = base.onLegalLink,
                                               .sheets = base.sheets},
                         parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 600);
    screen.show();
    QApplication::processEvents();

    ui::TextLabel* label = nullptr;
    for (auto* l : screen.findChildren<ui::TextLabel*>())
        if (l->isVisible() && l->block().text() == status) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->heightForWidth(label->width()), label->heightForWidth(10000)) << "the status is long enough to wrap";
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Its row holds it: the card's lower edge is below the text.
    QWidget* row = label->parentWidget()->parentWidget()->parentWidget();
    EXPECT_LE(label->mapTo(row, QPoint(0, label->height())).y(), row->height());
    auto* scroll = screen.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    renderAndSave(screen, "profile-history-status");
}

// The history card's folder line: a button reached by Tab and pressed by keyboard asks for the folder;
// the one chosen shows, with a way to change it, and the switch is on. The switch turned on with no
// folder asks as well, and goes back off when the chooser is cancelled.
TEST(ProfileScreen, TheHistoryCardChoosesTheSyncFolder) {
    ProfileScreenParts parts;
    QTemporaryDir shared;
    ProfileScreen screen(parts.inputs(), parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 600);
    screen.show();
    QApplication::processEvents();
    const auto historySwitch = [&]() -> QAbstractButton* {
        for (auto* b : screen.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName() == "Sync history across your devices") return b;
        return nullptr;
    };
    const auto folderButton = [&]() -> QAbstractButton* {
        for (auto* b : screen.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName().startsWith("Sync folder: ")) return b;
        return nullptr;
    };
    ASSERT_NE(historySwitch(), nullptr);
    EXPECT_FALSE(historySwitch()->isChecked()) << "on by default, but nothing to sync with";
    ASSERT_NE(folderButton(), nullptr);
    EXPECT_EQ(folderButton()->accessibleName(), "Sync folder: none chosen. Choose");

    historySwitch()->click();
    ASSERT_EQ(parts.folders.requests.size(), 1u);
    parts.folders.requests.back()->answer(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return historySwitch() && !historySwitch()->isChecked(); })) << "back off";
    EXPECT_FALSE(parts.defaults.contains(storage::HistorySyncCoordinator::folderKey()));

    QAbstractButton* choose = folderButton();
    EXPECT_TRUE(choose->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(choose, Qt::Key_Space);
    ASSERT_EQ(parts.folders.requests.size(), 2u);
    parts.folders.requests.back()->answer(shared.path());

    // The folder holds no key yet: a sheet asks for a new passphrase, twice; a mismatch says so.
    SyncPassphraseSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = screen.findChild<SyncPassphraseSheet*>()) && sheet->isVisible(); }));
    ASSERT_NE(sheet->repeatField(), nullptr);
    EXPECT_EQ(sheet->accessibleName(), "Set a Passphrase for the Sync Folder");
    EXPECT_EQ(sheet->repeatField()->accessibleName(), "Repeat passphrase");
    EXPECT_EQ(sheet->passphraseField()->echoMode(), QLineEdit::Password);
    renderAndSave(*sheet, "sync-passphrase-new");
    QTest::keyClicks(sheet->passphraseField(), "lantern over the quay");
    QTest::keyClicks(sheet->repeatField(), "lantern over the key");
    QTest::keyClick(sheet->repeatField(), Qt::Key_Return);
    const auto shows = [&](const QString& text) {
        for (auto* l : sheet->findChildren<ui::TextLabel*>())
            if (l->isVisible() && l->block().text() == text) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return shows(settingsmodels::SyncPassphrasePrompt::mismatchText()); }));
    EXPECT_FALSE(parts.defaults.contains(storage::HistorySyncCoordinator::folderKey()));
    QApplication::processEvents();  // the sheet's host fits it to the line it gained
    EXPECT_GE(sheet->height(), sheet->sizeHint().height());
    renderAndSave(*sheet, "sync-passphrase-mismatch");
    sheet->repeatField()->clear();
    QTest::keyClicks(sheet->repeatField(), "lantern over the quay");
    QTest::keyClick(sheet->repeatField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return folderButton() && folderButton()->accessibleName().endsWith(". Change"); }));
    EXPECT_EQ(screen.findChild<SyncPassphraseSheet*>(), nullptr) << "the sheet went";
    EXPECT_TRUE(QFile::exists(platform::cloud::FolderKeyFile::pathIn(shared.path())));
    EXPECT_EQ(folderButton()->accessibleName(), "Sync folder: " + shared.path() + ". Change");
    EXPECT_TRUE(historySwitch()->isChecked());
    bool captionShown = false;
    for (auto* l : screen.findChildren<ui::TextLabel*>()) captionShown |= l->isVisible() && l->block().text() == shared.path();
    EXPECT_TRUE(captionShown) << "the row shows the folder";
}

// A folder another computer set a passphrase for: the sheet asks for it in one hidden field, a wrong one
// says so in the sheet, and Escape closes it with nothing changed.
TEST(ProfileScreen, TheSyncFolderPassphraseSheetRefusesAWrongOneAndEscapeCancels) {
    ProfileScreenParts parts;
    QTemporaryDir shared;
    auto made = platform::cloud::FolderKeyFile::seal(QByteArray(32, '\x21'), "set on the other computer",
                                                      storage::testsupport::cheapPassphrasePolicy().forNewKeys);
    ASSERT_TRUE(made && made->writeNew(shared.path()));
    ProfileScreen screen(parts.inputs(), parts.clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 600);
    screen.show();
    screen.historySetup().chooseFolder();
    parts.folders.requests.back()->answer(shared.path());
    SyncPassphraseSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = screen.findChild<SyncPassphraseSheet*>()) && sheet->isVisible(); }));
    EXPECT_EQ(sheet->repeatField(), nullptr) << "an existing passphrase is typed once";
    EXPECT_EQ(sheet->accessibleName(), QString::fromUtf8("Enter the Sync Folder\u2019s Passphrase"));
    QTest::keyClicks(sheet->passphraseField(), "a guess at it");
    QTest::keyClick(sheet->passphraseField(), Qt::Key_Return);
    const auto problemShown = [&] {
        for (auto* l : sheet->findChildren<ui::TextLabel*>())
            if (l->isVisible() && l->block().text() == settingsmodels::SyncPassphrasePrompt::wrongPassphraseText()) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(problemShown)) << "a wrong passphrase says so";
    ASSERT_TRUE(waitUntil([&] { return sheet->passphraseField()->isEnabled(); }));
    QApplication::processEvents();
    renderAndSave(screen, "sync-passphrase-wrong");
    const auto before = orvelle::testing::filesBelow(shared.path());
    QTest::keyClick(sheet->passphraseField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<SyncPassphraseSheet*>() == nullptr; })) << "Escape closes it";
    EXPECT_EQ(screen.historySetup().passphrasePrompt(), nullptr);
    EXPECT_FALSE(parts.defaults.contains(storage::HistorySyncCoordinator::folderKey()));
    EXPECT_FALSE(parts.folderKeys.held(shared.path()));
    EXPECT_EQ(orvelle::testing::filesBelow(shared.path()), before);
}

namespace {

// Shows the page as the active window, so that real keys reach it.
bool showInFront(QWidget& page, QSize size) {
    page.resize(size);
    page.show();
    page.activateWindow();
    return waitUntil([&] { return page.isActiveWindow(); });
}

// Types one word with real keys.
void typeWord(UserKeyboard& keys, const char* word) {
    for (const char* c = word; *c; ++c) keys.tap(std::string(1, *c).c_str());
    keys.sync();
}

}  // namespace

// With real keys (the test session's X server): the passphrase sheet takes the keyboard, Tab goes from the
// first hidden field to the second, Return sets the passphrase; a screen reader finds the sheet as a dialog
// named by its title and the two fields as password texts named by their labels.
TEST(ProfileScreen, TheSyncPassphraseSheetByKeyboardAndOnTheAccessibilityBus) {
    if (!inAccessibleChild()) return;
    UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    ProfileScreenParts parts;
    QTemporaryDir shared;
    ProfileScreen screen(parts.inputs(), parts.clock);
    ASSERT_TRUE(showInFront(screen, QSize(900, 700)));
    screen.historySetup().chooseFolder();
    parts.folders.requests.back()->answer(shared.path());
    SyncPassphraseSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = screen.findChild<SyncPassphraseSheet*>()) && sheet->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet->passphraseField(); }))
        << "the first field does not have the keyboard";

    std::vector<AccessibleElement> all;
    const QString title = "Set a Passphrase for the Sync Folder";
    ASSERT_TRUE(waitUntil([&] {
        all = ownShowingElements();
        return std::ranges::any_of(all, [&](const auto& e) { return e.name == title; });
    }, std::chrono::seconds(20)));
    const auto roleOf = [&](const QString& name) {
        QStringList roles;
        for (const auto& e : all)
            if (e.name == name) roles << e.role;
        return roles;
    };
    EXPECT_TRUE(roleOf(title).contains("dialog")) << roleOf(title).join(", ").toStdString();
    // Each field is read as a password text under its own name (its caption is a label beside it).
    EXPECT_EQ(roleOf("Passphrase").count("password text"), 1) << roleOf("Passphrase").join(", ").toStdString();
    EXPECT_EQ(roleOf("Repeat passphrase").count("password text"), 1);

    typeWord(keys, "piersidenight");
    keys.tap("Tab");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet->repeatField(); })) << "Tab did not reach the second field";
    typeWord(keys, "piersidenight");
    keys.tap("Return");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<SyncPassphraseSheet*>() == nullptr; })) << "Return did not set it";
    EXPECT_EQ(parts.defaults.string(storage::HistorySyncCoordinator::folderKey()), shared.path());
    auto file = platform::cloud::FolderKeyFile::read(shared.path(), parts.folderKeys.keys.policy());
    ASSERT_TRUE(file && *file);
    ASSERT_TRUE(parts.folderKeys.held(shared.path()));
    EXPECT_EQ((*file)->open("piersidenight"), *parts.folderKeys.held(shared.path()));
}

// By pointer and keys, as a user goes: the page scrolled down to the history card, the switch turned on
// with a click (which leaves the keyboard where it was, on a card far above), the folder chosen, the
// passphrase typed and Tab pressed in the sheet, Return. The keyboard comes back to the switch that asked,
// in view, and the page stays where the user left it: it does not jump to where the keyboard was before.
TEST(ProfileScreen, ByPointerAndKeysTheClickedSwitchGetsTheKeyboardBackAndThePageStays) {
    if (!inAccessibleChild()) return;
    ui::FocusVisible rule;
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    ProfileScreenParts parts;
    QTemporaryDir shared;
    ProfileScreen screen(parts.inputs(), parts.clock);
    ASSERT_TRUE(showInFront(screen, QSize(900, 600)));
    const auto visibleButton = [&](const QString& prefix) -> QAbstractButton* {
        for (auto* b : screen.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName().startsWith(prefix)) return b;
        return nullptr;
    };
    QAbstractButton* languages = visibleButton("Languages you speak");
    ASSERT_NE(languages, nullptr);
    languages->setFocus(Qt::OtherFocusReason);  // where the page puts the keyboard when it opens
    auto* scroll = screen.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    const auto inView = [&](const QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    QAbstractButton* toggle = visibleButton("Sync history across your devices");
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(inView(toggle));
    ASSERT_FALSE(inView(languages));

    const QPoint at = toggle->mapToGlobal(toggle->rect().center());
    user.moveTo(at.x(), at.y());
    user.click();
    user.sync();
    ASSERT_TRUE(waitUntil([&] { return !parts.folders.requests.empty(); })) << "the click did not ask for a folder";
    parts.folders.requests.back()->answer(shared.path());
    SyncPassphraseSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = screen.findChild<SyncPassphraseSheet*>()) && sheet->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet->passphraseField(); }));
    typeWord(user, "seawalllantern");
    user.tap("Tab");
    user.sync();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet->repeatField(); }));
    typeWord(user, "seawalllantern");
    user.tap("Return");
    user.sync();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<SyncPassphraseSheet*>() == nullptr; })) << "Return did not set it";
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->accessibleName() == "Sync history across your devices";
    })) << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");
    QApplication::processEvents();
    EXPECT_TRUE(inView(QApplication::focusWidget())) << "the switch that asked is out of view";
    QAbstractButton* languagesNow = visibleButton("Languages you speak");
    ASSERT_NE(languagesNow, nullptr);
    EXPECT_FALSE(inView(languagesNow)) << "the page jumped back to the top";
}

namespace {

// Taps Tab until the control named `name` holds the focus; each tap waits for the focus to move.
bool tabTo(UserKeyboard& keys, const QString& name) {
    for (int i = 0; i < 60; ++i) {
        QWidget* before = QApplication::focusWidget();
        keys.tap("Tab");
        keys.sync();
        if (!waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != before; })) return false;
        if (QApplication::focusWidget()->accessibleName() == name) return true;
    }
    return false;
}

}  // namespace

// With the keyboard alone (real keys, through the test session's X server) Tab reaches every row and card
// that opens something, which wears the focus ring, and Space or Return opens what a click opens. A screen
// reader finds each as one push button with its name, whose press action opens the same.
TEST(ProfileScreen, RowsAndCardsAreButtonsForTheKeyboardAndOnTheAccessibilityBus) {
    if (!inAccessibleChild()) return;
    UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    ProfileScreenParts parts;
    parts.spoken.setPicked({"en", "de"});
    parts.translation.setLanguages({"en", "fr"});
    ProfileScreen screen(parts.inputs(), parts.clock);
    ASSERT_TRUE(showInFront(screen, QSize(700, 1000)));

    using settingsmodels::ProfileTexts::permissionAccessibleName;
    const QString languages = "Languages you speak: " + parts.spoken.summary();
    const QString yours = "Your languages: " + parts.translation.summary() + ". Edit";
    const QString microphone = permissionAccessibleName("Microphone", screen.model().micGranted());
    const QString accessibility = permissionAccessibleName("Accessibility", screen.model().accessibilityGranted());
    const QString shortcut = "Dictation shortcut, " + input::DictationShortcuts::displayName(parts.pushToTalk.shortcut()) + ". Change";

    ASSERT_TRUE(tabTo(keys, languages)) << "Tab never reached the languages card";
    QWidget* card = QApplication::focusWidget();
    const QPoint edge = card->mapTo(&screen, QPoint(1, card->height() / 2));
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = screen.screen()->grabWindow(screen.winId()).toImage();
        return near(shot.pixelColor(edge), ui::FocusRing::color, 30);
    })) << "no focus ring on the card";
    saveScreen(shot, "profile-languages-focused");
    keys.tap("space");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return parts.spokenSheets == 1; })) << "Space did not open the languages";
    parts.closeSpoken();

    ASSERT_TRUE(tabTo(keys, yours));
    keys.tap("Return");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return parts.translationSheets == 1; })) << "Return did not open your languages";
    parts.closeTranslation();

    ASSERT_TRUE(tabTo(keys, microphone));
    keys.tap("space");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return parts.launched.size() == 1; })) << "the microphone row opened nothing";
    ASSERT_TRUE(tabTo(keys, accessibility));
    keys.tap("Return");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return parts.launched.size() == 2; })) << "the accessibility row opened nothing";
    EXPECT_NE(parts.launched[0], parts.launched[1]) << "both rows open the same pane";

    ASSERT_TRUE(tabTo(keys, shortcut));
    keys.tap("Return");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return parts.shortcutChanges == 1; })) << "Return did not open the shortcut";

    std::vector<AccessibleElement> all;
    ASSERT_TRUE(waitUntil([&] {
        all = ownShowingElements();
        return std::ranges::any_of(all, [&](const auto& e) { return e.name == shortcut; });
    }, std::chrono::seconds(20)));
    for (const QString& name : {languages, yours, microphone, accessibility, shortcut}) {
        SCOPED_TRACE(name.toStdString());
        QStringList roles;
        for (const auto& e : all) {
            if (e.name != name) continue;
            roles << e.role;
            EXPECT_EQ(e.children, 0) << "its parts are read apart";
        }
        EXPECT_EQ(roles, QStringList{"push button"});
    }
    EXPECT_TRUE(pressOwnAccessibleButton(languages));
    EXPECT_TRUE(waitUntil([&] { return parts.spokenSheets == 2; })) << "the bus's press did not open the languages";
}
