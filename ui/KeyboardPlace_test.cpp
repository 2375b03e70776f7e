#include "ui/KeyboardPlace.h"

#include "ui/TabStops.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {

// A page with a search field and a list of one button per word, rebuilt from scratch as views here are.
struct Page {
    QWidget window;
    QLineEdit* search = new QLineEdit;
    QWidget* list = new QWidget;
    QVBoxLayout* rows = new QVBoxLayout(list);

    Page() {
        search->setAccessibleName(QStringLiteral("Search words"));
        auto* column = new QVBoxLayout(&window);
        column->addWidget(search);
        column->addWidget(list);
    }
    void build(const QStringList& words) {
        const KeyboardPlace keyboard(list);
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& word : words) {
            auto* remove = new QPushButton(QStringLiteral("Remove ") + word);
            rows->addWidget(remove);
            remove->show();
        }
        keyboard.restore(&window);
    }
    QPushButton* button(const QString& name) const {
        for (auto* b : list->findChildren<QPushButton*>())
            if (b->text() == name) return b;
        return nullptr;
    }
    QString focused() const {
        const QWidget* f = window.focusWidget();
        if (auto* b = qobject_cast<const QPushButton*>(f)) return b->text();
        return f ? f->accessibleName() : QStringLiteral("nothing");
    }
};

}  // namespace

// A list rebuilt under the keyboard: it stays on the same control made anew, else the one now in the old
// one's place (the next row), else the one before it (the last row went), else the page's first control.
// Also in a window behind another one, which gets it back as it comes forward.
TEST(KeyboardPlace, StaysOnTheControlThatFollowsTheOneThatWent) {
    struct Case {
        const char* name;
        QString on;
        QStringList after;
        QString expected;
    };
    const QStringList words{"Ada", "Bea", "Cy"};
    const Case cases[] = {
        {"the same list again", "Remove Bea", words, "Remove Bea"},
        {"a middle row removed", "Remove Bea", {"Ada", "Cy"}, "Remove Cy"},
        {"the last row removed", "Remove Cy", {"Ada", "Bea"}, "Remove Bea"},
        {"every row removed", "Remove Ada", {}, "Search words"},
    };
    for (const bool active : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(active ? "active, " : "behind another window, ") + c.name);
            Page page;
            page.build(words);
            page.window.show();
            page.window.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return page.window.isActiveWindow(); }));
            page.button(c.on)->setFocus(Qt::TabFocusReason);
            QWidget other;
            if (!active) {
                other.show();
                other.activateWindow();
                ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
            }
            page.build(c.after);
            EXPECT_EQ(page.focused(), c.expected);
            if (!active) {
                other.hide();
                page.window.activateWindow();
                ASSERT_TRUE(waitUntil([&] { return page.window.isActiveWindow(); }));
                EXPECT_EQ(page.focused(), c.expected);
                EXPECT_EQ(QApplication::focusWidget(), page.window.focusWidget());
            }
        }
    }
}

// Where the keyboard is not in the list, a rebuild leaves it alone.
TEST(KeyboardPlace, LeavesAKeyboardElsewhereAlone) {
    Page page;
    page.build({"Ada"});
    page.window.show();
    page.window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return page.window.isActiveWindow(); }));
    page.search->setFocus(Qt::TabFocusReason);
    page.build({});
    EXPECT_EQ(QApplication::focusWidget(), page.search);
}

// A page left with no control at all keeps the keyboard itself, rather than losing it.
TEST(KeyboardPlace, APageWithNoControlLeftKeepsTheKeyboard) {
    Page page;
    page.build({"Ada"});
    page.search->hide();
    page.window.show();
    page.window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return page.window.isActiveWindow(); }));
    page.button("Remove Ada")->setFocus(Qt::TabFocusReason);
    page.build({});
    EXPECT_EQ(QApplication::focusWidget(), &page.window);
}
