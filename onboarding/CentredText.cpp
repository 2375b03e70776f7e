/*
 * Measures and paints a paragraph through one shared line-breaking pass, so the height reported
 * for a width is the height the text takes when painted at that width. No layout is kept between
 * calls: each call breaks the text afresh.
 */
#include "onboarding/CentredText.h"

#include <QPainter>
#include <QTextOption>

namespace orvelle::onboarding {

CentredText::CentredText(QString text, QFont font, qreal lineSpacing, QList<QTextLayout::FormatRange> formats)
    : text_(std::move(text)), font_(std::move(font)), lineSpacing_(lineSpacing), formats_(std::move(formats)) {
    // A text layout breaks lines only at the line separator; keep the text's own line ends.
    text_.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Fills the given layout and returns the height used. The spacing goes in before each line but the
// first, so three lines of height 20 with spacing 4 end at 68, with no space left over below.
qreal CentredText::layout(QTextLayout& layout, qreal width) const {
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font_);
    layout.setFormats(formats_.toVector());
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (!first) y += lineSpacing_;
        first = false;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QSizeF CentredText::sizeForWidth(qreal width) const {
    QTextLayout l(text_);
    return QSizeF(width, layout(l, width));
}

void CentredText::paint(QPainter& painter, const QPointF& topLeft, qreal width, const QColor& color) const {
    QTextLayout l(text_);
    layout(l, width);
    painter.save();
    painter.setPen(color);
    l.draw(&painter, topLeft);
    painter.restore();
}

}  // namespace orvelle::onboarding
