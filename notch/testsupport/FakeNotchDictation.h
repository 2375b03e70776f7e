/*
 * Plays the dictation source from public fields that the getters return as they are. The helpers
 * store the new value before they emit, so a slot that reads the source back sees the new state.
 * Writing a field directly changes it without a signal.
 */
#pragma once

#include "notch/NotchDictationSource.h"

namespace orvelle::testing {

// The dictation controller as the strip sees it, driven by the test.
class FakeNotchDictation final : public notch::NotchDictationSource {
public:
    notch::NotchPhase phase() const override { return phase_; }
    bool isClickStarted() const override { return isClickStarted_; }
    bool isDelivering() const override { return isDelivering_; }
    bool isOptimiseMode() const override { return isOptimise_; }
    bool hasTranscripts() const override { return hasTranscripts_; }
    bool hasRewritten() const override { return hasRewritten_; }
    long long discardCount() const override { return discardCount_; }
    bool canUndoRewrite() const override { return canUndo_; }
    bool hasTextToShow() const override { return hasTextToShow_; }
    double level() const override { return level_; }
    bool isAnswerSlow() const override { return isAnswerSlow_; }
    speech::Microphones* microphones() const override { return microphones_; }
    void setPhaseIdle() override { setPhase(notch::NotchPhase::idle()); }

    void setPhase(const notch::NotchPhase& p) {
        // Setting the current phase again is silent, so phaseChanged always carries two different
        // phases.
        if (p == phase_) return;
        const notch::NotchPhase before = phase_;
        phase_ = p;
        emit phaseChanged(before, p);
    }
    void discard() { emit discardCountChanged(++discardCount_); }
    // Emits even when the value is unchanged. Both arguments must deduce the same T: level_ takes
    // 1.0, while a plain 1 does not compile.
    template <typename T>
    void set(T& field, T value) {
        field = value;
        emit changed();
    }

    notch::NotchPhase phase_;
    bool isClickStarted_ = false, isDelivering_ = false, isOptimise_ = false, hasTranscripts_ = false,
         hasRewritten_ = false, canUndo_ = false, hasTextToShow_ = false, isAnswerSlow_ = false;
    long long discardCount_ = 0;
    double level_ = 0;
    speech::Microphones* microphones_ = nullptr;
};

}  // namespace orvelle::testing
