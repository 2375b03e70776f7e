#include "ui/PageScroll.h"

#include "ui/FocusVisible.h"

#include "testing/EventLoop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvelle;
using orvelle::testing::waitUntil;

namespace {

// A button that Down moves the keyboard on from, as a list's rows do: by the program's setFocus.
struct DownMovesTo : QPushButton {
    QWidget* below = nullptr;
    using QPushButton::QPushButton;
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Down && below) below->setFocus(Qt::OtherFocusReason);
        else QPushButton::keyPressEvent(e);
    }
};

}  // namespace

// The page follows the keyboard: Tab onto a control scrolled out of sight brings it into view, either
// way round, and the area itself is never a stop.
TEST(PageScroll, TabBringsTheControlWithTheKeyboardIntoView) {
    QWidget window;
    auto* outside = new QLineEdit;
    QScrollArea* scroll = ui::pageScroll();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QList<QPushButton*> controls;
    for (int i = 0; i < 4; ++i) {
        auto* control = new QPushButton(QStringLiteral("Control %1").arg(i));
        control->setMinimumHeight(150);
        column->addWidget(control);
        controls << control;
    }
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(outside);
    layout->addWidget(scroll);
    window.resize(300, 250);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    const auto inView = [&](QWidget* control) {
        const QRect box(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        return scroll->viewport()->rect().intersects(box);
    };

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_FALSE(inView(controls.first()));
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), controls.first()) << "the area took a stop of its own";
    EXPECT_TRUE(inView(controls.first()));

    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), controls.last());
    EXPECT_TRUE(inView(controls.last()));
}

// The page never moves under the pointer: a click on a control lower down that takes the keyboard, the
// focus the program moves after a click and the focus a hidden control passes on (a page rebuilt under
// the pointer) leave it where it was; once the keyboard is in use, the control the keyboard goes to is
// brought into view, by Tab or by an arrow key, but not when the window comes back.
TEST(PageScroll, AClickOrTheProgramsFocusAfterItLeavesThePageWhereItWas) {
    ui::FocusVisible rule;
    QWidget window;
    QScrollArea* scroll = ui::pageScroll(&window);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* top = new QPushButton(QStringLiteral("Top"));
    top->setMinimumHeight(150);
    column->addWidget(top);
    for (int i = 0; i < 3; ++i) column->addSpacing(150);
    auto* field = new QLineEdit;  // takes the keyboard on a click
    auto* back = new DownMovesTo(QStringLiteral("Back to the top"));
    back->below = top;
    back->setFocusPolicy(Qt::TabFocus);
    QObject::connect(back, &QPushButton::clicked, top, [top] { top->setFocus(Qt::OtherFocusReason); });
    column->addWidget(field);
    column->addWidget(back);
    column->addSpacing(300);
    scroll->setWidget(page);
    scroll->setGeometry(0, 0, 300, 250);
    window.resize(300, 250);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    QScrollBar* bar = scroll->verticalScrollBar();
    // The field's bottom cut off by the area's edge: bringing it into view would move the page.
    const int fieldBottom = field->mapTo(page, QPoint(0, field->height())).y();
    bar->setValue(fieldBottom - scroll->viewport()->height() - 8);
    const int at = bar->value();
    ASSERT_GT(at, 0);

    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 2));
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(bar->value(), at) << "a click scrolled the page";
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(10, 2));
    ASSERT_EQ(QApplication::focusWidget(), top);
    EXPECT_EQ(bar->value(), at) << "the program's focus after a click scrolled the page";
    // A rebuild hides the control that holds the keyboard: the focus passes on, the page stays.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 2));
    field->hide();
    ASSERT_EQ(QApplication::focusWidget(), back);
    EXPECT_EQ(bar->value(), at) << "the focus passed on by a hidden control scrolled the page";
    field->show();

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), back);
    QTest::keyClick(back, Qt::Key_Space);
    ASSERT_EQ(QApplication::focusWidget(), top);
    EXPECT_EQ(bar->value(), 0) << "the keyboard's press left the focus out of sight";

    // An arrow key that moves the keyboard is the keyboard's too.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 2));
    back->setFocus();
    bar->setValue(at);
    QTest::keyClick(back, Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), top);
    EXPECT_EQ(bar->value(), 0) << "the arrow key left the focus out of sight";

    // The window coming back leaves the page where the user scrolled it, away from the focus.
    bar->setValue(at);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    ASSERT_EQ(QApplication::focusWidget(), top);
    EXPECT_EQ(bar->value(), at) << "the window's activation scrolled the page";
}
