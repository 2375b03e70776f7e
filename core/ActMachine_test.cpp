/*
 * Runs transition() through a table of single steps, then through whole flows. Each row gives a
 * state, an event and the capabilities, and both the state left behind and the list of effects are
 * compared, so an ignored event has to leave the state as it was and return nothing. Tokens are
 * random, so the table reuses one fixed token and the second test reads each new token out of the
 * Preview it was made for.
 */
#include "core/ActMachine.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace ActStates;
using namespace ActEvents;
using namespace ActEffects;
using Effects = std::vector<ActEffect>;

namespace {
const CapabilityContext ok = CapabilityContext::unrestricted();
// The order is microphone, network, full access, secure field; the last one refuses when true, the
// others when false.
CapabilityContext with(bool mic, bool net, bool full, bool secure) { return {mic, net, full, secure}; }
// Shared by the preview and the rows that confirm it; rows that need a stale token make a new
// QUuid.
const ApplyToken token{QUuid::createUuid()};
const Preview preview{"orig", "better", token};
// Built with the tag "und" while transition() uses LanguageTag::undetermined(), so comparing with
// it also checks that the two are equal.
const InsertableResult applied("better", LanguageTag("und"), SourceFlow::selectToAct);
}  // namespace

TEST(ActMachine, TransitionTable) {
    const UserRequestedEdit request{CommandID::fixGrammar(), "orig"};
    // The rows with several obstacles at once fix the order of refusals: microphone before
    // offline, offline before secure field. The confirming row with every flag false shows that an
    // arrived proposal can be applied without microphone, network or full access.
    struct Case {
        const char* name;
        ActState before;
        ActEvent event;
        CapabilityContext context;
        ActState after;
        Effects effects;
    } cases[] = {
        {"request", Idle{}, request, ok, Thinking{"orig"}, {RequestProposal{CommandID::fixGrammar(), "orig"}}},
        {"no mic or network: mic only", Idle{}, request, with(false, false, true, false), Idle{},
         {PresentDegraded{DegradedReason::noMicrophone}}},
        {"offline and secure: offline only", Idle{}, request, with(true, false, true, true), Idle{},
         {PresentDegraded{DegradedReason::offline}}},
        {"no full access", Idle{}, request, with(true, true, false, false), Idle{},
         {PresentDegraded{DegradedReason::noFullAccess}}},
        {"secure field", Idle{}, request, with(true, true, true, true), Idle{}, {PresentDegraded{DegradedReason::secureField}}},
        {"discard while thinking", Thinking{"orig"}, UserDiscarded{}, ok, Idle{}, {}},
        {"request while thinking ignored", Thinking{"orig"}, request, ok, Thinking{"orig"}, {}},
        {"confirm with the shown token", preview, UserConfirmedApply{token}, with(false, false, false, false),
         Applied{applied}, {PublishResult{applied}}},
        {"confirm in a secure field", preview, UserConfirmedApply{token}, with(true, true, true, true), preview,
         {PresentDegraded{DegradedReason::secureField}}},
        {"stale token in a secure field still says secure", preview, UserConfirmedApply{ApplyToken{QUuid::createUuid()}},
         with(true, true, true, true), preview, {PresentDegraded{DegradedReason::secureField}}},
        {"stale token", preview, UserConfirmedApply{ApplyToken{QUuid::createUuid()}}, ok, preview, {}},
        {"second proposal does not replace the preview", preview, ProposalReceived{"other"}, ok, preview, {}},
        {"discard the preview", preview, UserDiscarded{}, ok, Idle{}, {}},
        {"proposal in idle ignored", Idle{}, ProposalReceived{"x"}, ok, Idle{}, {}},
        {"confirm in idle ignored", Idle{}, UserConfirmedApply{token}, ok, Idle{}, {}},
        {"discard in idle", Idle{}, UserDiscarded{}, ok, Idle{}, {}},
        {"applied is terminal", Applied{applied}, UserDiscarded{}, ok, Applied{applied}, {}},
        {"no new request once applied", Applied{applied}, request, ok, Applied{applied}, {}},
    };
    for (const auto& c : cases) {
        // transition() changes its argument in place and the row is const, so each case works on a
        // copy.
        ActState state = c.before;
        const Effects effects = ActMachine::transition(state, c.event, c.context);
        EXPECT_EQ(state, c.after) << c.name;
        EXPECT_EQ(effects, c.effects) << c.name;
    }
}

TEST(ActMachine, EachPreviewGetsItsOwnToken) {
    // Takes a machine from Idle to Preview; std::get throws if the two events didn't lead there.
    auto previewOf = [](ActState& s) {
        ActMachine::transition(s, UserRequestedEdit{CommandID::makeFormal(), "hi"}, ok);
        ActMachine::transition(s, ProposalReceived{"Hello"}, ok);
        return std::get<Preview>(s).token;
    };
    ActState first = Idle{}, second = Idle{};
    const ApplyToken a = previewOf(first), b = previewOf(second);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.previewID.isNull());
    // A token from another machine's preview counts as stale: no effect comes back and the preview
    // stays.
    EXPECT_TRUE(ActMachine::transition(second, UserConfirmedApply{a}, ok).empty());
    EXPECT_TRUE(std::holds_alternative<Preview>(second));
    // A refused confirmation leaves the preview; a later one applies it.
    EXPECT_EQ(ActMachine::transition(second, UserConfirmedApply{b}, with(true, true, true, true)),
              Effects{PresentDegraded{DegradedReason::secureField}});
    // The same token still works, because the refusal above didn't use it up.
    const Effects done = ActMachine::transition(second, UserConfirmedApply{b}, ok);
    ASSERT_TRUE(std::holds_alternative<Applied>(second));
    EXPECT_EQ(done, Effects{PublishResult{std::get<Applied>(second).result}});
    EXPECT_EQ(std::get<Applied>(second).result.language.rawValue, "und");
}
