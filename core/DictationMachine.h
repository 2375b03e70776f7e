/*
 * Defines the states, events and effects of a dictation as variants of small value types, together
 * with the function that links them. Events go in, the state is changed in place, and effects come
 * out as plain data for a driver to act on. Each type has equality, so whole states and effect
 * lists can be compared directly. Data sits inside the state it belongs to, and is lost when that
 * state is replaced unless the transition copies it on.
 */
#pragma once

#include "core/DictationCapabilities.h"
#include "core/TranscriptionTypes.h"

#include <variant>
#include <vector>

namespace orvelle {

namespace DictationFailure {
struct Transport {
    TransportError error;
    friend bool operator==(const Transport&, const Transport&) = default;
};
// Covers more than an expired capture session: a capability change that forbids dictation while
// listening, such as going offline, also ends here. The precise reason is given only in the
// PresentDegraded effect.
struct CaptureLost {
    friend bool operator==(const CaptureLost&, const CaptureLost&) = default;
};
using Value = std::variant<Transport, CaptureLost>;
}  // namespace DictationFailure

namespace DictationStates {
// As the first alternative of DictationState, this is what a default-constructed state holds, so a
// new dictation must be set to Idle explicitly.
struct Listening {
    std::optional<PartialTranscript> partial;  // the newest accepted partial
    friend bool operator==(const Listening&, const Listening&) = default;
};
// Holds the full transcript, including the fields that PublishResult does not pass on.
struct Done {
    FinalTranscript final;
    friend bool operator==(const Done&, const Done&) = default;
};
// Terminal like Done: no event leads out, so another attempt needs a fresh Idle state.
struct Failed {
    DictationFailure::Value failure;
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
// Waits for the final transcript after capture has stopped. It has no fields, so the last partial
// is gone once this state is entered.
struct Thinking {
    friend bool operator==(const Thinking&, const Thinking&) = default;
};
}  // namespace DictationStates
using DictationState = std::variant<DictationStates::Listening, DictationStates::Done, DictationStates::Failed,
                                    DictationStates::Idle, DictationStates::Thinking>;

namespace DictationEvents {
struct PartialReceived {
    PartialTranscript partial;
    friend bool operator==(const PartialReceived&, const PartialReceived&) = default;
};
// Acted on only in Thinking; a final that arrives while still listening is dropped.
struct FinalReceived {
    FinalTranscript final;
    friend bool operator==(const FinalReceived&, const FinalReceived&) = default;
};
struct TransportFailed {
    TransportError error;
    friend bool operator==(const TransportFailed&, const TransportFailed&) = default;
};
// Matters only while listening, where the carried context decides whether the dictation may go on.
struct CapabilityChanged {
    CapabilityContext context;
    friend bool operator==(const CapabilityChanged&, const CapabilityChanged&) = default;
};
struct UserStartedDictation {
    friend bool operator==(const UserStartedDictation&, const UserStartedDictation&) = default;
};
// No state reacts to this event; the machine accepts it and changes nothing.
struct CaptureBecameAvailable {
    friend bool operator==(const CaptureBecameAvailable&, const CaptureBecameAvailable&) = default;
};
struct CaptureSessionExpired {
    friend bool operator==(const CaptureSessionExpired&, const CaptureSessionExpired&) = default;
};
struct UserStoppedSpeaking {
    friend bool operator==(const UserStoppedSpeaking&, const UserStoppedSpeaking&) = default;
};
}  // namespace DictationEvents
using DictationEvent =
    std::variant<DictationEvents::PartialReceived, DictationEvents::FinalReceived, DictationEvents::TransportFailed,
                 DictationEvents::CapabilityChanged, DictationEvents::UserStartedDictation,
                 DictationEvents::CaptureBecameAvailable, DictationEvents::CaptureSessionExpired,
                 DictationEvents::UserStoppedSpeaking>;

namespace DictationEffects {
// Returned together with StartCapture and after it, so a driver working in order starts capture
// before it opens the stream.
struct OpenStream {
    TranscriptionConfig config;
    friend bool operator==(const OpenStream&, const OpenStream&) = default;
};
using PublishResult = SharedEffects::PublishResult;
using PresentDegraded = SharedEffects::PresentDegraded;
struct StartCapture {
    friend bool operator==(const StartCapture&, const StartCapture&) = default;
};
// Returned on every way out of Listening, whether the user stopped or something failed.
struct StopCapture {
    friend bool operator==(const StopCapture&, const StopCapture&) = default;
};
}  // namespace DictationEffects
using DictationEffect = std::variant<DictationEffects::OpenStream, DictationEffects::PublishResult,
                                     DictationEffects::PresentDegraded, DictationEffects::StartCapture,
                                     DictationEffects::StopCapture>;

// The pure decision core of one dictation: applies one event to the state (in place) and gives the
// effects for the driver to perform, in order. Events that do not fit the state are dropped.
namespace DictationMachine {
// The context counts only for a start from Idle. An empty result does not mean that the state
// stayed the same: an accepted partial or a transport failure in Thinking changes it without
// effects.
std::vector<DictationEffect> transition(DictationState& state, const DictationEvent& event,
                                        const CapabilityContext& context);
}  // namespace DictationMachine

}  // namespace orvelle
