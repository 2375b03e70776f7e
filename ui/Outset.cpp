#include "ui/Outset.h"

#include <QLayout>
#include <QStyle>
#include <QVariant>
#include <QWidgetItemV2>
#include <QtWidgets/private/qlayout_p.h>
#include <QtWidgets/private/qwidget_p.h>

#include <algorithm>
#include <mutex>

namespace orvelle::ui::Outset {

namespace {

const char* const outsetKey = "orvelleOutset";

// Qt's own layout item cuts a widget's geometry off at its parent's top-left corner, which pulls a
// label whose layout box touches that corner into its outset (shifted and squeezed). This item places the
// layout box the way Qt's does (maximum size, alignment) and then adds the outset around it.
class OutsetItem : public QWidgetItemV2 {
public:
    using QWidgetItemV2::QWidgetItemV2;

    void setGeometry(const QRect& rect) override {
        if (isEmpty()) return;
        QWidget* w = widget();
        QSize s = rect.size().boundedTo(maximumSize());
        const Qt::Alignment align = alignment();
        if (align & Qt::AlignHorizontal_Mask) s.setWidth(std::min(s.width(), sizeHint().width()));
        if (align & Qt::AlignVertical_Mask)
            s.setHeight(std::min(s.height(), hasHeightForWidth() ? heightForWidth(s.width()) : sizeHint().height()));
        int x = rect.x(), y = rect.y();
        const Qt::Alignment horizontal = QStyle::visualAlignment(w->layoutDirection(), align);
        if (horizontal & Qt::AlignRight) x += rect.width() - s.width();
        else if (!(horizontal & Qt::AlignLeft)) x += (rect.width() - s.width()) / 2;
        if (align & Qt::AlignBottom) y += rect.height() - s.height();
        else if (!(align & Qt::AlignTop)) y += (rect.height() - s.height()) / 2;
        w->setGeometry(QRect(QPoint(x, y), s).marginsAdded(of(w)));
    }
};

QLayoutPrivate::QWidgetItemFactoryMethod previousFactory = nullptr;

QWidgetItem* createItem(const QLayout* layout, QWidget* widget) {
    if (widget->property(outsetKey).toBool()) return new OutsetItem(widget);
    return previousFactory ? previousFactory(layout, widget) : nullptr;
}

}  // namespace

// Qt keeps the outset as layout item margins (the mechanism its styles use to align controls that draw
// less or more than their widget rectangle); every QLayout honours them through its widget items. A
// positive margin there makes the layout item larger than the widget, so an outset is stored negated.
void apply(QWidget* widget, const QMargins& outset) {
    static std::once_flag once;
    std::call_once(once, [] {
        previousFactory = QLayoutPrivate::widgetItemFactoryMethod;
        QLayoutPrivate::widgetItemFactoryMethod = createItem;
    });
    widget->setProperty(outsetKey, true);
    QWidgetPrivate::get(widget)->setLayoutItemMargins(-outset.left(), -outset.top(), -outset.right(), -outset.bottom());
}

QMargins of(const QWidget* widget) {
    const QWidgetPrivate* d = QWidgetPrivate::get(widget);
    return QMargins(-d->leftLayoutItemMargin, -d->topLayoutItemMargin, -d->rightLayoutItemMargin, -d->bottomLayoutItemMargin);
}

}  // namespace orvelle::ui::Outset
