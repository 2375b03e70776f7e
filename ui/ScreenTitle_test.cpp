#include "ui/ScreenTitle.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <memory>

using namespace orvelle::ui;

// A screen reader jumps between pages by their headings: each page's title is one, named by its text.
TEST(ScreenTitle, IsThePagesHeadingForScreenReaders) {
    std::unique_ptr<QLabel> title(makeScreenTitle(QStringLiteral("History")));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(title.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    EXPECT_EQ(read->text(QAccessible::Name), "History");
}
