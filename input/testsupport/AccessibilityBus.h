#pragma once

#include <QPoint>
#include <QRect>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace orvelle::testing {

// What the accessibility bus shows of the windows of process `pid`, read as an assistive technology reads
// it. Each call blocks on the bus: the process read from must answer meanwhile, so a test that reads its
// own windows calls from another thread.

// `act` runs on the first showing element named `name` for which it returns true; tells whether one did.
using AccessibleAct = std::function<bool(AtspiAccessible*)>;
bool actOnAccessible(qint64 pid, const QString& name, const AccessibleAct& act);

// Runs the first accessible action of an element of a role as the bus names it ("list item"): what a
// screen reader does to press or pick it.
bool actOnAccessibleElement(qint64 pid, const QString& name, const QString& role);
// Presses a button through its accessible action.
bool pressAccessibleButton(qint64 pid, const QString& name);
// Where an element is on the screen.
std::optional<QPoint> accessibleCentre(qint64 pid, const QString& name);
// Whether the element has the keyboard focus.
bool accessibleFocused(qint64 pid, const QString& name);
// The text an element holds.
QString accessibleText(qint64 pid, const QString& name);
// Replaces the text of an editable element, as a dictation or braille tool does; false when none of that
// name is editable.
bool setAccessibleText(qint64 pid, const QString& name, const QString& text);

// Every showing element, depth first: its name, its role as the bus names it ("push button", "label"),
// how many children it has, whether it is checked, where it is on the screen and what it is a child of.
struct AccessibleElement {
    QString name;
    QString role;
    int children = 0;
    bool checked = false;
    QRect extents;
    QString description;  // read after the name: where a button's value is
    bool selectable = false;
    bool selected = false;
    bool focused = false;
    QString parentRole;  // the role of the element it is a child of
};
std::vector<AccessibleElement> showingElements(qint64 pid);

// The same for this process's own windows: the bus is read from a thread of its own while this thread's
// event loop answers it.
std::vector<AccessibleElement> ownShowingElements();
bool pressOwnAccessibleButton(const QString& name);
bool actOnOwnAccessibleElement(const QString& name, const QString& role);

// Events of the bus as a screen reader receives them, from the windows of process `pid` (this one unless
// told): while it lives, the watch is registered for one type of event ("object:state-changed:showing"),
// as a screen reader is, and records each one that process sends, with the object path of its source (for Qt, ending in the
// accessible's id). The events arrive on this thread's event loop.
struct AccessibleEvent {
    QString type;
    int detail1 = 0;
    QString path;
};
class AccessibleEventWatch : public QObject {
    Q_OBJECT
public:
    explicit AccessibleEventWatch(const QString& type, qint64 pid = 0);
    ~AccessibleEventWatch() override;

    // Registered with the bus (applications learn of it a moment later).
    bool listening() const { return listening_; }
    const std::vector<AccessibleEvent>& events() const { return events_; }

private slots:
    void received(const QDBusMessage& message);

private:
    QString type_;
    QString detail_;
    qint64 pid_;
    QDBusConnection bus_;
    bool listening_ = false;
    std::vector<AccessibleEvent> events_;
};

}  // namespace orvelle::testing
