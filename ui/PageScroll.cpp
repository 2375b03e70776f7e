#include "ui/PageScroll.h"

#include "ui/FocusVisible.h"

#include <QApplication>
#include <QScrollArea>

namespace orvelle::ui {

namespace {

// QScrollArea brings the focus into view whenever it passes the focus on, also when no key was pressed: a
// focused control that a rebuild hides hands the focus on through it. Here the focus change alone decides.
class PageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace

QScrollArea* pageScroll(QWidget* parent) {
    auto* scroll = new PageScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Tab is taken by the window, not by the area, so the area would not follow the keyboard on its own:
    // the control the keyboard moves to is scrolled into view. Only then: the focus that a click, a shown
    // page, an activated window or a rebuild moves leaves the page where the user left it, so that it never
    // moves under the pointer.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        if (now && FocusVisible::isOn(now) && scroll->widget() && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 0, 24);
    });
    return scroll;
}

}  // namespace orvelle::ui
