/*
 * Turns a snapshot of the dictation and an optional baseline into what an exercise displays: the
 * texts that are new, the steps done, and the look of an art ring. The functions keep no state, so
 * painting code can call them as often as it likes.
 */
#include "onboarding/GuidedExerciseRules.h"

#include <cmath>
#include <numbers>

namespace orvelle::onboarding::GuidedExerciseRules {

QString freshTranscript(const PracticeState& live, const std::optional<Baseline>& baseline) {
    // Newness goes by count: with a baseline of 1, a list of 2 yields its front, so the newest
    // text must come first.
    if (!baseline || live.transcripts.size() <= baseline->transcripts) return {};
    return live.transcripts.front();
}

std::optional<QString> freshRewrite(const PracticeState& live, const std::optional<Baseline>& baseline) {
    if (!baseline || !live.rewritten) return std::nullopt;
    if (baseline->rewrite && *baseline->rewrite == *live.rewritten) return std::nullopt;
    return live.rewritten;
}

int progress(const PracticeState& live, const std::optional<Baseline>& baseline) {
    switch (live.phase) {
    case PracticePhase::listening:
    case PracticePhase::failed: return 1;
    case PracticePhase::transcribing: return 2;
    case PracticePhase::idle: break;
    }
    if (freshRewrite(live, baseline)) return 3;
    // An empty new transcript ticks nothing.
    return freshTranscript(live, baseline).isEmpty() ? 0 : 3;
}

QString shownText(const PracticeState& live, const std::optional<Baseline>& baseline, bool placeholderIsTarget) {
    if (const auto rewrite = freshRewrite(live, baseline)) return *rewrite;
    if (placeholderIsTarget) return {};
    if (!live.preview.isEmpty()) return live.preview;
    return freshTranscript(live, baseline);
}

Ring ring(const Ripple& ripple, double seconds, bool reduceMotion) {
    double c = 0.5;
    if (!reduceMotion) {
        const double x = ripple.phase + seconds / rippleCycleSeconds;
        // Keeps the fraction of the cycle: 9.75 s at phase 0 gives x = 1.5, c = 0.5 and a diameter
        // of 370.
        c = x - std::floor(x);
    }
    return {180 + 380 * c, 0.12 * std::sin(std::numbers::pi * c)};
}

}  // namespace orvelle::onboarding::GuidedExerciseRules
