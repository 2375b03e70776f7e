#include "ui/CardRow.h"
#include "ui/FocusRing.h"
#include "ui/ListRow.h"

#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

// A card and a list row with labels inside: Tab reaches each (a click does not take the focus), Space and
// Enter press the one that holds it, which wears the ring just inside its edge, round where its corners
// are; to assistive technology each is one button, its labels not read apart, pressed by its action.
TEST(WholeButton, TabSpaceAndEnterTheFocusRingAndOneButtonToScreenReaders) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* card = new CardRow(12, &window);
    auto* row = new ListRow(&window);
    row->setRoundedEdges(Qt::BottomEdge, 12);
    for (const auto& [button, label] : {std::pair<WholeButton*, const char*>{card, "Languages"}, {row, "Your languages"}}) {
        (new QHBoxLayout(button))->addWidget(new QLabel(label));
        button->setAccessibleName(QString::fromLatin1(label) + ": English. Edit");
    }
    field->setGeometry(10, 5, 200, 24);
    card->setGeometry(10, 40, 200, 50);
    row->setGeometry(10, 100, 200, 50);
    int cardPresses = 0, rowPresses = 0;
    QObject::connect(card, &QAbstractButton::clicked, [&] { ++cardPresses; });
    QObject::connect(row, &QAbstractButton::clicked, [&] { ++rowPresses; });
    window.resize(220, 160);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(card->hasFocus()) << "Tab skipped the card";
    QImage image = renderAndSave(window, "whole-button-card-focused");
    EXPECT_TRUE(near(pixelAt(image, {10 + 1, 65}), FocusRing::color, 8)) << "no ring at the card's edge";
    EXPECT_TRUE(near(pixelAt(image, {10 + 6, 65}), Qt::white, 2)) << "the ring reaches too far in";
    EXPECT_FALSE(near(pixelAt(image, {10 + 1, 125}), FocusRing::color, 60)) << "a ring on the row without the focus";
    QTest::keyClick(card, Qt::Key_Space);
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(cardPresses, 2);

    QTest::keyClick(card, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus()) << "Tab skipped the row";
    QTest::keyClick(row, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(rowPresses, 1);
    image = renderAndSave(window, "whole-button-row-focused");
    EXPECT_TRUE(near(pixelAt(image, {10 + 100, 100 + 1}), FocusRing::color, 8)) << "no ring along the square top";
    EXPECT_TRUE(near(pixelAt(image, {10 + 0.5, 100 + 49.5}), Qt::white, 8)) << "the ring leaves the round corner";
    EXPECT_FALSE(near(pixelAt(image, {10 + 1, 65}), FocusRing::color, 60)) << "the card kept its ring";

    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(cardPresses, 3);
    EXPECT_TRUE(row->hasFocus()) << "a click took the focus";

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Languages: English. Edit");
    EXPECT_EQ(button->childCount(), 0) << "its labels are read apart";
    EXPECT_TRUE(button->state().focusable);
    ASSERT_NE(button->actionInterface(), nullptr);
    ASSERT_FALSE(button->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(button->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(cardPresses, 4);
}

// Controls drawn inside a whole button (a switch mirroring a state, a "Change" link) are parts of it: Tab
// goes from the button to whatever follows it, never onto a part the bus does not show; also for a part
// added after the button was on screen.
TEST(WholeButton, ItsPartsAreNotTabStops) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* row = new ListRow(&window);
    auto* after = new QLineEdit(&window);
    auto* items = new QHBoxLayout(row);
    auto* mirror = new QCheckBox(QStringLiteral("Granted"));
    auto* column = new QWidget;
    auto* change = new QPushButton(QStringLiteral("Change"), column);
    items->addWidget(mirror);
    items->addWidget(column);
    before->setGeometry(10, 5, 200, 24);
    row->setGeometry(10, 40, 200, 50);
    after->setGeometry(10, 100, 200, 24);
    window.resize(220, 130);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    auto* late = new QCheckBox(QStringLiteral("Later"));
    items->addWidget(late);
    late->show();
    QCoreApplication::processEvents();

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(row->hasFocus()) << "Tab skipped the row";
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
                                   << " took the focus after the row";
    for (QWidget* part : {static_cast<QWidget*>(mirror), static_cast<QWidget*>(change), static_cast<QWidget*>(late)})
        EXPECT_FALSE(part->focusPolicy() & Qt::TabFocus) << part->metaObject()->className();
}
