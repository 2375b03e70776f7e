#include "ui/SheetHost.h"

#include "ui/AccessibleRole.h"
#include "ui/TabStops.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace orvelle::ui {

namespace {

// The host a widget lies in, if any.
const SheetHost* hostOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* host = qobject_cast<const SheetHost*>(w)) return host;
    return nullptr;
}

bool isKeyboardEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

}  // namespace

SheetHost* SheetHost::present(QWidget* page, QWidget* sheet, const QString& title) {
    return new SheetHost(page, sheet, title);
}

SheetHost* SheetHost::over(const QWidget* page) {
    SheetHost* found = nullptr;
    for (auto* host : page->findChildren<SheetHost*>(Qt::FindDirectChildrenOnly))
        if (!host->dismissed_) found = host;
    return found;
}

SheetHost::SheetHost(QWidget* page, QWidget* sheet, const QString& title) : QWidget(page), page_(page), sheet_(sheet) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // A window of its own (a file dialog) that just closed may still hold the application's keyboard:
    // then the control that last had it in the page's window is the one to come back to.
    QWidget* had = QApplication::focusWidget();
    if (!had || had->window() != page->window()) had = page->window()->focusWidget();
    if (had && had->window() == page->window()) {
        focusBefore_ = had;
        identityBefore_ = ControlIdentity::of(had);
        placeBefore_ = page->mapFromGlobal(had->mapToGlobal(had->rect().center()));
        stopBefore_.emplace(page);
    }
    // A dialog is made a plain child: it lives on the page like any other sheet.
    sheet->setParent(this, Qt::Widget);
    // Once a child, a dialog is no window whose title would name it, and a plain widget is no dialog.
    AccessibleRole::assign(*sheet, QAccessible::Dialog);
    sheet->setAccessibleName(title);
    connect(sheet, &QObject::destroyed, this, &SheetHost::dismiss);
    // One filter sees the page's resizes, the sheet's layout changes and closing, and every key or focus
    // change aimed at the page behind.
    qApp->installEventFilter(this);
    setGeometry(page->rect());
    fit();
    show();
    raise();
    sheet->show();
    focusSheet();
}

SheetHost::~SheetHost() {
    dismissed_ = true;
    qApp->removeEventFilter(this);
    if (sheet_) disconnect(sheet_, nullptr, this, nullptr);
}

bool SheetHost::holds(const QWidget* widget) const { return widget == this || isAncestorOf(widget); }

bool SheetHost::takesTabFocus(const QWidget* widget) const {
    return sheet_ && isTabStop(widget, sheet_);
}

void SheetHost::fit() {
    if (!sheet_ || !page_) return;
    const QRect room = rect().marginsRemoved(QMargins(inset, inset, inset, inset));
    const bool fixedWidth = sheet_->minimumWidth() == sheet_->maximumWidth();
    const int width = std::min(fixedWidth ? sheet_->maximumWidth() : sheet_->sizeHint().width(), room.width());
    // A sheet whose text wraps asks for the height its content needs at this width.
    int height = sheet_->hasHeightForWidth() ? sheet_->heightForWidth(width) : -1;
    if (height < 0) height = sheet_->sizeHint().height();
    height = std::clamp(height, sheet_->minimumHeight(), std::max(sheet_->minimumHeight(), sheet_->maximumHeight()));
    height = std::min(height, room.height());
    const QRect place(QPoint((this->width() - width) / 2, (this->height() - height) / 2), QSize(width, height));
    if (sheet_->geometry() != place) {
        sheet_->setGeometry(place);
        // Rounded corners: the backdrop draws the smooth edge around the clipped sheet.
        sheet_->setMask(QRegion(Drawing::continuousRect(QRectF(QPointF(), place.size()), cornerRadius).toFillPolygon().toPolygon()));
    }
    update();
}

void SheetHost::fitSoon() {
    if (fitQueued_) return;
    fitQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fitQueued_ = false;
            fit();
        },
        Qt::QueuedConnection);
}

void SheetHost::focusSheet() {
    if (!sheet_ || dismissed_) return;
    if (QWidget* focus = QApplication::focusWidget(); focus && sheet_->isAncestorOf(focus)) return;
    if (QWidget* first = firstControl(sheet_)) return first->setFocus(Qt::OtherFocusReason);
    // Nothing in the sheet takes the keyboard: the sheet itself holds it, so the page behind does not.
    sheet_->setFocus(Qt::OtherFocusReason);
}

void SheetHost::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    qApp->removeEventFilter(this);
    hide();
    if (QWidget* back = focusAfter()) back->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

// The control that had the keyboard; when the page was rebuilt under the sheet, the same control made anew,
// else the one now in its place on the page, else the one now at its place in the Tab order (the next);
// else the page's first control, so that the keyboard is never left with nothing.
QWidget* SheetHost::focusAfter() const {
    if (!page_) return nullptr;
    if (focusBefore_ && focusBefore_->isVisible()) return focusBefore_;
    for (QWidget* w : tabStops(page_))
        if (!holds(w) && identityBefore_.matches(w)) return w;
    if (placeBefore_)
        for (QWidget* w = page_->childAt(*placeBefore_); w && w != page_; w = w->parentWidget())
            if (isTabStop(w, page_) && !holds(w)) return w;
    // Gone while the sheet was up (a connection the sheet disconnected): the control that followed it.
    if (stopBefore_)
        if (QWidget* next = stopBefore_->target(); next && !holds(next)) return next;
    return firstTabStop(page_, this);
}

bool SheetHost::event(QEvent* event) {
    // The sheet's size hint changed (it is not in a layout, so it asks its parent).
    if (event->type() == QEvent::LayoutRequest) fitSoon();
    return QWidget::event(event);
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event) {
    if (dismissed_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (widget == page_) {
        if (type == QEvent::Resize) {
            setGeometry(page_->rect());
            fit();
        }
        return false;
    }
    if (widget == sheet_) {
        if (type == QEvent::LayoutRequest) fitSoon();
        // Resized by itself (a sheet that sizes itself to a new step): placed and clipped to its new size
        // at once; until then its lower part lay outside its clip, where a click fell on the backdrop.
        if (type == QEvent::Resize) fit();
        // Hidden on its own (not because the page went out of sight): the sheet is closed.
        if (type == QEvent::Hide && sheet_->isHidden()) dismiss();
        return false;
    }
    // The rest concerns the page behind the sheet: widgets of this window outside the sheet.
    if (widget->window() != window() || holds(widget)) return false;
    // A sheet laid over this one looks after its own.
    if (const SheetHost* other = hostOf(widget); other && other != this) return false;
    if (type == QEvent::FocusIn) {
        if (!focusQueued_) {
            focusQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    focusQueued_ = false;
                    focusSheet();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    return isKeyboardEvent(type);
}

void SheetHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), dim);
    if (!sheet_ || sheet_->isHidden()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF at = sheet_->geometry();
    Drawing::drawShadow(p, at, cornerRadius, shadow);
    p.fillPath(Drawing::continuousRect(at, cornerRadius), Qt::white);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Drawing::continuousRect(at.adjusted(-0.5, -0.5, 0.5, 0.5), cornerRadius + 0.5));
}

// Whatever reaches the backdrop stops here: nothing passes to the page behind it.
void SheetHost::mousePressEvent(QMouseEvent* e) { e->accept(); }
void SheetHost::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void SheetHost::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void SheetHost::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void SheetHost::wheelEvent(QWheelEvent* e) { e->accept(); }
void SheetHost::keyPressEvent(QKeyEvent* e) { e->accept(); }
void SheetHost::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

bool SheetHost::focusNextPrevChild(bool next) {
    QWidget* current = QApplication::focusWidget();
    if (!sheet_ || !current || !sheet_->isAncestorOf(current)) {
        focusSheet();
        return true;
    }
    for (QWidget* w = next ? current->nextInFocusChain() : current->previousInFocusChain(); w && w != current;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

}  // namespace orvelle::ui
