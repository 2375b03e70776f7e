// The sheets in a real window on the test session's X server, used with the pointer and keys the way a
// person would (XTest, in a child process with the xcb platform). Each saves what the screen shows.
#include "core/UserDefaults.h"
#include "identity/AuthFlow.h"
#include "identity/AuthFlowHost.h"
#include "identity/AuthPage.h"
#include "identity/AuthStore.h"
#include "identity/EmailView.h"
#include "identity/SignInView.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "identity/testsupport/RecordingSignInTelemetry.h"
#include "input/shortcut/ShortcutPicker.h"
#include "input/shortcut/ShortcutPickerModel.h"
#include "input/testsupport/Person.h"
#include "settings/BackendSheet.h"
#include "settings/DeleteAccountSheet.h"
#include "settings/ProfileScreen.h"
#include "settings/testsupport/ProfileScreenParts.h"
#include "settingsmodels/BackendSheetModel.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/ProviderButton.h"
#include "ui/SheetHost.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::testing;

namespace {

// Runs the test again in a child on the X server; false when this is the parent, which is then done.
bool inRealWindow(const char* name) {
    if (isChildTest()) return true;
    const auto child = runTestInChild(QStringLiteral("ModalSheets.") + name, {{"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    return false;
}

bool showInFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    return waitUntil([&] { return window.isActiveWindow(); });
}

// What the X server shows of the window.
QImage screenOf(QWidget& window, const QString& name) {
    QApplication::processEvents();
    const QImage image = window.screen()->grabWindow(window.winId()).toImage();
    saveScreen(image, name);
    return image;
}

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A control a person can use: on screen, at least `minHeight` high, wholly inside the window, and what
// the pointer finds at its centre is the control itself.
void expectUsable(QWidget* control, int minHeight, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisible());
    EXPECT_GE(control->height(), minHeight);
    EXPECT_GT(control->width(), 0);
    QWidget* window = control->window();
    EXPECT_TRUE(globalRect(window).contains(globalRect(control)));
    const QPoint centre = control->mapTo(window, control->rect().center());
    QWidget* hit = window->childAt(centre);
    EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
}

// What a sheet's owner does when the sheet asks to close.
template <typename T>
std::function<void()> closes(QPointer<T>& sheet) {
    return [&sheet] {
        sheet->hide();
        sheet->deleteLater();
    };
}

template <typename T>
T* buttonNamed(QWidget* in, const QString& text) {
    for (auto* b : in->findChildren<T*>())
        if (b->isVisible() && (b->label().text == text || b->accessibleName() == text)) return b;
    return nullptr;
}

// The sign-in flow's chooser is the real backend sheet.
class BackendHost final : public identity::AuthFlowHost {
public:
    explicit BackendHost(const UserDefaults& defaults) : defaults_(defaults) {}
    QPointer<settings::BackendSheet> sheet;
    void setSessionActive(bool) override {}
    QWidget* makeOnboarding(std::function<void()>) override { return new QWidget; }
    QWidget* makeDashboard() override { return new QWidget; }
    void dashboardAppeared() override {}
    void dashboardDisappeared() override {}
    ui::TitledSheet makeBackendChooser(std::function<void()> onClose) override {
        auto* choice = new settingsmodels::BackendSheetModel(defaults_, std::move(onClose));
        sheet = new settings::BackendSheet(*choice);
        choice->setParent(sheet);
        return {sheet, settings::BackendSheet::title()};
    }

private:
    const UserDefaults& defaults_;
};

// The real window, the person at it, and what the sheets read.
struct ModalSheets : ::testing::Test {
    Person person;
    ManualClock clock;
    InMemoryUserDefaults defaults;
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
    }
};

}  // namespace

// Five clicks on the welcome picture open the backend sheet over the sign-in page. While it is up, a
// click on "Continue with email" behind it changes nothing, and typing on the e-mail page goes into the
// sheet, not into the address field behind it.
TEST_F(ModalSheets, TheBackendSheetKeepsClicksAndKeysFromTheSignInPage) {
    if (!inRealWindow("TheBackendSheetKeepsClicksAndKeysFromTheSignInPage")) return;
    ASSERT_TRUE(person.hands.isOpen());
    FakeAuthRepository repo;
    RecordingSignInTelemetry telemetry;
    identity::AuthStore store{repo, false, nullptr, defaults, {}, clock};
    BackendHost host(defaults);
    identity::AuthFlow flow(store, defaults, telemetry, host, clock);
    flow.resize(1000, 660);
    ASSERT_TRUE(showInFront(flow));
    repo.restores.answer(std::optional<identity::AuthUser>());
    auto* choice = qobject_cast<identity::SignInView*>(flow.current());
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return choice->emailButton()->isVisible(); }));

    const auto openSheet = [&](QWidget* screen) {
        auto* page = screen->findChild<identity::AuthPage*>();
        ASSERT_NE(page, nullptr);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(person.click(page->art())) << "the click never arrived";
        ASSERT_TRUE(waitUntil([&] { return host.sheet && host.sheet->isVisible(); }));
    };
    openSheet(choice);
    screenOf(flow, "sheets-backend");

    // A point of the e-mail button that the sheet does not cover.
    QWidget* email = choice->emailButton();
    const QRect sheetArea = globalRect(host.sheet);
    std::optional<QPoint> behind;
    for (int x = email->width() - 4; x > 0 && !behind; x -= 8)
        if (!sheetArea.contains(email->mapToGlobal(QPoint(x, email->height() / 2)))) behind = QPoint(x, email->height() / 2);
    ASSERT_TRUE(behind.has_value()) << "the sheet hides the whole button";
    EXPECT_TRUE(person.click(email, *behind)) << "the click never arrived";
    QApplication::processEvents();
    EXPECT_EQ(flow.current(), choice) << "the click went through to the page";
    EXPECT_TRUE(host.sheet && host.sheet->isVisible()) << "the click closed the sheet";

    // Cancel closes it; on the e-mail page, the address field has the keyboard when the sheet comes.
    EXPECT_TRUE(person.click(buttonNamed<ui::TextButton>(host.sheet, "Cancel"))) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return !host.sheet; }));
    flow.model().chooseEmail();
    auto* entry = qobject_cast<identity::EmailView*>(flow.current());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(waitUntil([&] { return entry->field()->hasFocus(); }));
    openSheet(entry);
    const QString before = host.sheet->gatewayField()->text();
    person.type("abc");
    EXPECT_TRUE(waitUntil([&] { return host.sheet->gatewayField()->text() == before + "abc"; }))
        << host.sheet->gatewayField()->text().toStdString();
    EXPECT_EQ(entry->field()->text(), "") << "typing reached the page behind the sheet";
    // Tab keeps to the sheet's own controls.
    for (int i = 0; i < 8; ++i) {
        person.hands.tap("Tab");
        person.hands.sync();
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && host.sheet->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "nothing");
    }
    EXPECT_TRUE(person.click(buttonNamed<ui::TextButton>(host.sheet, "Cancel"))) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return !host.sheet; }));
    EXPECT_TRUE(waitUntil([&] { return entry->field()->hasFocus(); })) << "the keyboard goes back where it was";
    flow.hide();
}

// The delete-account sheet taken to its end with the pointer: every step is laid out at its full
// height, the confirmation's sentence fits whole, and its buttons and rows can be clicked.
TEST_F(ModalSheets, EveryDeleteAccountStepCanBeFinishedWithThePointer) {
    if (!inRealWindow("EveryDeleteAccountStepCanBeFinishedWithThePointer")) return;
    using Step = settingsmodels::DeleteAccountSheetModel::Step;
    ASSERT_TRUE(person.hands.isOpen());
    QWidget page;
    page.resize(900, 640);
    ASSERT_TRUE(showInFront(page));
    QList<services::DeletionFeedback> answers;
    QPointer<settings::DeleteAccountSheet> sheet;
    settingsmodels::DeleteAccountSheetModel survey(
        settingsmodels::DeleteAccountSheetModel::Purpose::deleteAccount,
        [&](const services::DeletionFeedback& f) { answers.append(f); }, closes(sheet));
    sheet = new settings::DeleteAccountSheet(survey);
    ui::SheetHost::present(&page, sheet, survey.title());
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    const auto footer = [&] {
        expectUsable(buttonNamed<ui::TextButton>(sheet, "Cancel"), 44, "Cancel");
        expectUsable(sheet->primaryButton(), 44, "the primary button");
    };

    // Confirmation: the whole sentence has room.
    ui::TextLabel* sentence = nullptr;
    for (auto* label : sheet->findChildren<ui::TextLabel*>())
        if (label->block().text().startsWith("This will delete")) sentence = label;
    ASSERT_NE(sentence, nullptr);
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
    EXPECT_GT(sentence->height(), 40) << "the sentence takes more than two lines at this width";
    footer();
    screenOf(page, "sheets-delete-confirm");
    EXPECT_TRUE(person.click(sheet->primaryButton())) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return survey.step() == Step::reason; }));

    // Reasons: six rows, each its own height; a click on one picks it.
    QList<QAbstractButton*> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows.clear();
        for (auto* b : sheet->findChildren<QAbstractButton*>())
            if (b->property("reason").isValid() && b->isVisible()) rows.append(b);
        // The new step's parts show, then the host fits the sheet to them: until then the rows are squeezed.
        return rows.size() == 6 && std::ranges::all_of(rows, [](auto* row) { return row->height() >= 30; }) &&
               sheet->primaryButton() && sheet->primaryButton()->height() >= 44;
    })) << rows.size();
    for (QAbstractButton* row : rows) expectUsable(row, 30, qPrintable(row->accessibleName()));
    footer();
    QAbstractButton* other = nullptr;
    for (QAbstractButton* row : rows)
        if (row->property("reason").toString() == toString(services::DeletionReason::other)) other = row;
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(person.click(other)) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return survey.picked() == services::DeletionReason::other; }));
    screenOf(page, "sheets-delete-reasons");
    EXPECT_TRUE(person.click(sheet->primaryButton())) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return survey.step() == Step::followUp; }));

    // Follow-up: the text area takes the keyboard; "Delete account" sends.
    ASSERT_TRUE(waitUntil([&] { return sheet->editor() && sheet->editor()->hasFocus(); }));
    EXPECT_TRUE(waitUntil([&] { return sheet->editor()->height() >= 90; })) << sheet->editor()->height();
    person.type("names");
    ASSERT_TRUE(waitUntil([&] { return survey.detail() == "names"; })) << survey.detail().toStdString();
    expectUsable(buttonNamed<ui::TextButton>(sheet, "Back"), 27, "Back");
    footer();
    screenOf(page, "sheets-delete-follow-up");
    EXPECT_TRUE(person.click(sheet->primaryButton())) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].reason, services::DeletionReason::other);
    EXPECT_EQ(answers[0].detail, "names");
    page.hide();
}

// The shortcut sheet over the profile page: the page behind is dimmed and the sheet's edge casts a
// shadow, so the two are told apart at a glance.
TEST_F(ModalSheets, TheShortcutSheetStandsOutFromTheProfilePage) {
    if (!inRealWindow("TheShortcutSheetStandsOutFromTheProfilePage")) return;
    ASSERT_TRUE(person.hands.isOpen());
    ProfileScreenParts parts;
    QWidget window;
    window.resize(900, 700);
    QPointer<input::ShortcutPicker> sheet;
    auto in = parts.inputs();
    in.sheets.onChangeShortcut = [&] {
        auto* picker = new input::ShortcutPickerModel(parts.pushToTalk, parts.defaults, closes(sheet));
        sheet = new input::ShortcutPicker(*picker);
        picker->setParent(sheet);
        ui::SheetHost::present(&window, sheet, input::ShortcutPicker::title());
    };
    auto* profile = new settings::ProfileScreen(std::move(in), parts.clock, &window);
    profile->resize(window.size());
    ASSERT_TRUE(showInFront(window));
    QWidget* change = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* b : profile->findChildren<QWidget*>())
            if (b->isVisible() && b->accessibleName().startsWith("Dictation shortcut")) change = b;
        return change != nullptr;
    }));
    if (auto* scroll = profile->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(change);
    const QImage bare = screenOf(window, "sheets-shortcut-before");
    EXPECT_TRUE(person.click(change, QPoint(change->width() - 30, change->height() / 2))) << "the click never arrived";
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->isVisible(); }));
    const QImage shown = screenOf(window, "sheets-shortcut");

    // Far from the sheet the page shows through, dimmed.
    const QRect at = sheet->geometry().translated(sheet->parentWidget()->mapTo(&window, QPoint(0, 0)));
    const QPoint far(std::max(8, at.left() / 2), at.center().y());
    const QColor was = bare.pixelColor(far);
    const QColor now = shown.pixelColor(far);
    const auto dimmed = [](const QColor& c) {
        const qreal keep = 1.0 - ui::SheetHost::dim.alphaF();
        return QColor(int(c.red() * keep), int(c.green() * keep), int(c.blue() * keep));
    };
    EXPECT_TRUE(near(now, dimmed(was), 6)) << was.name().toStdString() << " became " << now.name().toStdString();
    // Just below the sheet its shadow darkens the dimmed page further.
    const QPoint under(at.center().x(), at.bottom() + 6);
    EXPECT_LT(shown.pixelColor(under).value(), dimmed(bare.pixelColor(under)).value() - 8)
        << shown.pixelColor(under).name().toStdString();
    window.hide();
}
