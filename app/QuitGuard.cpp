#include "app/QuitGuard.h"

#include <QApplication>
#include <QEvent>

namespace orvelle::app {

QuitGuard::QuitGuard(QCoreApplication& app) : app_(app) { app_.installEventFilter(this); }

QuitGuard::~QuitGuard() { app_.removeEventFilter(this); }

bool QuitGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Quit || watched != &app_) return false;
    event->accept();
    // Closing a window may ask to quit again (the last window closed): that one is already under way.
    if (quitting_) return true;
    quitting_ = true;
    // The windows that may close do so while the loop still runs; one that refuses stays until the end.
    if (qobject_cast<QApplication*>(&app_)) QApplication::closeAllWindows();
    QCoreApplication::exit(0);
    quitting_ = false;
    return true;
}

}  // namespace orvelle::app
