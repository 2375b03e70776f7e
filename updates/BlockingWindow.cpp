/*
 * Shows the required-update window and keeps it open until the model lets it go. The host creates
 * the window on first use and gives it a new view for each content. Close commands, Escape and the
 * view's buttons go to the model, and the host's close() is what takes the window down.
 */
#include "updates/BlockingWindow.h"

#include "updates/UpdateView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvelle::updates {

BlockingWindow::BlockingWindow(RequiredUpdate& model) : QWidget(nullptr), model_(model) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Orvelle update"));
    resize(420, 340);
}

void BlockingWindow::showEvent(QShowEvent* event) {
    placeOnAllWorkspaces();
    QWidget::showEvent(event);
}

void BlockingWindow::placeOnAllWorkspaces() {
    // Qt has a flag for "above" but none for "every workspace": ask the window manager through the
    // desktop hints before the window is mapped.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection, as on Wayland, only the Qt window flags apply.
    if (!x11 || !x11->display()) return;
    Display* display = x11->display();
    // winId() creates the native window if there is none yet, so the properties have something to
    // attach to.
    const ::Window id = ::Window(winId());
    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, hence the
    // type.
    const unsigned long allDesktops = 0xFFFFFFFFul;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                           XInternAtom(display, "_NET_WM_STATE_ABOVE", False)};
    // Appending keeps states that are already in the property.
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(states), 2);
    XFlush(display);
}

void BlockingWindow::setContent(UpdateView* view) {
    // Deleted later, because the call may come from a button handler of this very view.
    if (content_) content_->deleteLater();
    content_ = view;
    view->setParent(this);
    // heightForWidth gives -1 when the view has no such rule; the size hint then decides.
    const int height = std::max(view->heightForWidth(420), view->sizeHint().height());
    view->setGeometry(0, 0, 420, height);
    view->show();
    setFixedSize(420, height);
}

void BlockingWindow::forceClose() {
    // close() delivers its close event before it returns, so the flag covers exactly this one
    // close.
    forcing_ = true;
    close();
    forcing_ = false;
}

void BlockingWindow::closeEvent(QCloseEvent* event) {
    if (forcing_) {
        event->accept();
        return;
    }
    // The window stays open here even when closing is allowed; the model is told of the dismissal
    // instead.
    event->ignore();
    if (canBeClosed_) model_.dismiss();
}

void BlockingWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (canBeClosed_) model_.dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BlockingWindow::mousePressEvent(QMouseEvent* event) {
    // With the window at (400, 200), a press at (500, 300) stores (100, 100); dragging to (520,
    // 310) then moves the window to (420, 210).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void BlockingWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
}

BlockingWindowHost::~BlockingWindowHost() {
    if (window_) window_->deleteLater();
}

void BlockingWindowHost::show(const Content& content, bool bringUp) {
    if (!window_) {
        window_ = new BlockingWindow(model_);
        motion_.attach(*window_);
    }
    window_->setCanBeClosed(content.canBeClosed);
    RequiredUpdate* model = &model_;
    window_->setContent(new UpdateView(content.stage, content.blocking,
                                          {
                                              .act = [model](UpdateAction a) { model->act(a); },
                                              .close = [model] { model->dismiss(); },
                                              .quit = [model] { model->quit(); },
                                          }));
    // A content change alone leaves visibility and position as they are.
    if (!bringUp) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
}

void BlockingWindowHost::close() {
    if (!window_) return;
    window_->forceClose();
    window_->deleteLater();
    // Cleared at once, since the deferred deletion would otherwise let the next show() pick up the
    // dying window.
    window_ = nullptr;
}

bool BlockingWindowHost::isVisible() const { return window_ && window_->isVisible(); }

}  // namespace orvelle::updates
