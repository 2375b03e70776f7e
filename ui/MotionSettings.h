#pragma once

#include <QObject>

class QWidget;

namespace orvelle::ui {

// The accessibility setting to reduce motion. The application keeps its one instance in step with the
// desktop and attaches it to each of its windows; a widget follows the settings of the window it is in,
// as it takes the window's palette, so that no control needs them passed down. Tests attach their own.
class MotionSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
public:
    using QObject::QObject;

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);

    // `window` and every widget below it follow these settings from now on.
    void attach(QWidget& window);
    // Whether `widget` skips its animations: reduce motion is on in the settings attached nearest above it
    // (itself included). False where none are attached.
    static bool reducesMotion(const QWidget* widget);

signals:
    void reduceMotionChanged(bool on);

private:
    bool reduceMotion_ = false;
};

}  // namespace orvelle::ui
