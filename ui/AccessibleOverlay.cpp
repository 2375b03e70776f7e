/*
 * Keeps one child widget of the host for each accessible element, both lists sharing the same
 * index. set() deletes and rebuilds the widgets when the elements differ in what operator==
 * compares, and otherwise just stores the new list. A click finds its action through that index,
 * and setKeyboardOn() uses it to mark one button and send a focus event. Once the host is
 * destroyed host_ is null, and set() and updateLater() do nothing.
 */
#include "ui/AccessibleOverlay.h"

#include "ui/AccessibleRole.h"
#include "ui/ButtonAccessible.h"

#include <QAccessible>

#include <mutex>
#include <utility>

namespace orvelle::ui {

namespace {

void prepare(QWidget& w) {
    w.setAttribute(Qt::WA_TransparentForMouseEvents);
    w.setFocusPolicy(Qt::NoFocus);
}

// A stand-in button reads as focused while the host's keyboard is on its part, so that a screen reader
// told of the focus finds it so.
class ButtonStandInAccessible : public ButtonAccessible {
public:
    explicit ButtonStandInAccessible(AccessibleButtonStandIn* button) : ButtonAccessible(button) {}
    QAccessible::State state() const override {
        QAccessible::State s = ButtonAccessible::state();
        // Both flags are set by hand because the widget itself has Qt::NoFocus.
        if (static_cast<const AccessibleButtonStandIn*>(widget())->keyboardOn()) s.focusable = s.focused = true;
        return s;
    }
};

QAccessibleInterface* buttonStandIn(const QString&, QObject* object) {
    if (auto* button = qobject_cast<AccessibleButtonStandIn*>(object)) return new ButtonStandInAccessible(button);
    return nullptr;
}

}  // namespace

AccessibleTextStandIn::AccessibleTextStandIn(QWidget* parent) : QWidget(parent) {
    AccessibleRole::assign(staticMetaObject, QAccessible::StaticText);
    prepare(*this);
}

AccessibleHeadingStandIn::AccessibleHeadingStandIn(QWidget* parent) : QWidget(parent) {
    AccessibleRole::assign(staticMetaObject, QAccessible::Heading);
    prepare(*this);
}

AccessibleButtonStandIn::AccessibleButtonStandIn(QWidget* parent) : QAbstractButton(parent) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(buttonStandIn); });
    prepare(*this);
}

AccessibleOverlay::~AccessibleOverlay() {
    for (auto& w : standIns_) delete w.data();
}

void AccessibleOverlay::updateLater(std::function<void()> update) {
    // While an update waits, further calls are dropped with their functions: the first one given
    // is the one that runs.
    if (!host_ || updatePending_) return;
    updatePending_ = true;
    QMetaObject::invokeMethod(host_, [this, update = std::move(update)] {
        // Cleared before the call, so that update() can itself queue another.
        updatePending_ = false;
        update();
    }, Qt::QueuedConnection);
}

void AccessibleOverlay::set(std::vector<AccessibleElement> elements) {
    if (!host_) return;
    const bool same = elements == elements_;
    elements_ = std::move(elements);
    // Actions may capture fresh state even when nothing a screen reader sees has changed.
    if (same && standIns_.size() == elements_.size()) return;
    for (auto& w : standIns_) delete w.data();
    standIns_.clear();
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const AccessibleElement& e = elements_[i];
        QWidget* w = nullptr;
        switch (e.kind) {
        case AccessibleElement::Kind::text: w = new AccessibleTextStandIn(host_); break;
        case AccessibleElement::Kind::heading: w = new AccessibleHeadingStandIn(host_); break;
        case AccessibleElement::Kind::button: {
            auto* button = new AccessibleButtonStandIn(host_);
            button->setText(e.name);
            // The action is read when pressed, so a later `set` with the same look updates it.
            QObject::connect(button, &QAbstractButton::clicked, button, [this, i] {
                if (i < elements_.size() && elements_[i].press) elements_[i].press();
            });
            w = button;
            break;
        }
        }
        w->setAccessibleName(e.name);
        w->setAccessibleDescription(e.value);
        w->setEnabled(e.enabled);
        w->setGeometry(e.rect.toAlignedRect());
        w->show();
        standIns_.emplace_back(w);
    }
    // Made anew under the keyboard: the new stand-in is the one a screen reader must be told of.
    const auto keyboardOn = std::exchange(keyboardOn_, std::nullopt);
    // With the old index forgotten first, this counts as a change; otherwise the same index would
    // return early and leave the new button unmarked.
    setKeyboardOn(keyboardOn);
}

void AccessibleOverlay::setKeyboardOn(std::optional<std::size_t> element) {
    if (element && (*element >= standIns_.size() || !qobject_cast<AccessibleButtonStandIn*>(standIns_[*element].data())))
        element.reset();
    if (element == keyboardOn_) return;
    if (keyboardOn_ && *keyboardOn_ < standIns_.size())
        if (auto* old = qobject_cast<AccessibleButtonStandIn*>(standIns_[*keyboardOn_].data())) old->setKeyboardOn(false);
    keyboardOn_ = element;
    // Losing the keyboard only clears the old button's mark; an event is sent only when a button
    // gains it.
    if (!element) return;
    auto* button = static_cast<AccessibleButtonStandIn*>(standIns_[*element].data());
    button->setKeyboardOn(true);
    QAccessibleEvent focus(button, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

}  // namespace orvelle::ui
