#include "ui/PageScroll.h"

#include <QApplication>
#include <QScrollArea>

namespace orvelle::ui {

QScrollArea* pageScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Tab is taken by the window, not by the area, so the area would not follow the keyboard on its own:
    // the control that takes the keyboard is scrolled into view.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        if (now && scroll->widget() && scroll->widget()->isAncestorOf(now)) scroll->ensureWidgetVisible(now, 0, 24);
    });
    return scroll;
}

}  // namespace orvelle::ui
