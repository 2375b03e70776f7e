/*
 * Plays a list of timed beats as a chain of single timers: each one applies its beat and arms the
 * next, so at most one is pending and cancelling it ends the run.
 */
#include "onboarding/CorrectionsScript.h"

#include <cmath>

namespace orvelle::onboarding {

CorrectionsScript::CorrectionsScript(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

std::vector<CorrectionsScript::Beat> CorrectionsScript::beats(int cards) {
    std::vector<Beat> out;
    for (int c = 0; c < cards; ++c) {
        out.push_back({c == 0 ? 0.5 : 0.35, c, Stage::heard, 0});
        out.push_back({0.55, c, Stage::struck, 0});
        out.push_back({0.5, c, Stage::corrected, 0});
    }
    out.push_back({0.5, -1, Stage::hidden, 1});
    out.push_back({0.32, -1, Stage::hidden, 2});
    out.push_back({0.26, -1, Stage::hidden, 3});
    return out;
}

// Cancels first, so that a beat left from an earlier run can't land on the freshly hidden cards.
void CorrectionsScript::start(bool reduceMotion) {
    next_.cancel();
    stages_.fill(Stage::hidden);
    pillParts_ = 0;
    emit changed();
    reduceMotion_ = reduceMotion;
    script_ = beats(int(stages_.size()));
    play(0);
}

void CorrectionsScript::stop() { next_.cancel(); }

void CorrectionsScript::play(size_t index) {
    if (index >= script_.size()) return;
    // Applies the remaining beats at once by recursion, all within start(); changed() still goes
    // out for each.
    if (reduceMotion_) {
        apply(script_[index]);
        return play(index + 1);
    }
    // The first beat waits 0.5 × 0.72 s, which is 360000 µs.
    const auto wait = std::chrono::microseconds(std::llround(script_[index].delay * pace * 1e6));
    next_ = clock_.after(std::chrono::duration_cast<Duration>(wait), this, [this, index] {
        apply(script_[index]);
        play(index + 1);
    });
}

void CorrectionsScript::apply(const Beat& beat) {
    if (beat.card >= 0) stages_[size_t(beat.card)] = beat.stage;
    else pillParts_ = beat.pillParts;
    emit changed();
}

}  // namespace orvelle::onboarding
