/*
 * Lays out a paragraph with a picture set in the line, using a QTextDocument and a custom inline
 * object. The constructor builds the document once; afterwards only its text width changes.
 * Measuring, finding the picture and painting share that one document, so each sets the width it
 * needs before reading positions. The object handler and pictureRectAt use the same offset rule
 * and must be changed together.
 */
#include "ui/TextWithPicture.h"

#include "ui/AccessibleRole.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace orvelle::ui {
namespace {

// Ids counted from Qt's user ranges do not collide with its built-in object types and properties.
constexpr int pictureObject = QTextFormat::UserObject + 1;
constexpr int imageProperty = QTextFormat::UserProperty + 1;
constexpr int offsetProperty = QTextFormat::UserProperty + 2;

}  // namespace

QSizeF InlinePictureHandler::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const QSizeF size = format.property(imageProperty).value<QImage>().deviceIndependentSize();
    // The reported height is what the line reserves above the baseline. An image 20 high with
    // offset -4 reserves 16 and hangs 4 below; with offset 3 it reserves 23 and floats 3 above.
    // The clamp covers an image lowered by more than its height.
    return {size.width(), std::max(0.0, size.height() + format.doubleProperty(offsetProperty))};
}

void InlinePictureHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) {
    const QImage image = format.property(imageProperty).value<QImage>();
    // The image is drawn at its own size from the top-left corner, not fitted to the rectangle,
    // which is shorter than the image when the offset is negative.
    painter->drawImage(QRectF(rect.topLeft(), image.deviceIndependentSize()), image);
}

TextWithPicture::TextWithPicture(const QString& before, const InlinePicture& picture, const QString& after,
                                 const QFont& font, QColor color, qreal lineSpacing, QWidget* parent)
    : QWidget(parent), color_(color) {
    AccessibleRole::assign(staticMetaObject, QAccessible::StaticText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    document_.setDocumentMargin(0);
    document_.setDefaultFont(font);
    // The document owns the handler as its parent. Registering it before the text goes in means
    // that layout can already ask for the object's size.
    document_.documentLayout()->registerHandler(pictureObject, new InlinePictureHandler(&document_));
    QTextCursor cursor(&document_);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat text;
    text.setFont(font);
    text.setForeground(color);
    cursor.insertText(before, text);
    if (picture.image && !picture.image->isNull()) {
        QTextCharFormat object = text;
        object.setObjectType(pictureObject);
        object.setProperty(imageProperty, *picture.image);
        object.setProperty(offsetProperty, picture.baselineOffset);
        // Taken before the insertion, this is the index of the placeholder character itself: 6
        // after a text of 6 units. Read afterwards, it would be one too far.
        picturePosition_ = cursor.position();
        pictureSize_ = picture.image->deviceIndependentSize();
        baselineOffset_ = picture.baselineOffset;
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    } else {
        // Without a usable image the fallback words stand in its place, and the picture fields
        // stay unset, so no picture rectangle is reported.
        QTextCharFormat bold = text;
        QFont boldFont = font;
        boldFont.setWeight(QFont::Bold);
        bold.setFont(boldFont);
        cursor.insertText(picture.boldFallback, bold);
    }
    cursor.insertText(after, text);
    // The placeholder means nothing when read aloud, so it is taken out of the name.
    setAccessibleName(document_.toPlainText().remove(QChar::ObjectReplacementCharacter));
}

qreal TextWithPicture::layOut(qreal width) const {
    // Setting the width lays the text out again, so an unchanged width skips that work.
    if (document_.textWidth() != width) document_.setTextWidth(width);
    // The block's layout, not the document's size: that adds the line spacing below the last line too.
    const QTextBlock block = document_.begin();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return 0;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    qreal bottom = layout->position().y() + last.y() + last.height();
    // A picture with a negative offset can hang below the last line's descent; without this its
    // lower edge would be cut off.
    if (const auto r = pictureRectAt(width)) bottom = std::max(bottom, r->bottom());
    return bottom;
}

std::optional<QRectF> TextWithPicture::pictureRectAt(qreal width) const {
    if (picturePosition_ < 0 || !pictureSize_) return std::nullopt;
    if (document_.textWidth() != width) document_.setTextWidth(width);
    const QTextBlock block = document_.begin();
    const QTextLayout* layout = block.layout();
    if (!layout) return std::nullopt;
    // Line lookups count from the start of the block, while the stored position counts from the
    // start of the document.
    const int at = picturePosition_ - block.position();
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid()) return std::nullopt;
    const QPointF origin = layout->position();
    const qreal baseline = origin.y() + line.y() + line.ascent();
    const qreal left = origin.x() + line.cursorToX(at);
    // A positive offset lifts the picture. With the baseline at 30, a height of 20 and an offset
    // of -4, the top is at 14 and the bottom at 34.
    return QRectF(QPointF(left, baseline - baselineOffset_ - pictureSize_->height()), *pictureSize_);
}

std::optional<QRectF> TextWithPicture::pictureRect() const { return pictureRectAt(width()); }

QSize TextWithPicture::sizeHint() const {
    // A width of -1 turns wrapping off, so the ideal width is that of the widest unwrapped line.
    // The document is left at the hint's width afterwards, not the widget's.
    document_.setTextWidth(-1);
    const qreal w = std::ceil(document_.idealWidth());
    return QSize(int(w), heightForWidth(int(w)));
}

QSize TextWithPicture::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

int TextWithPicture::heightForWidth(int width) const { return int(std::ceil(layOut(width))); }

void TextWithPicture::paintEvent(QPaintEvent*) {
    // A size query may have left the document at another width, so the widget's own is set again
    // before drawing.
    layOut(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color_);
    document_.documentLayout()->draw(&p, context);
}

}  // namespace orvelle::ui
