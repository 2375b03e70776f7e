/*
 * Reads and operates a process's windows through AT-SPI, and records accessibility events the
 * process sends. Lookups share one depth-first walk of the process's tree, steered by a callback
 * that returns true to stop it; those by name pass over an element that is hidden or cannot do
 * what was asked, and go on to the next. Calls for this process's own windows run that walk on a
 * second thread while the calling thread's event loop answers. The event watch works apart from
 * the walk, over its own D-Bus connection, and subscribes to the signal before it registers the
 * event type.
 */
#include "input/testsupport/AccessibilityBus.h"

#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "testing/EventLoop.h"

#include <QCoreApplication>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <future>

namespace orvelle::testing {

namespace {

// A node that gives no state set, for instance because it has gone, counts as not showing.
bool isShowing(AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    return showing;
}

// A failed read gives a null string, which fromUtf8() turns into a null QString; that compares
// equal to an empty name. The caller of AT-SPI owns the returned string, hence g_free().
QString nameOf(AtspiAccessible* node) {
    gchar* own = atspi_accessible_get_name(node, nullptr);
    const QString name = QString::fromUtf8(own);
    g_free(own);
    return name;
}

// Visits `node` (a child of `parent`) and its descendants depth first until `visit` returns true.
using Visit = std::function<bool(AtspiAccessible* node, AtspiAccessible* parent)>;
// `node` is only borrowed: each child's reference is released once its subtree is done, so a
// visitor that keeps a node must take a reference of its own.
bool walk(AtspiAccessible* node, AtspiAccessible* parent, const Visit& visit, int depth) {
    // A child may vanish between the count and the fetch, which gives null. The application is
    // depth 0, so depth 60 is still visited and 61 is not; the limit ends the descent in a tree
    // that leads back into itself.
    if (!node || depth > 60) return false;
    if (visit(node, parent)) return true;
    // An error gives -1, so the loop does not run and the node counts as a leaf.
    const int count = atspi_accessible_get_child_count(node, nullptr);
    bool done = false;
    for (int i = 0; i < count && !done; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        done = walk(child, node, visit, depth + 1);
        if (child) g_object_unref(child);
    }
    return done;
}

// Walks the applications of process `pid`.
bool walkProcess(qint64 pid, const Visit& visit) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool done = false;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !done; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        // A matching process does not end the loop by itself: when no visit returned true, a
        // further application entry with the same pid is walked too.
        if (app && atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) done = walk(app, desktop, visit, 0);
        if (app) g_object_unref(app);
    }
    g_object_unref(desktop);
    return done;
}

}  // namespace

bool actOnAccessible(qint64 pid, const QString& name, const AccessibleAct& act) {
    // The name is compared first, so the state set is fetched just for elements of that name, and
    // `act` runs last, on one known to be showing.
    return walkProcess(pid, [&](AtspiAccessible* node, AtspiAccessible*) { return nameOf(node) == name && isShowing(node) && act(node); });
}

// With a label and a push button both named "Save" and the role "push button", the label fails the
// role test and the walk goes on to the button. An action that reports failure also lets the
// search continue.
bool actOnAccessibleElement(qint64 pid, const QString& name, const QString& role) {
    return actOnAccessible(pid, name, [&](AtspiAccessible* node) {
        gchar* own = atspi_accessible_get_role_name(node, nullptr);
        const bool matches = QString::fromUtf8(own) == role;
        g_free(own);
        if (!matches) return false;
        AtspiAction* action = atspi_accessible_get_action_iface(node);
        const bool pressed = action && atspi_action_do_action(action, 0, nullptr);
        if (action) g_object_unref(action);
        return pressed;
    });
}

bool pressAccessibleButton(qint64 pid, const QString& name) { return actOnAccessibleElement(pid, name, QStringLiteral("push button")); }

std::optional<QPoint> accessibleCentre(qint64 pid, const QString& name) {
    std::optional<QPoint> centre;
    actOnAccessible(pid, name, [&](AtspiAccessible* node) {
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (!component) return false;
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
        // An element without an area is passed over. The halves are whole numbers: x 100 and width
        // 41 give 100 + 20 = 120.
        if (r && r->width > 0 && r->height > 0) centre = QPoint(r->x + r->width / 2, r->y + r->height / 2);
        g_free(r);
        g_object_unref(component);
        return centre.has_value();
    });
    return centre;
}

// An unfocused element returns false and the walk goes on, so among several showing elements of
// this name it is enough that one has the focus.
bool accessibleFocused(qint64 pid, const QString& name) {
    return actOnAccessible(pid, name, [](AtspiAccessible* node) {
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states) g_object_unref(states);
        return focused;
    });
}

// The first showing element with a text interface ends the search even if its text is empty, so an
// empty result can also mean that none was found.
QString accessibleText(qint64 pid, const QString& name) {
    QString text;
    actOnAccessible(pid, name, [&](AtspiAccessible* node) {
        AtspiText* iface = atspi_accessible_get_text_iface(node);
        if (!iface) return false;
        // An end offset of -1 reads to the end of the text.
        gchar* all = atspi_text_get_text(iface, 0, -1, nullptr);
        text = QString::fromUtf8(all);
        g_free(all);
        g_object_unref(iface);
        return true;
    });
    return text;
}

bool setAccessibleText(qint64 pid, const QString& name, const QString& text) {
    return actOnAccessible(pid, name, [&](AtspiAccessible* node) {
        AtspiEditableText* iface = atspi_accessible_get_editable_text_iface(node);
        if (!iface) return false;
        // The temporary from toUtf8() lives until the end of this statement, so the pointer stays
        // valid throughout the call.
        const bool set = atspi_editable_text_set_text_contents(iface, text.toUtf8().constData(), nullptr);
        g_object_unref(iface);
        return set;
    });
}

std::vector<AccessibleElement> showingElements(qint64 pid) {
    std::vector<AccessibleElement> elements;
    walkProcess(pid, [&](AtspiAccessible* node, AtspiAccessible* parent) {
        // Leaves out this node but not its subtree: a showing child of a hidden parent is still
        // listed.
        if (!isShowing(node)) return false;
        gchar* role = atspi_accessible_get_role_name(node, nullptr);
        // The four flags come from one state set and so fit together; the other fields are
        // separate reads from the bus and may be a moment apart.
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool checked = states && atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
        const bool selectable = states && atspi_state_set_contains(states, ATSPI_STATE_SELECTABLE);
        const bool selected = states && atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
        const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states) g_object_unref(states);
        // Stays a null rectangle when the element has no component interface or gives no extents;
        // the element is listed all the same.
        QRect extents;
        if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                extents = QRect(r->x, r->y, r->width, r->height);
                g_free(r);
            }
            g_object_unref(component);
        }
        gchar* description = atspi_accessible_get_description(node, nullptr);
        // For the application itself the parent is the desktop, so there is a node to ask here
        // too.
        gchar* parentRole = atspi_accessible_get_role_name(parent, nullptr);
        elements.push_back({.name = nameOf(node), .role = QString::fromUtf8(role),
                            .children = atspi_accessible_get_child_count(node, nullptr), .checked = checked,
                            .extents = extents, .description = QString::fromUtf8(description), .selectable = selectable,
                            .selected = selected, .focused = focused, .parentRole = QString::fromUtf8(parentRole)});
        g_free(parentRole);
        g_free(description);
        g_free(role);
        // Never stops the walk, so the whole tree is covered.
        return false;
    });
    return elements;
}

namespace {
// Called directly, a read of this process's windows would block the very thread that has to answer
// it. The 20 seconds bound the turning of the event loop, not the read: get() returns only when
// the thread has finished.
template <typename Read>
auto fromAThreadOfItsOwn(Read read) {
    auto pending = std::async(std::launch::async, read);
    waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20));
    return pending.get();
}
}  // namespace

std::vector<AccessibleElement> ownShowingElements() {
    const qint64 pid = QCoreApplication::applicationPid();
    return fromAThreadOfItsOwn([pid] { return showingElements(pid); });
}

bool pressOwnAccessibleButton(const QString& name) {
    const qint64 pid = QCoreApplication::applicationPid();
    // Captured by value, so the thread refers to nothing in this frame.
    return fromAThreadOfItsOwn([pid, name] { return pressAccessibleButton(pid, name); });
}

bool actOnOwnAccessibleElement(const QString& name, const QString& role) {
    const qint64 pid = QCoreApplication::applicationPid();
    return fromAThreadOfItsOwn([pid, name, role] { return actOnAccessibleElement(pid, name, role); });
}

namespace {
// "object:state-changed:showing" as the bus carries it: interface org.a11y.atspi.Event.Object, member
// StateChanged, first argument "showing".
struct EventName {
    QString interface, member, detail;
    // "window:activate" gives the interface org.a11y.atspi.Event.Window, the member Activate and
    // an empty detail, since value() answers an index past the end with an empty string. An empty
    // detail lets the watch accept whatever first argument comes.
    static EventName of(const QString& type) {
        const QStringList parts = type.split(QLatin1Char(':'));
        const auto camel = [](const QString& dashed) {
            QString out;
            for (const QString& word : dashed.split(QLatin1Char('-'), Qt::SkipEmptyParts)) out += word.left(1).toUpper() + word.mid(1);
            return out;
        };
        return {QStringLiteral("org.a11y.atspi.Event.") + camel(parts.value(0)), camel(parts.value(1)), parts.value(2)};
    }
};

// Builds the call without sending it: the caller appends the arguments and sends it over the
// accessibility bus, where the registry lives, not over the session bus.
QDBusMessage registryCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                          QStringLiteral("org.a11y.atspi.Registry"), method);
}
}  // namespace

// A pid of 0 means this process. The connection starts as an unconnected one because
// QDBusConnection has no default constructor. Each early return leaves listening() false and the
// watch without events.
AccessibleEventWatch::AccessibleEventWatch(const QString& type, qint64 pid)
    : type_(type), pid_(pid ? pid : QCoreApplication::applicationPid()), bus_(QString()) {
    const EventName name = EventName::of(type);
    detail_ = name.detail;
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (!address.isValid()) return;
    // The object's address keeps the names of living watches apart. Under a shared name Qt would
    // hand out the same connection, and the end of one watch would disconnect the other.
    bus_ = QDBusConnection::connectToBus(address.value(), QStringLiteral("orvelle-event-watch-%1").arg(quintptr(this)));
    // The empty service and path match every sender and object; received() does the narrowing.
    if (!bus_.isConnected() || !bus_.connect(QString(), QString(), name.interface, name.member, this, SLOT(received(QDBusMessage))))
        return;
    // Applications send an event only while someone has asked the registry for it.
    QDBusMessage registerEvent = registryCall(QStringLiteral("RegisterEvent"));
    registerEvent << type << QStringList() << QString();
    // Only a proper reply counts, not an error or a timeout, and only then does the destructor
    // have something to deregister.
    listening_ = bus_.call(registerEvent).type() == QDBusMessage::ReplyMessage;
}

AccessibleEventWatch::~AccessibleEventWatch() {
    // Deregistering needs the connection, so it comes before the disconnect.
    if (listening_) {
        QDBusMessage deregister = registryCall(QStringLiteral("DeregisterEvent"));
        deregister << type_;
        bus_.call(deregister);
    }
    if (bus_.isConnected()) QDBusConnection::disconnectFromBus(bus_.name());
}

void AccessibleEventWatch::received(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    // The first argument is the detail and the second is detail1, so a shorter message cannot be
    // read.
    if (args.size() < 2 || (!detail_.isEmpty() && args[0].toString().compare(detail_, Qt::CaseInsensitive) != 0)) return;
    // Only the watched process's windows: the sender's process, as the bus tells it.
    const auto pid = bus_.interface()->servicePid(message.service());
    // A sender that has already left the bus has no pid to compare, and its event is dropped.
    if (!pid.isValid() || qint64(pid.value()) != pid_) return;
    events_.push_back({.type = type_, .detail1 = args[1].toInt(), .path = message.path()});
}

}  // namespace orvelle::testing
