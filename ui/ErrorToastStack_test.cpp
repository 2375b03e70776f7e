/*
 * Builds a stack from two toasts, one counted once and one three times, and checks it from
 * outside: card geometry, a rendered pixel, label texts, accessibility and the id a click on close
 * reports. Cards are found by toast id and their parts by object name or text, so those names are
 * fixed here too. Geometry is read without showing the stack first, so sizes and layouts must be
 * settled by hand beforehand.
 */
#include "ui/ErrorToastStack.h"

#include "ui/SymbolButton.h"
#include "ui/TextLabel.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;
using Toast = ErrorToasts::Toast;

TEST(ErrorToastStack, CardsInOrderWithCountAndDismiss) {
    const Toast first{QUuid::createUuid(), "Dictionary", "Couldn’t load your words",
                      "The server answered 500 · request 4F2A. The words you added on this computer are kept.", 1, 0};
    const Toast second{QUuid::createUuid(), "Sign-in", "Session restore failed", "session restore \u2192 401", 3, 0};
    QList<QUuid> dismissed;
    ErrorToastStack stack({first, second}, [&](QUuid id) { dismissed.append(id); });
    stack.resize(stack.sizeHint());
    stack.layout()->activate();
    QWidget* a = stack.card(first.id);
    QWidget* b = stack.card(second.id);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width(), 360);
    EXPECT_EQ(a->geometry().left(), 12);
    // QRect::bottom() is top + height - 1, hence the extra 1: a card with bottom 111 and the next
    // with top 120 are 120 - 111 - 1 = 8 apart.
    EXPECT_EQ(b->geometry().top() - a->geometry().bottom() - 1, 8);
    // The warning symbol keeps its 10-point distance from the source text beside it.
    a->layout()->activate();
    QWidget* symbol = a->findChild<QWidget*>("warningSymbol");
    ASSERT_NE(symbol, nullptr);
    TextLabel* source = nullptr;
    for (auto* label : a->findChildren<TextLabel*>())
        if (label->block().text() == "Dictionary") source = label;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(symbol->geometry().left(), 12);
    EXPECT_EQ(source->mapTo(a, QPoint(0, 0)).x() - (symbol->geometry().right() + 1), 10);
    const QImage image = renderAndSave(stack, "error-toast-stack", QColor(240, 240, 240));
    // Four points in lies left of the symbol, which starts at 12, so the sample hits the card's
    // own ground.
    EXPECT_TRUE(near(pixelAt(image, QPointF(a->x() + 4, a->y() + a->height() / 2.0)), QColor(15, 15, 15), 2));

    // The count shows only from two on.
    auto counts = [](QWidget* card) {
        QStringList texts;
        for (auto* label : card->findChildren<TextLabel*>())
            if (label->block().text().startsWith(u'\u00D7')) texts.append(label->block().text());
        return texts;
    };
    EXPECT_TRUE(counts(a).isEmpty());
    EXPECT_EQ(counts(b), QStringList{"\u00D73"});
    for (auto* label : b->findChildren<TextLabel*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        EXPECT_EQ(accessible->role(), QAccessible::StaticText);
        EXPECT_EQ(accessible->text(QAccessible::Name), label->block().text());
    }

    auto* close = b->findChild<SymbolButton*>("dismiss");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Dismiss");
    QTest::mouseClick(close, Qt::LeftButton);
    // Comparing with a one-item list checks both the id and that the callback ran once.
    EXPECT_EQ(dismissed, QList<QUuid>{second.id});
}
