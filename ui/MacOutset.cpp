#include "ui/MacOutset.h"

#include <QtWidgets/private/qwidget_p.h>

namespace orvelle::MacOutset {

// Qt keeps these as layout item margins (the mechanism its styles use to align controls that draw less
// or more than their widget rectangle); every QLayout honours them through QWidgetItem. A positive
// margin there makes the layout item larger than the widget, so an outset is stored negated.
void apply(QWidget* widget, const QMargins& outset) {
    QWidgetPrivate::get(widget)->setLayoutItemMargins(-outset.left(), -outset.top(), -outset.right(), -outset.bottom());
}

QMargins of(const QWidget* widget) {
    const QWidgetPrivate* d = QWidgetPrivate::get(widget);
    return QMargins(-d->leftLayoutItemMargin, -d->topLayoutItemMargin, -d->rightLayoutItemMargin, -d->bottomLayoutItemMargin);
}

}  // namespace orvelle::MacOutset
