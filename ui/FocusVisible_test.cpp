#include "ui/FocusVisible.h"

#include "ui/CardRow.h"
#include "ui/ConfirmDialog.h"
#include "ui/FocusRing.h"
#include "ui/PrimaryButton.h"
#include "ui/SheetHost.h"
#include "ui/SymbolButton.h"

#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {

// A list that moves the keyboard on with the Down key, as a picker's rows do: by the program's setFocus.
class DownMovesOn : public QWidget {
public:
    QWidget* next = nullptr;
    DownMovesOn(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Down && next) next->setFocus(Qt::OtherFocusReason);
        else QWidget::keyPressEvent(e);
    }
};

// A window of the kit's ring holders, a text field and a list that arrows move through.
struct RingWindow {
    FocusVisible rule;
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QLabel* fieldLabel = new QLabel(QStringLiteral("&Name"), &window);
    CardRow* card = new CardRow(12, &window);
    PrimaryButton* button = new PrimaryButton(QStringLiteral("Next"), true, {}, &window);
    DownMovesOn* list = new DownMovesOn(&window);

    RingWindow() {
        fieldLabel->setBuddy(field);
        fieldLabel->setGeometry(220, 5, 80, 24);
        field->setGeometry(10, 5, 200, 24);
        card->setGeometry(10, 40, 200, 50);
        button->setGeometry(10, 100, 200, 52);
        list->setGeometry(10, 170, 200, 20);
        list->next = card;
        window.resize(320, 200);
    }
    bool open() {
        window.show();
        window.activateWindow();
        return waitUntil([&] { return window.isActiveWindow(); });
    }
    // A click where no control is: the focus stays where it was.
    void clickAside() { QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(300, 150)); }
    // Which of the card and the button shows a ring inside its left edge, in a render of the window.
    QString ringed(const QString& name) {
        const QImage image = renderAndSave(window, name);
        QString on;
        if (near(pixelAt(image, {10 + 1, 65}), FocusRing::color, 30)) on += QStringLiteral("card ");
        if (near(pixelAt(image, {10 + 1, 126}), FocusRing::color, 30)) on += QStringLiteral("button ");
        return on.trimmed();
    }
};

}  // namespace

// The ring shows only once the keyboard moved the focus in the window (Tab, Shift+Tab, an arrow key, a
// mnemonic), wherever the focus goes after that, and goes with the next click; a focus that a click or the
// program gives never shows it by itself.
TEST(FocusVisible, TheRingShowsOnceTheKeyboardMovesTheFocusAndGoesWithAClick) {
    RingWindow w;
    ASSERT_TRUE(w.open());
    const auto key = [](int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m); };

    w.button->setFocus();
    ASSERT_TRUE(w.button->hasFocus());
    EXPECT_EQ(w.ringed("focus-visible-program"), "") << "the program's focus showed a ring";
    EXPECT_FALSE(FocusVisible::isOn(&w.window));

    key(Qt::Key_Backtab);
    ASSERT_TRUE(w.card->hasFocus());
    EXPECT_EQ(w.ringed("focus-visible-backtab"), "card");
    // Once the keyboard is in use, the focus the program moves shows where it lands.
    w.button->setFocus();
    EXPECT_EQ(w.ringed("focus-visible-program-after-keys"), "button");

    w.clickAside();
    EXPECT_TRUE(w.button->hasFocus()) << "the click took the focus";
    EXPECT_EQ(w.ringed("focus-visible-clicked"), "") << "a ring after a click";
    w.card->setFocus();
    EXPECT_EQ(w.ringed("focus-visible-program-after-click"), "");

    QTest::mouseClick(w.button, Qt::LeftButton);
    key(Qt::Key_Tab);
    ASSERT_TRUE(w.button->hasFocus());
    EXPECT_EQ(w.ringed("focus-visible-tab"), "button");
    QTest::mouseClick(w.card, Qt::LeftButton);
    EXPECT_EQ(w.ringed("focus-visible-clicked-card"), "");

    // Keys that do not move the focus leave it unshown: typing, an arrow inside a field, Space on a button.
    w.field->setFocus();
    key(Qt::Key_A);
    key(Qt::Key_Left);
    w.button->setFocus();
    key(Qt::Key_Space);
    EXPECT_FALSE(FocusVisible::isOn(&w.window)) << "a key that moved no focus showed it";

    // An arrow key that moves the focus shows it, though the list moves it by the program's setFocus.
    w.list->setFocus();
    key(Qt::Key_Down);
    ASSERT_TRUE(w.card->hasFocus());
    EXPECT_EQ(w.ringed("focus-visible-arrow"), "card");

    // So does a mnemonic.
    w.clickAside();
    w.button->setFocus();
    key(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(w.field->hasFocus()) << "the mnemonic did not reach the field";
    EXPECT_TRUE(FocusVisible::isOn(&w.window));
}

// A sheet or a dialog opened by a click opens without a ring on the control that takes the keyboard; one
// opened from the keyboard shows it.
TEST(FocusVisible, ASheetOrDialogOpenedByAClickShowsNoRing) {
    RingWindow w;
    QPointer<QWidget> sheet;
    SymbolButton* close = nullptr;
    QObject::connect(w.button, &QAbstractButton::clicked, [&] {
        sheet = new QWidget;
        sheet->setFixedSize(200, 80);
        close = new SymbolButton({.name = QStringLiteral("xmark"), .size = 11, .color = Theme::inkSubdued, .frame = QSizeF(28, 28)},
                                 {InteractiveStyle::Hover::pale, 8, {}}, QStringLiteral("Close"), sheet);
        close->move(160, 12);
        QObject::connect(close, &QAbstractButton::clicked, sheet, &QWidget::hide);
        SheetHost::present(&w.window, sheet, QStringLiteral("Notes"));
    });
    ASSERT_TRUE(w.open());
    const auto closeRinged = [&](const QString& name) {
        const QImage image = renderAndSave(w.window, name);
        const QRect hit = close->rect();
        return near(pixelAt(image, close->mapTo(&w.window, QPointF(hit.left() + 1, hit.center().y()))), FocusRing::color, 30);
    };

    QTest::mouseClick(w.button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return close && close->hasFocus(); })) << "the sheet did not take the keyboard";
    EXPECT_FALSE(closeRinged("focus-visible-sheet-clicked")) << "a ring on the close button of a sheet opened by a click";
    QTest::keyClick(close, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return SheetHost::over(&w.window) == nullptr; }));

    w.card->setFocus();
    QTest::keyClick(w.card, Qt::Key_Tab);
    ASSERT_TRUE(w.button->hasFocus());
    QTest::keyClick(w.button, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return close && close->hasFocus(); }));
    EXPECT_TRUE(closeRinged("focus-visible-sheet-keyboard")) << "no ring on the close button of a sheet opened from the keyboard";
    close->click();
    ASSERT_TRUE(waitUntil([&] { return SheetHost::over(&w.window) == nullptr; }));

    // A dialog window opens as the window it was opened from is.
    for (const bool byKeyboard : {true, false}) {
        SCOPED_TRACE(byKeyboard ? "from the keyboard" : "by a click");
        if (byKeyboard) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else w.clickAside();
        QPointer<ConfirmDialog> dialog = ConfirmDialog::present(&w.window, "Remove?", "It goes.", "Remove", true, {});
        ASSERT_TRUE(waitUntil([&] { return dialog->isActiveWindow() && QApplication::focusWidget(); }));
        EXPECT_EQ(FocusVisible::shows(QApplication::focusWidget()), byKeyboard);
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
        w.window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return w.window.isActiveWindow(); }));
    }
}
