#include "ui/SheetHost.h"

#include "ui/Font.h"
#include "ui/TextLabel.h"
#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {

TextLabel* paragraph(const QString& text, QWidget* parent) {
    return new TextLabel(TextBlock(text, Font::system(13)), Theme::inkSubdued, parent);
}

}  // namespace

// The backdrop covers the page and follows its size; the sheet is centred, as tall as its wrapped text
// needs at its width, grows when its content does, and takes the backdrop with it when it closes.
TEST(SheetHost, SizesTheSheetToItsWrappedContentAndGoesWithIt) {
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(700, 500);
    page.show();
    auto* sheet = new QWidget;
    sheet->setFixedWidth(300);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    const QString long_ = QStringLiteral("This sentence is long enough to wrap onto three or four lines at the "
                                         "width of this small sheet, and every line of it must show.");
    TextLabel* text = paragraph(long_, sheet);
    column->addWidget(text);
    QPointer<SheetHost> host = SheetHost::present(&page, sheet, QStringLiteral("Notes"));
    ASSERT_EQ(SheetHost::over(&page), host);
    EXPECT_EQ(host->geometry(), page.rect());
    EXPECT_EQ(sheet->width(), 300);
    EXPECT_EQ(text->height(), text->heightForWidth(252));
    EXPECT_GT(text->height(), text->sizeHint().height()) << "the text wraps";
    EXPECT_EQ(sheet->geometry().center(), page.rect().center());
    const QImage image = renderAndSave(page, "sheet-host");
    // The page behind is dimmed; the sheet is drawn as it is.
    EXPECT_TRUE(near(pixelAt(image, {4, 4}), QColor(191, 191, 191), 3)) << pixelAt(image, {4, 4}).name().toStdString();

    // A second paragraph added while the sheet is up.
    const int before = sheet->height();
    column->addWidget(paragraph(long_, sheet));
    EXPECT_TRUE(waitUntil([&] { return sheet->height() > before + 40; })) << sheet->height();
    EXPECT_EQ(sheet->height(), sheet->heightForWidth(300));

    page.resize(800, 560);
    EXPECT_EQ(host->geometry(), page.rect());
    EXPECT_EQ(sheet->geometry().center(), page.rect().center());

    // Hiding the page does not close the sheet; hiding the sheet does.
    page.hide();
    page.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(host);
    sheet->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host);
    EXPECT_EQ(SheetHost::over(&page), nullptr);
}

// A screen reader meets every sheet as a dialog named by its title, whatever it is made of, and also
// when something read the widget before it was presented.
TEST(SheetHost, IsADialogNamedByItsTitle) {
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        bool readBefore;
    };
    const Case cases[] = {
        {"a plain widget", [] { return new QWidget; }, false},
        {"a plain widget read before", [] { return new QWidget; }, true},
        {"a dialog, whose title no longer names it once it is a child", [] {
             auto* d = new QDialog;
             d->setWindowTitle(QStringLiteral("Old title"));
             return d;
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget page;
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(600, 400);
        page.show();
        QWidget* sheet = c.make();
        (new QVBoxLayout(sheet))->addWidget(new QPushButton(QStringLiteral("Done")));
        if (c.readBefore) {
            ASSERT_NE(QAccessible::queryAccessibleInterface(sheet), nullptr);
        }
        SheetHost::present(&page, sheet, QStringLiteral("Add Word"));
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(sheet);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::Dialog);
        EXPECT_EQ(read->text(QAccessible::Name), "Add Word");
        EXPECT_EQ(read->childCount(), 1) << "the sheet's controls stay its children";
    }
}

// When the sheet goes, the keyboard goes back to the control that had it; when the page was rebuilt under
// the sheet, to the same control made anew wherever it now stands, else to the control now standing in
// its place; and to the page's first control when nothing had it (the sheet was opened by a link), so
// that the keyboard is never left with nothing.
TEST(SheetHost, GivesTheKeyboardBackWhenItGoes) {
    enum class Before { kept, rebuilt, remadeElsewhere, nothing };
    for (const Before before : {Before::kept, Before::rebuilt, Before::remadeElsewhere, Before::nothing}) {
        SCOPED_TRACE(static_cast<int>(before));
        QWidget page;
        page.resize(600, 400);
        auto* column = new QVBoxLayout(&page);
        auto* note = new QLineEdit;
        note->setFocusPolicy(Qt::ClickFocus);  // not a Tab stop: never the page's first control
        column->addWidget(note);
        auto* first = new QPushButton(QStringLiteral("First"));
        QPointer<QPushButton> second = new QPushButton(QStringLiteral("Second"));
        column->addWidget(first);
        column->addWidget(second);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return page.isActiveWindow(); }));
        if (before != Before::nothing) second->setFocus();
        else if (QWidget* had = QApplication::focusWidget()) had->clearFocus();

        auto* sheet = new QWidget;
        auto* field = new QLineEdit;
        (new QVBoxLayout(sheet))->addWidget(field);
        SheetHost::present(&page, sheet, QStringLiteral("Sheet"));
        ASSERT_TRUE(field->hasFocus()) << "the sheet takes the keyboard";

        QPushButton* expected = before == Before::nothing ? first : second.data();
        if (before == Before::rebuilt) {
            column->removeWidget(second);
            second->hide();
            delete second;
            expected = new QPushButton(QStringLiteral("Second, rebuilt"));
            column->addWidget(expected);
            expected->show();
            column->activate();
        }
        if (before == Before::remadeElsewhere) {
            column->removeWidget(second);
            second->hide();
            delete second;
            expected = new QPushButton(QStringLiteral("Second"));
            column->insertWidget(1, expected);  // above "First" now
            expected->show();
            column->activate();
        }
        sheet->hide();
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}
