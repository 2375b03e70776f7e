#pragma once

#include "onboarding/OnboardingDictation.h"

#include <optional>

namespace orvelle::onboarding {

// How a practice exercise reads the live dictation: only what arrived after the exercise came on screen
// counts, and the steps tick as the dictation advances.
namespace GuidedExerciseRules {

// What existed when the exercise came on screen.
struct Baseline {
    qsizetype transcripts = 0;
    std::optional<QString> rewrite;
};

// The newest transcript when one was added since the baseline; otherwise empty.
QString freshTranscript(const PracticeState& live, const std::optional<Baseline>& baseline);
// The rewrite when it differs from the baseline's (an empty rewrite counts); otherwise none.
std::optional<QString> freshRewrite(const PracticeState& live, const std::optional<Baseline>& baseline);
// Steps done, 0 to 3.
int progress(const PracticeState& live, const std::optional<Baseline>& baseline);
// What the preview pane shows before falling back to its placeholder.
QString shownText(const PracticeState& live, const std::optional<Baseline>& baseline, bool placeholderIsTarget);

// One ring of the give-it-a-try art at a moment.
struct Ring {
    qreal diameter;
    qreal opacity;
    bool operator==(const Ring&) const = default;
};
struct Ripple {
    qreal width;
    double phase;  // in cycles
};
inline constexpr Ripple ripples[3] = {{3.0, 0}, {1.969, 1.0 / 3}, {2.0, 2.0 / 3}};
inline constexpr double rippleCycleSeconds = 6.5;
// `seconds` since 1 January 2001; with reduced motion every ring stands half-way through its cycle.
Ring ring(const Ripple& ripple, double seconds, bool reduceMotion);

}  // namespace GuidedExerciseRules

}  // namespace orvelle::onboarding
