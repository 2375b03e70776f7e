#pragma once

#include "input/testsupport/AccessibilityBus.h"

#include <QStringList>

class QWidget;

namespace orvelle::testing {

// What a screen reader is told took the keyboard focus in this process's windows, read from the
// accessibility bus as the events come; a control already gone when its event is read is "gone".
class FocusHeard {
public:
    FocusHeard();
    bool listening() const { return watch_.listening(); }
    // Everything told since the last clear().
    const QStringList& listen();
    void clear();
    // The application hears of the listener a moment after it registered: the keyboard goes from the first
    // control of `within` to its control `name`, again, until the bus tells of it.
    bool heardOnceMoving(QWidget* within, const QString& name);
    // What was told since the last clear() besides `name` and controls gone meanwhile.
    QStringList besides(const QString& name);

private:
    AccessibleEventWatch watch_;
    std::size_t read_ = 0;
    QStringList heard_;
};

}  // namespace orvelle::testing
