/*
 * Decides how one dictation moves from Idle through Listening and Thinking to Done or Failed. Each
 * call looks at the current state first and the event second, replaces the state where the pair
 * matters, and returns the effects to carry out. Nothing is performed or remembered here, so the
 * caller must keep the state between calls.
 */
#include "core/DictationMachine.h"

namespace orvelle {

namespace DictationMachine {

using namespace DictationStates;
using namespace DictationEvents;
using namespace DictationEffects;

std::vector<DictationEffect> transition(DictationState& state, const DictationEvent& event,
                                        const CapabilityContext& context) {
    if (std::holds_alternative<Idle>(state)) {
        if (!std::holds_alternative<UserStartedDictation>(event)) return {};
        // A refusal leaves the state Idle, so the user can start again once the cause is gone.
        // This is the only place the context parameter is read.
        if (auto reason = refusalFor(context)) return {PresentDegraded{*reason}};
        state = Listening{};
        return {StartCapture{}, OpenStream{TranscriptionConfig::defaultConfig()}};
    }

    // This pointer reaches into state, so it must not be used after state is assigned a new
    // alternative.
    if (auto* listening = std::get_if<Listening>(&state)) {
        if (auto* e = std::get_if<PartialReceived>(&event)) {
            // With sequence 2 held, 2 and 1 are dropped and 3 replaces it; the first partial is
            // taken whatever its number.
            if (listening->partial && listening->partial->sequence >= e->partial.sequence) return {};
            listening->partial = e->partial;
            return {};
        }
        if (std::holds_alternative<UserStoppedSpeaking>(event)) {
            state = Thinking{};
            return {StopCapture{}};
        }
        if (auto* e = std::get_if<TransportFailed>(&event)) {
            state = Failed{DictationFailure::Transport{e->error}};
            return {StopCapture{}};
        }
        if (std::holds_alternative<CaptureSessionExpired>(event)) {
            state = Failed{DictationFailure::CaptureLost{}};
            return {StopCapture{}, PresentDegraded{DegradedReason::captureHostUnavailable}};
        }
        if (auto* e = std::get_if<CapabilityChanged>(&event)) {
            // Judges the context carried by the event, not the one passed to the call.
            auto reason = refusalFor(e->context);
            if (!reason) return {};
            // Losing the microphone mid-dictation is the capture host going away, not "no microphone".
            if (*reason == DegradedReason::noMicrophone) reason = DegradedReason::captureHostUnavailable;
            state = Failed{DictationFailure::CaptureLost{}};
            return {StopCapture{}, PresentDegraded{*reason}};
        }
        return {};
    }

    if (std::holds_alternative<Thinking>(state)) {
        if (auto* e = std::get_if<FinalReceived>(&event)) {
            const InsertableResult result(e->final.text, e->final.language, SourceFlow::dictation);
            // Done keeps the entire final transcript, while the published result takes just its
            // text and language.
            state = Done{e->final};
            return {PublishResult{result}};
        }
        if (auto* e = std::get_if<TransportFailed>(&event)) {
            state = Failed{DictationFailure::Transport{e->error}};
            // No StopCapture here, because capture was already stopped on the way into Thinking.
            return {};
        }
        return {};
    }

    return {};  // done and failed are terminal
}

}  // namespace DictationMachine

}  // namespace orvelle
