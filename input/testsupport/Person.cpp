/*
 * Sends pointer and key input through the X server and counts, in an application-wide event
 * filter, what reaches this program. Moves and clicks note a count before they act and then wait
 * for it to rise.
 */
#include "input/testsupport/Person.h"

#include "testing/EventLoop.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <string>

namespace orvelle::testing {

Person::Person() { qApp->installEventFilter(this); }

Person::~Person() { qApp->removeEventFilter(this); }

bool Person::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) ++releases_;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) ++moves_;
    // Lets the event go on to its receiver.
    return false;
}

void Person::moveTo(QWidget* widget, QPoint local) {
    const int before = moves_;
    const QPoint at = widget->mapToGlobal(local);
    hands.moveTo(at.x(), at.y());
    hands.sync();
    waitUntil([&] { return moves_ > before; }, std::chrono::seconds(2));
}

bool Person::click(QWidget* widget, QPoint local) {
    moveTo(widget, local);
    // Noted after the move but before the click, so even a release that arrives at once is
    // counted.
    const int before = releases_;
    hands.click();
    hands.sync();
    return waitUntil([&] { return releases_ > before; });
}

bool Person::click(QWidget* widget) { return click(widget, widget->rect().center()); }

void Person::type(const char* letters) {
    for (const char* c = letters; *c; ++c) hands.tap(std::string(1, *c).c_str());
    hands.sync();
}

}  // namespace orvelle::testing
