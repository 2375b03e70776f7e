#include "ui/WholeButton.h"

#include "ui/ButtonAccessible.h"
#include "ui/EnterKey.h"
#include "ui/FocusRing.h"

#include <QKeyEvent>

#include <mutex>

namespace orvelle::ui {

namespace {

// One push button: its name says what its parts show, so they are not listed beneath it.
class WholeButtonAccessible final : public ButtonAccessible {
public:
    explicit WholeButtonAccessible(WholeButton* button) : ButtonAccessible(button) {}
    // A checkable one (the sidebar's rows: the page on screen) tells which is checked.
    QAccessible::State state() const override {
        QAccessible::State s = ButtonAccessible::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// The parts are not reached on their own either: a control shown inside (a switch that mirrors a state, a
// "Change" label) would be a Tab stop that the bus does not show and that does nothing the button does not.
void keepOutOfTabChain(QWidget* part) {
    part->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : part->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
}

QAccessibleInterface* wholeButtonAccessible(const QString&, QObject* object) {
    if (auto* button = qobject_cast<WholeButton*>(object)) return new WholeButtonAccessible(button);
    return nullptr;
}

}  // namespace

WholeButton::WholeButton(QWidget* parent) : QAbstractButton(parent) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(wholeButtonAccessible); });
    // The keyboard reaches it by Tab only: a click leaves the focus where it was, and no ring with it.
    setFocusPolicy(Qt::TabFocus);
    // Laid out and coloured as the rows and cards it makes up, not as a push button of fixed height: the
    // widgets inside take the window's roles, as they would in any other container.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    new FocusRing(this, [this](const QRectF& rect) { return outline(rect); });
}

QPainterPath WholeButton::outline(const QRectF& rect) const {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

bool WholeButton::event(QEvent* event) {
    // Parts are polished when first shown, whether added before or after the button was.
    if (event->type() == QEvent::ChildPolished)
        if (auto* part = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()); part && !qobject_cast<FocusRing*>(part))
            keepOutOfTabChain(part);
    return QAbstractButton::event(event);
}

void WholeButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnEnter(*this, event)) QAbstractButton::keyPressEvent(event);
}

}  // namespace orvelle::ui
