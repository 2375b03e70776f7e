/*
 * Reads and edits the text of other applications through libatspi, on behalf of the Accessibility
 * interface. A search from the desktop down finds a process's focused element and wraps it in a
 * reference-counted AtSpiElement, which then answers from the live application on each call. Text
 * offsets pass through one pair of conversions, because the bus and QString may count characters
 * differently. Failures arrive as GError and leave as AxStatus. The bus has to be reached before
 * elements can be looked up, so the lookup first goes through isTrusted, which may retry the
 * connection. Value watches stay registered for as long as their entry in watches_ lives.
 */
#include "input/desktop/AtSpiAccessibility.h"

#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orvelle::input {

namespace {

// Milliseconds allowed for a call to another application; a hung one would otherwise block the
// calling thread for much longer.
constexpr int timeoutMs = 250;
// Upper bound on nodes looked at in one focus search, since each of them can cost several round
// trips to the other process.
constexpr int maxVisited = 5000;

// Owns the error of one libatspi call. GLib expects the error pointer to be null on entry, so each
// call gets a holder of its own rather than reusing one that may already be filled.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
    // Sorts the error by its message text. With no error set this is success, so callers that got
    // a null result must check `error` first and choose noValue themselves.
    AxStatus status() const {
        if (!error) return AxStatus::success;
        const QByteArray m(error->message ? error->message : "");
        // The object or its whole application is gone: the element is of no more use, unlike a
        // timeout, after which the same element may still answer.
        if (m.contains("UnknownObject") || m.contains("ServiceUnknown") || m.contains("defunct"))
            return AxStatus::invalidElement;
        if (m.contains("UnknownMethod") || m.contains("not implemented")) return AxStatus::attributeUnsupported;
        if (m.contains("NoReply") || m.contains("Timeout") || m.contains("timeout")) return AxStatus::cannotComplete;
        return AxStatus::failure;
    }
};

// Takes over the reference the caller was given, adding none. A shared_ptr built from a null
// pointer with a deleter still runs that deleter, hence the null check inside it.
template <typename T>
std::shared_ptr<T> adopt(T* object) {
    return std::shared_ptr<T>(object, [](T* o) {
        if (o) g_object_unref(o);
    });
}

// Takes ownership of `s` and frees it, so the caller must not touch it afterwards. Null gives an
// empty string.
QString fromUtf8(gchar* s) {
    const QString text = QString::fromUtf8(s ? s : "");
    g_free(s);
    return text;
}

// Qt's bridge reports text offsets in UTF-16 units where the protocol says code points; every other
// toolkit follows the protocol. Asked once per application (bus name).
bool countsUtf16Units(AtspiAccessible* a) {
    // Keyed by bus name and kept for the life of the process. D-Bus does not hand a unique name
    // out twice, so an entry cannot come to describe another application.
    static std::map<std::string, bool> known;
    // `parent` here is the embedded AtspiObject base of the GObject struct, not the parent in the
    // accessibility tree.
    const char* bus = a->parent.app ? a->parent.app->bus_name : nullptr;
    if (!bus) return false;
    if (const auto it = known.find(bus); it != known.end()) return it->second;
    GErrorHolder ae;
    AtspiAccessible* app = atspi_accessible_get_application(a, ae.out());
    if (!app) return false;
    GErrorHolder e;
    gchar* toolkit = atspi_accessible_get_toolkit_name(app, e.out());
    g_object_unref(app);
    const bool qt = toolkit && g_ascii_strcasecmp(toolkit, "Qt") == 0;
    // Remembered only when the toolkit answered. After a timeout the code-point reading is used
    // for this element, and the next element from that application asks again.
    if (toolkit) known.emplace(bus, qt);
    g_free(toolkit);
    return qt;
}

// One accessible object in another process. It holds a counted reference and caches no text, so
// each reading method makes new calls and can fail with invalidElement once the object is gone.
class AtSpiElement final : public AxElement {
public:
    // Takes a reference of its own; the caller keeps its own and still has to release it.
    explicit AtSpiElement(AtspiAccessible* a) : a_(a), utf16_(countsUtf16Units(a)) { g_object_ref(a_); }
    ~AtSpiElement() override { g_object_unref(a_); }

    AtspiAccessible* raw() const { return a_; }

    std::expected<QString, AxStatus> role() const override {
        GErrorHolder e;
        gchar* name = atspi_accessible_get_role_name(a_, e.out());
        if (e.error || !name) return std::unexpected(e.error ? e.status() : AxStatus::noValue);
        return fromUtf8(name);
    }

    AxRoleKind roleKind() const override {
        GErrorHolder e;
        switch (atspi_accessible_get_role(a_, e.out())) {
        case ATSPI_ROLE_DOCUMENT_WEB: return AxRoleKind::webArea;
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG: return AxRoleKind::window;
        default: return AxRoleKind::other;
        }
    }

    QString name() const override {
        GErrorHolder e;
        return fromUtf8(atspi_accessible_get_name(a_, e.out()));
    }

    bool isSecure() const override {
        GErrorHolder e;
        return atspi_accessible_get_role(a_, e.out()) == ATSPI_ROLE_PASSWORD_TEXT;
    }

    // The attribute name is ignored: the answer is about the text. The element must be editable,
    // not read-only, and offer the EditableText interface. A defunct element is reported as an
    // error before editability counts, so that a vanished field is not taken for a read-only one.
    std::expected<bool, AxStatus> isSettable(const QString&) const override {
        GErrorHolder e;
        AtspiStateSet* set = atspi_accessible_get_state_set(a_);
        if (!set) return std::unexpected(AxStatus::cannotComplete);
        const bool editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE) &&
                              !atspi_state_set_contains(set, ATSPI_STATE_READ_ONLY);
        const bool defunct = atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT);
        g_object_unref(set);
        if (defunct) return std::unexpected(AxStatus::invalidElement);
        if (!editable) return false;
        auto iface = adopt(atspi_accessible_get_editable_text_iface(a_));
        return iface != nullptr;
    }

    // Asks for the length first, then for that many characters. The count goes straight back to
    // the application that gave it, so it needs no conversion whichever unit is in use.
    std::expected<QString, AxStatus> value() const override {
        auto text = adopt(atspi_accessible_get_text_iface(a_));
        if (!text) return std::unexpected(AxStatus::attributeUnsupported);
        GErrorHolder e;
        const gint count = atspi_text_get_character_count(text.get(), e.out());
        if (e.error) return std::unexpected(e.status());
        GErrorHolder e2;
        gchar* s = atspi_text_get_text(text.get(), 0, count, e2.out());
        if (e2.error) {
            g_free(s);
            return std::unexpected(e2.status());
        }
        return fromUtf8(s);
    }

    // Gives the first selection, or the caret as an empty range when nothing is selected. The
    // whole text is read as well, because converting code points to UTF-16 offsets depends on the
    // characters before them.
    std::expected<UnitRange, AxStatus> selectedRange() const override {
        auto text = adopt(atspi_accessible_get_text_iface(a_));
        if (!text) return std::unexpected(AxStatus::attributeUnsupported);
        const auto whole = value();
        if (!whole) return std::unexpected(whole.error());
        GErrorHolder e;
        const gint n = atspi_text_get_n_selections(text.get(), e.out());
        if (e.error) return std::unexpected(e.status());
        if (n > 0) {
            GErrorHolder e2;
            AtspiRange* r = atspi_text_get_selection(text.get(), 0, e2.out());
            if (e2.error || !r) return std::unexpected(e2.error ? e2.status() : AxStatus::noValue);
            // The ends may come in either order, for instance when the selection was made
            // backwards, while the range needs lower before upper.
            const int lo = std::min(r->start_offset, r->end_offset), hi = std::max(r->start_offset, r->end_offset);
            g_free(r);
            return UnitRange{toUnits(*whole, lo),
                             toUnits(*whole, hi)};
        }
        GErrorHolder e3;
        const gint caret = atspi_text_get_caret_offset(text.get(), e3.out());
        if (e3.error) return std::unexpected(e3.status());
        if (caret < 0) return std::unexpected(AxStatus::noValue);
        const qsizetype at = toUnits(*whole, caret);
        return UnitRange{at, at};
    }

    // Cut out of value() by selectedRange() rather than asked for separately. A bare caret gives
    // noValue, not an empty string.
    std::expected<QString, AxStatus> selectedText() const override {
        const auto whole = value();
        if (!whole) return std::unexpected(whole.error());
        const auto range = selectedRange();
        if (!range) return std::unexpected(range.error());
        if (range->isEmpty()) return std::unexpected(AxStatus::noValue);
        return whole->mid(range->lower, range->length());
    }

    // An empty range places the caret; any other replaces the first selection, or adds one where
    // there is none. Offsets are converted against the text as it stands now, and those outside it
    // are clamped.
    AxStatus setSelectedRange(UnitRange range) override {
        auto text = adopt(atspi_accessible_get_text_iface(a_));
        if (!text) return AxStatus::attributeUnsupported;
        const auto whole = value();
        if (!whole) return whole.error();
        const gint lo = fromUnits(*whole, range.lower);
        const gint hi = fromUnits(*whole, range.upper);
        GErrorHolder e;
        if (lo == hi) {
            GErrorHolder n;
            // An existing selection is dropped before the caret moves: selectedRange() prefers a
            // selection to the caret and would go on reporting the old one if it stayed.
            if (atspi_text_get_n_selections(text.get(), n.out()) > 0) {
                GErrorHolder r;
                atspi_text_remove_selection(text.get(), 0, r.out());
            }
            return atspi_text_set_caret_offset(text.get(), lo, e.out()) && !e.error ? AxStatus::success : e.status();
        }
        GErrorHolder n;
        // Adding while a selection exists could leave two in toolkits that allow several, and the
        // readers here look at index 0.
        const bool ok = atspi_text_get_n_selections(text.get(), n.out()) > 0
                            ? atspi_text_set_selection(text.get(), 0, lo, hi, e.out())
                            : atspi_text_add_selection(text.get(), lo, hi, e.out());
        if (e.error) return e.status();
        return ok ? AxStatus::success : AxStatus::failure;
    }

    // The rectangle is in screen coordinates, as reported by the application.
    std::expected<QRectF, AxStatus> boundsForRange(UnitRange range) const override {
        auto text = adopt(atspi_accessible_get_text_iface(a_));
        if (!text) return std::unexpected(AxStatus::attributeUnsupported);
        const auto whole = value();
        if (!whole) return std::unexpected(whole.error());
        GErrorHolder e;
        AtspiRect* r = atspi_text_get_range_extents(text.get(), fromUnits(*whole, range.lower),
                                                    fromUnits(*whole, range.upper),
                                                    ATSPI_COORD_TYPE_SCREEN, e.out());
        if (e.error || !r) return std::unexpected(e.error ? e.status() : AxStatus::noValue);
        const QRectF rect(r->x, r->y, r->width, r->height);
        g_free(r);
        return rect;
    }

    std::expected<QRectF, AxStatus> frame() const override {
        auto component = adopt(atspi_accessible_get_component_iface(a_));
        if (!component) return std::unexpected(AxStatus::attributeUnsupported);
        GErrorHolder e;
        AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, e.out());
        if (e.error || !r) return std::unexpected(e.error ? e.status() : AxStatus::noValue);
        const QRectF rect(r->x, r->y, r->width, r->height);
        g_free(r);
        return rect;
    }

    // Climbs from the element itself, so a window returns itself. `current` owns exactly one
    // reference at each step: it is released once the parent is fetched, or after the new element
    // has taken its own. The limit of 64 steps ends the climb if an application reports a parent
    // chain that loops.
    std::shared_ptr<AxElement> window() const override {
        AtspiAccessible* current = a_;
        g_object_ref(current);
        for (int depth = 0; current && depth < 64; ++depth) {
            GErrorHolder e;
            const AtspiRole r = atspi_accessible_get_role(current, e.out());
            if (r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_WINDOW || r == ATSPI_ROLE_DIALOG) {
                auto w = std::make_shared<AtSpiElement>(current);
                g_object_unref(current);
                return w;
            }
            GErrorHolder pe;
            AtspiAccessible* parent = atspi_accessible_get_parent(current, pe.out());
            g_object_unref(current);
            current = parent;
        }
        if (current) g_object_unref(current);
        return nullptr;
    }

    std::expected<std::shared_ptr<AxElement>, AxStatus> parent() const override {
        GErrorHolder e;
        AtspiAccessible* p = atspi_accessible_get_parent(a_, e.out());
        if (e.error || !p) {
            if (p) g_object_unref(p);
            return std::unexpected(e.error ? e.status() : AxStatus::noValue);
        }
        auto element = std::make_shared<AtSpiElement>(p);
        g_object_unref(p);
        return element;
    }

    std::optional<QString> url() const override {
        auto doc = adopt(atspi_accessible_get_document_iface(a_));
        if (!doc) return std::nullopt;
        GErrorHolder e;
        // A writable array, because libatspi takes the key as a non-const gchar*.
        gchar key[] = "DocURL";
        gchar* v = atspi_document_get_document_attribute_value(doc.get(), key, e.out());
        if (e.error || !v) {
            g_free(v);
            return std::nullopt;
        }
        return fromUtf8(v);
    }

    // Two proxies can stand for the same remote object, so differing pointers are not enough to
    // tell elements apart. An object is identified by its application's bus name together with its
    // path, as paths alone repeat between applications.
    bool sameAs(const AxElement& other) const override {
        const auto* o = dynamic_cast<const AtSpiElement*>(&other);
        if (!o) return false;
        if (o->a_ == a_) return true;
        const AtspiObject& x = a_->parent;
        const AtspiObject& y = o->a_->parent;
        return x.app && y.app && g_strcmp0(x.app->bus_name, y.app->bus_name) == 0 && g_strcmp0(x.path, y.path) == 0;
    }

private:
    // Offsets on the bus to UTF-16 offsets of `text`, and back.
    qsizetype toUnits(const QString& text, qsizetype offset) const {
        // For "a😀b", the bus offset after the emoji is 2 when code points are counted and becomes
        // 3 here; an application counting UTF-16 already says 3, which is only clamped.
        return utf16_ ? std::clamp<qsizetype>(offset, 0, text.size()) : AtSpiAccessibility::unitsFromCodePoints(text, offset);
    }
    gint fromUnits(const QString& text, qsizetype units) const {
        return gint(utf16_ ? std::clamp<qsizetype>(units, 0, text.size()) : AtSpiAccessibility::codePointsFromUnits(text, units));
    }

    AtspiAccessible* a_;
    // Settled at construction, so that both directions of conversion agree for the life of the
    // element.
    bool utf16_;
};

// The session's accessibility bus launcher (its unique name on the session bus), empty while there is none.
QString busLauncher() {
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected() || !session.interface()) return {};
    const QDBusReply<QString> owner = session.interface()->serviceOwner(QStringLiteral("org.a11y.Bus"));
    return owner.isValid() ? owner.value() : QString();
}

// Connects the AT-SPI client to the accessibility bus; true when it is reached.
bool connectBus() {
    // atspi_init gives 0 for a fresh start and 1 when it was already initialised; both will do.
    // The desktop count then shows whether there is something to talk to.
    const int init = atspi_init();
    return (init == 0 || init == 1) && atspi_get_desktop_count() > 0;
}

// Depth-first search for the focused element, skipping what is not showing.
AtspiAccessible* findFocused(AtspiAccessible* node, int& visited, int depth) {
    if (++visited > maxVisited || depth > 64) return nullptr;
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    if (set) {
        const bool focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
        // Depth 0 is the application and depth 1 its windows. They are searched even when they do
        // not report SHOWING; below that, a hidden node ends its branch, which spares hidden pages
        // and closed menus.
        const bool showing = depth <= 1 || atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
        g_object_unref(set);
        // Tested before `showing`, so a focused node is accepted even if it does not claim to be
        // showing.
        if (focused) {
            g_object_ref(node);
            return node;
        }
        if (!showing) return nullptr;
    }
    GErrorHolder e;
    const gint n = atspi_accessible_get_child_count(node, e.out());
    for (gint i = 0; i < n && visited <= maxVisited; ++i) {
        GErrorHolder ce;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, ce.out());
        if (!child) continue;
        AtspiAccessible* found = findFocused(child, visited, depth + 1);
        g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

}  // namespace

// One watch. libatspi is given its raw address as callback data, so it lives behind a unique_ptr
// and does not move. Destroying it deregisters the callback before `fn` and `element` go away.
struct AtSpiAccessibility::Listener {
    AtspiEventListener* listener = nullptr;
    std::shared_ptr<AxElement> element;
    std::function<void()> fn;
    ~Listener() {
        if (listener) {
            atspi_event_listener_deregister(listener, "object:text-changed", nullptr);
            g_object_unref(listener);
        }
    }
};

AtSpiAccessibility::AtSpiAccessibility(QObject* parent) : Accessibility(parent) {
    // The first value bounds each call; the second, 1000 ms, is the time a newly started
    // application is given before that limit is enforced.
    atspi_set_timeout(timeoutMs, timeoutMs * 4);
    // Read before connecting: a launcher that appears in between has another name, so isTrusted()
    // will still try it.
    triedLauncher_ = busLauncher();
    ready_ = connectBus();
}

// Once the bus has been reached the answer stays true and costs no further bus call.
bool AtSpiAccessibility::isTrusted() const {
    if (ready_) return true;
    // Each launcher gets one attempt: a failed one is not repeated on every call, a new one is tried.
    const QString launcher = busLauncher();
    if (launcher.isEmpty() || launcher == triedLauncher_) return false;
    triedLauncher_ = launcher;
    // The client remembers a failed start and never looks for the bus again by itself: start it afresh.
    // Nothing of it is in use yet, since nothing is read before the bus is reached.
    atspi_exit();
    ready_ = connectBus();
    return ready_;
}

AtSpiAccessibility::~AtSpiAccessibility() { watches_.clear(); }

// A surrogate pair advances by two units and anything else by one, lone surrogates included. A
// negative count gives 0, and one past the end stops at the text's size.
qsizetype AtSpiAccessibility::unitsFromCodePoints(const QString& text, qsizetype codePoints) {
    qsizetype units = 0;
    for (qsizetype cp = 0; cp < codePoints && units < text.size(); ++cp)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return units;
}

// An offset inside a surrogate pair counts the whole character: in "a😀b", unit 2 lies within the
// emoji and gives 2 code points, which convert back to unit 3.
qsizetype AtSpiAccessibility::codePointsFromUnits(const QString& text, qsizetype units) {
    qsizetype cp = 0;
    for (qsizetype u = 0; u < std::min(units, text.size()); ++cp)
        u += (text.at(u).isHighSurrogate() && u + 1 < text.size() && text.at(u + 1).isLowSurrogate()) ? 2 : 1;
    return cp;
}

// Looks among the applications on the desktop for the process id, then searches that application's
// tree. The first match settles the answer: without a focused element in it the result is noValue,
// the same as for a process that is not on the bus. cannotComplete means the bus itself was not
// available.
std::expected<AxElementRef, AxStatus> AtSpiAccessibility::focusedElement(qint64 pid) {
    if (!isTrusted()) return std::unexpected(AxStatus::cannotComplete);
    auto desktop = adopt(atspi_get_desktop(0));
    if (!desktop) return std::unexpected(AxStatus::cannotComplete);
    GErrorHolder e;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), e.out());
    for (gint i = 0; i < apps; ++i) {
        GErrorHolder ae;
        auto app = adopt(atspi_accessible_get_child_at_index(desktop.get(), i, ae.out()));
        if (!app) continue;
        GErrorHolder pe;
        // An application that fails to give its process id is passed over, not treated as an error
        // of the whole lookup.
        if (qint64(atspi_accessible_get_process_id(app.get(), pe.out())) != pid || pe.error) continue;
        int visited = 0;
        AtspiAccessible* focused = findFocused(app.get(), visited, 0);
        if (!focused) return std::unexpected(AxStatus::noValue);
        auto element = std::make_shared<AtSpiElement>(focused);
        g_object_unref(focused);
        return element;
    }
    // No tree on the bus for that process.
    return std::unexpected(AxStatus::noValue);
}

// Returns the id for cancelWatch, or 0 when nothing is watched; real ids start at 1. On failure
// the Listener is destroyed on the way out, and `fn` is never called.
int AtSpiAccessibility::watchValue(const AxElementRef& element, std::function<void()> fn) {
    const auto* atspi = dynamic_cast<const AtSpiElement*>(element.get());
    if (!atspi) return 0;
    auto l = std::make_unique<Listener>();
    l->element = element;
    l->fn = std::move(fn);
    l->listener = atspi_event_listener_new(
        [](AtspiEvent* event, void* data) {
            auto* self = static_cast<Listener*>(data);
            // The registration covers text changes from all applications, so each event's source
            // is compared with the watched element before `fn` runs.
            const AtSpiElement source(event->source);
            if (self->element->sameAs(source)) self->fn();
            // The callback owns the event it is given; it is freed last because `source` was built
            // from it.
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        l.get(), nullptr);
    GErrorHolder e;
    if (!atspi_event_listener_register(l->listener, "object:text-changed", e.out()) || e.error) return 0;
    const int id = nextWatch_++;
    // Moving the unique_ptr leaves the Listener at the same address, so the pointer given to
    // libatspi above stays valid.
    watches_.emplace(id, std::move(l));
    return id;
}

// Erasing the entry destroys the Listener, which deregisters it. An unknown id, 0 included, does
// nothing.
void AtSpiAccessibility::cancelWatch(int id) { watches_.erase(id); }

}  // namespace orvelle::input
