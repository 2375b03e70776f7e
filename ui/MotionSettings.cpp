/*
 * Stores the reduce-motion switch and lets widgets find it through their parents. attach() leaves
 * a pointer to the settings in a dynamic property of the window, and reducesMotion() climbs from a
 * widget until it meets one.
 */
#include "ui/MotionSettings.h"

#include <QVariant>
#include <QWidget>

namespace orvelle::ui {

namespace {
constexpr const char* attachedProperty = "orvelle.motionSettings";
}

void MotionSettings::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit reduceMotionChanged(on);
}

void MotionSettings::attach(QWidget& window) {
    // Stored as QObject* because reducesMotion() reads the property back as that type.
    window.setProperty(attachedProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Settings that go before the window leave it with none rather than a dangling one.
    QWidget* w = &window;
    // With the window as context object, Qt drops the connection if the window is destroyed first,
    // so w is not used after its end.
    connect(this, &QObject::destroyed, w, [w] { w->setProperty(attachedProperty, QVariant()); });
}

bool MotionSettings::reducesMotion(const QWidget* widget) {
    // parentWidget() also leads from a dialog to the widget that owns it, so a dialog without
    // settings of its own follows its owner's.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant attached = w->property(attachedProperty);
        if (!attached.isValid()) continue;
        if (const auto* settings = qobject_cast<const MotionSettings*>(attached.value<QObject*>()))
            return settings->reduceMotion();
    }
    return false;
}

}  // namespace orvelle::ui
