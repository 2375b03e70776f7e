/*
 * Decides what follows each event: transition() rewrites the state in place and returns the
 * effects for the caller to carry out. A request moves idle to thinking, a proposal moves thinking
 * to preview, and a matching confirmation moves preview to applied. An event that doesn't fit the
 * current state changes nothing and returns no effects.
 */
#include "core/ActMachine.h"


namespace orvelle::ActMachine {

using namespace ActStates;
using namespace ActEvents;
using namespace ActEffects;

std::vector<ActEffect> transition(ActState& state, const ActEvent& event, const CapabilityContext& context) {
    if (std::holds_alternative<Idle>(state)) {
        const auto* e = std::get_if<UserRequestedEdit>(&event);
        if (!e) return {};
        // A refusal leaves the state idle, so the request can be made again.
        if (auto reason = refusalFor(context)) return {PresentDegraded{*reason}};
        RequestProposal request{e->command, e->source};
        state = Thinking{e->source};
        return {std::move(request)};
    }
    if (auto* thinking = std::get_if<Thinking>(&state)) {
        if (auto* e = std::get_if<ProposalReceived>(&event)) {
            state = Preview{thinking->original, e->proposed, ApplyToken{QUuid::createUuid()}};
            return {};
        }
        if (std::holds_alternative<UserDiscarded>(event)) state = Idle{};
        return {};
    }
    if (auto* preview = std::get_if<Preview>(&state)) {
        if (auto* e = std::get_if<UserConfirmedApply>(&event)) {
            // Tested before the token, so a stale confirmation in a secure field is reported too;
            // the preview stays and can be confirmed later. The other capabilities aren't checked
            // here, as the proposal has already arrived.
            if (context.secureField) return {PresentDegraded{DegradedReason::secureField}};
            if (!(e->token == preview->token)) return {};
            // Built before the assignment below, which destroys the Preview that `preview` points
            // into.
            const InsertableResult result(preview->proposed, LanguageTag::undetermined(), SourceFlow::selectToAct);
            state = Applied{result};
            return {PublishResult{result}};
        }
        if (std::holds_alternative<UserDiscarded>(event)) state = Idle{};
        return {};
    }
    return {};  // applied is terminal
}

}  // namespace orvelle::ActMachine
