#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace orvelle::onboarding {

// A paragraph wrapped at a width with every line centred, extra space between lines, and optional runs
// of other fonts: the onboarding headlines and subtitles.
class CentredText {
public:
    CentredText(QString text, QFont font, qreal lineSpacing = 0, QList<QTextLayout::FormatRange> formats = {});

    const QString& text() const { return text_; }
    QSizeF sizeForWidth(qreal width) const;
    void paint(QPainter& painter, const QPointF& topLeft, qreal width, const QColor& color) const;

private:
    qreal layout(QTextLayout& layout, qreal width) const;

    QString text_;
    QFont font_;
    qreal lineSpacing_;
    QList<QTextLayout::FormatRange> formats_;
};

}  // namespace orvelle::onboarding
