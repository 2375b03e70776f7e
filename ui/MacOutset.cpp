#include "ui/MacOutset.h"

#include <QtWidgets/private/qwidget_p.h>

namespace orvelle::MacOutset {

void apply(QWidget* widget, const QMargins& outset) {
    // Qt keeps these as layout item margins (the mechanism its styles use for focus rings drawn outside
    // a control); every QLayout honours them through QWidgetItem.
    QWidgetPrivate::get(widget)->setLayoutItemMargins(outset.left(), outset.top(), outset.right(), outset.bottom());
}

QMargins of(const QWidget* widget) {
    const QWidgetPrivate* d = QWidgetPrivate::get(widget);
    return QMargins(d->leftLayoutItemMargin, d->topLayoutItemMargin, d->rightLayoutItemMargin, d->bottomLayoutItemMargin);
}

}  // namespace orvelle::MacOutset
