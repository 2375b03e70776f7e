#pragma once

#include "input/text/FocusedElementProbe.h"
#include "notch/NotchInputMonitor.h"

namespace orvelle::notch {

// The strip's selection check through the field probe's accessibility reading.
class FieldSelectionProbe final : public NotchSelectionProbe {
public:
    explicit FieldSelectionProbe(input::FocusedElementProbe& probe) : probe_(probe) {}
    void checkEditableSelection(std::function<void(bool)> answer) override {
        probe_.checkEditableSelection(std::move(answer));
    }

private:
    input::FocusedElementProbe& probe_;
};

}  // namespace orvelle::notch
