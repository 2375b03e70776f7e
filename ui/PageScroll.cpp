#include "ui/PageScroll.h"

#include "ui/FocusVisible.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>

namespace orvelle::ui {

namespace {

// Tab is taken by the window, not by the area, so the area would not follow the keyboard on its own: the
// control the keyboard moves to is scrolled into view. Only then: the focus that a click, a shown page, an
// activated window or a rebuild moves leaves the page where the user left it, so that it never moves under
// the pointer.
class PageScrollArea : public QScrollArea {
public:
    explicit PageScrollArea(QWidget* parent) : QScrollArea(parent) {
        qApp->installEventFilter(this);
        // After the focus events, by when FocusVisible has seen them too.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && now != activated_ && FocusVisible::isOn(now) && widget() && widget()->isAncestorOf(now))
                ensureWidgetVisible(now, 0, 24);
        });
    }

protected:
    // QScrollArea brings the focus into view whenever it passes the focus on, also when no key was pressed
    // (a focused control that a rebuild hides hands the focus on through it): only the rule above decides.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    // The window coming back gives the focus back where it was: the page stays as the user left it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            activated_ = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason ? static_cast<QWidget*>(watched) : nullptr;
        return false;
    }

private:
    QPointer<QWidget> activated_;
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
    return scroll;
}

}  // namespace orvelle::ui
