#include "ui/PageScroll.h"

#include "testing/EventLoop.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvelle;
using orvelle::testing::waitUntil;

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
