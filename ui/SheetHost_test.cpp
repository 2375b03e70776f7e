#include "ui/SheetHost.h"

#include "ui/Font.h"
#include "ui/TextLabel.h"
#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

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
    QPointer<SheetHost> host = SheetHost::present(&page, sheet);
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
