/*
 * Defines the values that select-to-act is decided with: one variant for the state, one for the
 * incoming event and one for the outgoing effects. The caller owns the ActState, passes it to
 * transition() with each event and carries out what comes back; the answer to a RequestProposal
 * returns as a ProposalReceived event. The structs here compare by value, so whole states and
 * effect lists can be matched directly.
 */
#pragma once

#include "core/DictationCapabilities.h"
#include "core/DictationCommand.h"

#include <QUuid>

#include <variant>
#include <vector>

namespace orvelle {

// Names one preview; only the very token shown applies it.
struct ApplyToken {
    QUuid previewID;
    friend bool operator==(const ApplyToken&, const ApplyToken&) = default;
};

namespace ActStates {
// The first alternative of ActState, so a default-constructed ActState is Thinking with an empty
// text; a new flow has to be set to Idle explicitly.
struct Thinking {
    QString original;
    friend bool operator==(const Thinking&, const Thinking&) = default;
};
struct Preview {
    QString original;
    QString proposed;
    // Made when the proposal arrives; UserConfirmedApply has to carry an equal one.
    ApplyToken token;
    friend bool operator==(const Preview&, const Preview&) = default;
};
// No event leads out of this state; a further edit needs a fresh ActState.
struct Applied {
    InsertableResult result;
    friend bool operator==(const Applied&, const Applied&) = default;
};
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
}  // namespace ActStates
using ActState = std::variant<ActStates::Thinking, ActStates::Preview, ActStates::Applied, ActStates::Idle>;

namespace ActEvents {
struct UserRequestedEdit {
    CommandID command;
    QString source;
    friend bool operator==(const UserRequestedEdit&, const UserRequestedEdit&) = default;
};
// Taken in Thinking alone; one that arrives during a preview is ignored, so the shown text can't
// change under its token.
struct ProposalReceived {
    QString proposed;
    friend bool operator==(const ProposalReceived&, const ProposalReceived&) = default;
};
struct UserConfirmedApply {
    ApplyToken token;
    friend bool operator==(const UserConfirmedApply&, const UserConfirmedApply&) = default;
};
// Returns Thinking or Preview to Idle without an effect; a proposal that arrives afterwards finds
// Idle and is dropped.
struct UserDiscarded {
    friend bool operator==(const UserDiscarded&, const UserDiscarded&) = default;
};
}  // namespace ActEvents
using ActEvent = std::variant<ActEvents::UserRequestedEdit, ActEvents::ProposalReceived, ActEvents::UserConfirmedApply,
                              ActEvents::UserDiscarded>;

namespace ActEffects {
struct RequestProposal {
    CommandID command;
    QString source;
    friend bool operator==(const RequestProposal&, const RequestProposal&) = default;
};
using PublishResult = SharedEffects::PublishResult;
using PresentDegraded = SharedEffects::PresentDegraded;
}  // namespace ActEffects
using ActEffect = std::variant<ActEffects::RequestProposal, ActEffects::PublishResult, ActEffects::PresentDegraded>;

// The pure decision core of select-to-act: request a proposal, preview it under a fresh token, apply it
// only when that very preview is confirmed.
namespace ActMachine {
// An empty result means either an ignored event or a silent move, such as a proposal becoming a
// preview, so compare the state to tell them apart.
std::vector<ActEffect> transition(ActState& state, const ActEvent& event, const CapabilityContext& context);
}  // namespace ActMachine

}  // namespace orvelle
