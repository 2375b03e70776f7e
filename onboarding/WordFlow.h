#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvelle::onboarding {

// Words placed like running text: a word that is not attached to the previous one wraps when it would
// pass the width by more than the tolerance, or when it is marked to start a line; an attached word
// (punctuation) never wraps. A mark on the first word of a line has no effect.
struct WordFlow {
    struct Item {
        QSizeF size;
        bool attached = false;
        bool startsLine = false;
    };

    qreal spaceWidth = 0;
    qreal lineSpacing = 0;
    qreal tolerance = 0;

    // The size the words take for a proposed width (none: unlimited).
    QSizeF measure(std::optional<qreal> maxWidth, const QList<Item>& items) const;
    // The top-left corner of each word inside `bounds`.
    QList<QPointF> place(const QRectF& bounds, const QList<Item>& items) const;
};

}  // namespace orvelle::onboarding
