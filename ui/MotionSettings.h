#pragma once

#include <QObject>

namespace orvelle {

// The accessibility setting to reduce motion. Models and views read it here; the application keeps it in
// step with the desktop, tests set it directly.
class MotionSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
public:
    using QObject::QObject;

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);

    static MotionSettings& shared();

signals:
    void reduceMotionChanged(bool on);

private:
    bool reduceMotion_ = false;
};

}  // namespace orvelle
