/*
 * Puts a message into a one-pixel child of a window, shows it, and empties it again after a delay.
 * announce() only checks that there is a window and queues the rest; show() looks the window up
 * afresh and reuses the child it finds there by name.
 */
#include "ui/WidgetAnnouncer.h"

#include "ui/AccessibleOverlay.h"
#include "ui/AccessibleRole.h"

#include <QApplication>
#include <QWidget>

namespace orvelle::ui {

namespace {
const char* regionName = "orvelleAnnouncement";

// The region stays in its window for the next message, so its names are cleared too and no old
// text remains in it.
void leave(QWidget* region) {
    region->hide();
    region->setAccessibleName({});
    for (QWidget* label : region->findChildren<QWidget*>()) label->setAccessibleName({});
}
}  // namespace

QWidget* WidgetAnnouncer::targetWindow() {
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("main")) return w;
    return nullptr;
}

bool WidgetAnnouncer::announce(const QString& text, int priority) {
    if (!targetWindow()) return false;
    // Using life_ as the context drops a queued call once the announcer is destroyed, so the
    // lambda never runs with a dangling this.
    QMetaObject::invokeMethod(&life_, [this, text, priority] { show(text, priority); }, Qt::QueuedConnection);
    return true;
}

void WidgetAnnouncer::show(const QString& text, int priority) {
    QWidget* window = targetWindow();
    if (!window) return;
    auto* region = window->findChild<QWidget*>(QLatin1String(regionName), Qt::FindDirectChildrenOnly);
    if (!region) {
        region = new QWidget(window);
        region->setObjectName(QLatin1String(regionName));
        region->setAttribute(Qt::WA_TransparentForMouseEvents);
        region->setGeometry(0, 0, 1, 1);
        AccessibleRole::assign(*region, QAccessible::Notification);
        // Screen readers read a notification's labels, not its name.
        new AccessibleTextStandIn(region);
        region->hide();
    }
    // When the target window has changed, the region in the former one is emptied now, so the two
    // do not show together.
    if (shown_ && shown_ != region) leave(shown_);
    // Hidden first: the same text twice is read twice, since what is read is the notification showing.
    region->hide();
    // The text is in place before show(), since the showing is what gets read.
    region->setAccessibleName(text);
    for (QWidget* label : region->findChildren<QWidget*>()) {
        label->setAccessibleName(text);
        label->setGeometry(region->rect());
    }
    region->setProperty("announcementPriority", priority);
    region->show();
    shown_ = region;
    leave_ = clock_.after(hold, region, [region] { leave(region); });
}

}  // namespace orvelle::ui
