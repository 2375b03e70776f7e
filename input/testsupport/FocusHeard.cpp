/*
 * Turns the focus events of an accessibility watch into the names of the controls. listen() takes
 * in the events from where it last stopped, and the other methods call it first, so they work on
 * an up-to-date list.
 */
#include "input/testsupport/FocusHeard.h"

#include "testing/EventLoop.h"
#include "ui/TabStops.h"
#include "ui/testsupport/TabWalk.h"

#include <QAccessible>
#include <QWidget>

using namespace std::chrono_literals;

namespace orvelle::testing {

FocusHeard::FocusHeard() : watch_(QStringLiteral("object:state-changed:focused")) {}

const QStringList& FocusHeard::listen() {
    for (; read_ < watch_.events().size(); ++read_) {
        const AccessibleEvent& e = watch_.events()[read_];
        // Only a gain of focus has 1 here; a loss is skipped.
        if (e.detail1 != 1) continue;
        bool ok = false;
        QAccessibleInterface* source = QAccessible::accessibleInterface(e.path.section(QLatin1Char('/'), -1).toUInt(&ok));
        heard_ << (ok && source ? source->text(QAccessible::Name) : QStringLiteral("gone"));
    }
    return heard_;
}

void FocusHeard::clear() {
    // Takes in events already received, which would otherwise turn up after the clearing.
    listen();
    heard_.clear();
}

bool FocusHeard::heardOnceMoving(QWidget* within, const QString& name) {
    for (int attempt = 0; attempt < 10 && !listen().contains(name); ++attempt) {
        QWidget* to = nullptr;
        for (QWidget* w : ui::tabStops(within))
            if (spokenName(w) == name) to = w;
        // Going by way of the first control makes `to` gain the focus anew if it already had it.
        if (QWidget* first = ui::firstControl(within); first && to) {
            first->setFocus(Qt::TabFocusReason);
            to->setFocus(Qt::TabFocusReason);
        }
        waitUntil([&] { return listen().contains(name); }, 1s);
    }
    return listen().contains(name);
}

QStringList FocusHeard::besides(const QString& name) {
    QStringList others = listen();
    others.removeAll(name);
    others.removeAll(QStringLiteral("gone"));
    return others;
}

}  // namespace orvelle::testing
