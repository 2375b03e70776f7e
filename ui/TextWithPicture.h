#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QWidget>

#include <optional>

namespace orvelle::ui {

// A picture to stand in running text (key caps in a sentence), its bottom `baselineOffset` above the
// baseline (a negative offset lowers it); without a picture, `boldFallback` stands there in bold.
struct InlinePicture {
    std::optional<QImage> image;
    qreal baselineOffset = 0;
    QString boldFallback;
};

// Draws the picture standing for a character of a text document. The line makes room above the baseline
// for the part of the picture above it only, so that the picture hangs below the baseline by its offset.
class InlinePictureHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};

// A paragraph with one inline picture: `before`, the picture, `after`, wrapped at the widget's width with
// extra space between lines; the widget is as tall as the wrapped text (height for width).
class TextWithPicture : public QWidget {
    Q_OBJECT
public:
    TextWithPicture(const QString& before, const InlinePicture& picture, const QString& after, const QFont& font,
                    QColor color, qreal lineSpacing, QWidget* parent = nullptr);

    // Where the picture is drawn at the widget's width (none: the fallback text stands there).
    std::optional<QRectF> pictureRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Lays the text out at `width`; the height it takes, the picture's reach below its last line included.
    qreal layOut(qreal width) const;
    std::optional<QRectF> pictureRectAt(qreal width) const;

    mutable QTextDocument document_;
    QColor color_;
    int picturePosition_ = -1;  // of the picture in the text; -1 without one
    std::optional<QSizeF> pictureSize_;
    qreal baselineOffset_ = 0;
};

}  // namespace orvelle::ui
