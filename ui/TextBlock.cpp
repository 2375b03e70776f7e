/*
 * Wraps, measures and paints a paragraph through QTextLayout. Measuring and painting both go
 * through lines, which fills the caller's layout and returns where each shown line goes, so a size
 * computed for a width matches what is painted at that width. No layout is kept between calls:
 * each call builds its own from the stored text, font and formats.
 */
#include "ui/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>
#include <limits>

namespace orvelle::ui {

TextBlock::TextBlock(QString text, QFont font, qreal lineSpacing, int maxLines)
    : text_(std::move(text)), font_(std::move(font)), lineSpacing_(lineSpacing), maxLines_(maxLines) {}

void TextBlock::layout(QTextLayout& layout, qreal width, bool wrap) const {
    QString shown = text_;
    // QTextLayout breaks lines at the line separator. Swapping one character for one leaves the
    // offsets in formats_ valid.
    shown.replace(u'\n', QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font_);
    layout.setFormats(formats_);
    QTextOption option;
    // Without wrapping, ManualWrap leaves only the text's own breaks, and the width argument is
    // ignored.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(wrap ? width : std::numeric_limits<qreal>::max() / 4);
    layout.endLayout();
}

QList<TextBlock::Line> TextBlock::lines(QTextLayout& layout, qreal width, QSizeF* size) const {
    this->layout(layout, width, true);
    QList<Line> out;
    qreal y = 0, widest = 0;
    const int count = layout.lineCount();
    const int shown = maxLines_ > 0 ? std::min(count, maxLines_) : count;
    QFontMetricsF metrics(font_);
    for (int i = 0; i < shown; ++i) {
        QTextLine line = layout.lineAt(i);
        if (i > 0) y += lineSpacing_;
        Line l{QString(), y, line.naturalTextWidth(), i};
        // With 5 lines and a limit of 2, this happens at i = 1. The elided string starts at that
        // line but takes in all the remaining text, so it is cut at the width, not at the word
        // break.
        if (i == shown - 1 && shown < count) {
            // The rest of the text does not fit: end the last shown line in "…".
            QString rest = layout.text().mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            l.text = metrics.elidedText(rest, Qt::ElideRight, width);
            l.width = metrics.horizontalAdvance(l.text);
            l.index = -1;
        }
        widest = std::max(widest, l.width);
        out.append(l);
        y += line.height();
    }
    if (size) *size = QSizeF(std::ceil(widest), std::ceil(y));
    return out;
}

qreal TextBlock::idealWidth() const {
    QTextLayout l;
    layout(l, 0, false);
    qreal widest = 0;
    for (int i = 0; i < l.lineCount(); ++i) widest = std::max(widest, l.lineAt(i).naturalTextWidth());
    return std::ceil(widest);
}

QSizeF TextBlock::sizeForWidth(qreal width) const {
    // Empty text still reserves the height of one line, at zero width.
    if (text_.isEmpty()) return QSizeF(0, std::ceil(QFontMetricsF(font_).height()));
    QTextLayout l;
    QSizeF size;
    lines(l, width, &size);
    return size;
}

void TextBlock::paint(QPainter& painter, const QPointF& topLeft, qreal width, const QColor& color) const {
    QTextLayout l;
    const QList<Line> shown = lines(l, width, nullptr);
    painter.save();
    painter.setPen(color);
    QFont font = font_;
    font.setUnderline(underline_);
    painter.setFont(font);
    for (const Line& line : shown) {
        if (line.index >= 0) {
            QTextLine tl = l.lineAt(line.index);
            // Lines are drawn at our own y so that the extra line spacing applies.
            tl.setPosition(QPointF(0, line.y));
            tl.draw(&painter, topLeft);
            // QTextLine draws with the layout's font, which has no underline, so the rule is
            // filled by hand. The elided line below gets its underline from the painter's font.
            if (underline_) {
                const qreal base = topLeft.y() + line.y + tl.ascent() + 1.5;
                painter.fillRect(QRectF(topLeft.x(), base, tl.naturalTextWidth(), 1), color);
            }
        } else {
            QFontMetricsF metrics(font_);
            // Drawing text at a point places its baseline there, hence the added ascent.
            painter.drawText(topLeft + QPointF(0, line.y + metrics.ascent()), line.text);
        }
    }
    painter.restore();
}

}  // namespace orvelle::ui
