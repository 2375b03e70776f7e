#include "ui/WidgetAnnouncer.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace orvelle::ui {

namespace {
const char* regionName = "orvelleAnnouncement";
}

QWidget* WidgetAnnouncer::targetWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("main")) return w;
    return nullptr;
}

bool WidgetAnnouncer::announce(const QString& text, int priority) {
    QWidget* window = targetWindow();
    if (!window) return false;
    auto* region = window->findChild<QWidget*>(QLatin1String(regionName), Qt::FindDirectChildrenOnly);
    if (!region) {
        region = new QWidget(window);
        region->setObjectName(QLatin1String(regionName));
        region->setAttribute(Qt::WA_TransparentForMouseEvents);
        region->setGeometry(0, 0, 1, 1);
    }
    region->setAccessibleName(text);
    region->setProperty("announcementPriority", priority);
    region->show();
    QAccessibleEvent changed(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // The events carry the text; once they are out, the region leaves the tree so that a screen reader
    // walking the window never meets a message that is no longer on screen.
    QMetaObject::invokeMethod(
        region,
        [region] {
            region->hide();
            region->setAccessibleName({});
        },
        Qt::QueuedConnection);
    return true;
}

}  // namespace orvelle::ui
