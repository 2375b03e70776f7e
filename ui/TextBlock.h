#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace orvelle::ui {

// A paragraph of text as the views show it: wrapped at a width, optionally limited to a number of lines
// (the last shown line then ends in "…"), with extra space between lines. Line breaks in the text are
// kept. Views measure with it in sizeHint/heightForWidth and draw with it in paintEvent.
class TextBlock {
public:
    TextBlock(QString text, QFont font, qreal lineSpacing = 0, int maxLines = 0);

    // Optional per-range fonts (mixed-script text); ranges are UTF-16 offsets into the text.
    void setFormats(QList<QTextLayout::FormatRange> formats) { formats_ = std::move(formats); }
    void setUnderline(bool on) { underline_ = on; }

    // The width the text takes without wrapping (its widest line).
    qreal idealWidth() const;
    // The size the text takes when wrapped at `width`.
    QSizeF sizeForWidth(qreal width) const;
    void paint(QPainter& painter, const QPointF& topLeft, qreal width, const QColor& color) const;

    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }

private:
    struct Line {
        QString text;       // for an elided last line
        qreal y;
        qreal width;
        int index;          // line of the layout, or -1 when drawn from `text`
    };
    void layout(QTextLayout& layout, qreal width, bool wrap) const;
    QList<Line> lines(QTextLayout& layout, qreal width, QSizeF* size) const;

    QString text_;
    QFont font_;
    qreal lineSpacing_;
    int maxLines_;
    bool underline_ = false;
    QList<QTextLayout::FormatRange> formats_;
};

}  // namespace orvelle::ui
