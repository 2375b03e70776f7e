#include "ui/MotionSettings.h"

namespace orvelle {

void MotionSettings::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit reduceMotionChanged(on);
}

MotionSettings& MotionSettings::shared() {
    static MotionSettings* settings = new MotionSettings;  // lives for the whole process
    return *settings;
}

}  // namespace orvelle
