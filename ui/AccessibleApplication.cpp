/*
 * Gives the application object an accessible interface whose children are the accessible roots of
 * the top-level windows. install() registers make() with Qt once; make() answers with a Root for
 * the application instance and with null for any other object, which leaves that object to Qt's
 * other factories. Root stores no list: childCount(), indexOfChild() and child() each call
 * windows() afresh, so an index holds only until a window comes or goes.
 */
#include "ui/AccessibleApplication.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

#include <mutex>

namespace orvelle::ui::AccessibleApplication {

namespace {

class Root final : public QAccessibleObject {
public:
    explicit Root(QObject* application) : QAccessibleObject(application) {}

    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    int childCount() const override { return int(windows().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Matched by object, as windows() collects them; anything deeper in the tree than a
        // window's root gives -1.
        return child ? int(windows().indexOf(child->object())) : -1;
    }
    QAccessibleInterface* child(int index) const override {
        const QObjectList all = windows();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // The answer is the focused window's root, not the widget inside it that holds the focus.
        if (QWindow* window = QGuiApplication::focusWindow()) return window->accessibleRoot();
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return QGuiApplication::applicationName();
        case QAccessible::Description: return QGuiApplication::applicationVersion();
        default: return {};
        }
    }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }

private:
    // Every top-level window with an accessible root, pop-ups included.
    static QObjectList windows() {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop) continue;
            // A window without a root, or whose root has no object, is dropped here because
            // child() needs an object to query.
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object()) list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface* make(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance()) return new Root(object);
    return nullptr;
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(make); });
}

}  // namespace orvelle::ui::AccessibleApplication
