#pragma once

#include "input/text/MacFieldProbe.h"
#include "notch/MacNotchInputMonitor.h"

namespace orvelle {

// The strip's selection check through the field probe's accessibility reading.
class FieldSelectionProbe final : public MacNotchSelectionProbe {
public:
    explicit FieldSelectionProbe(MacFieldProbe& probe) : probe_(probe) {}
    void checkEditableSelection(std::function<void(bool)> answer) override {
        probe_.checkEditableSelection(std::move(answer));
    }

private:
    MacFieldProbe& probe_;
};

}  // namespace orvelle
