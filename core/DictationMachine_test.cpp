/*
 * Tests the dictation machine with a table of single steps and one run from start to finish. Each
 * row gives a state, an event and a context, and expects an exact new state and an exact list of
 * effects, so ignored events are checked as strictly as handled ones. The full run then carries
 * one state through successive calls and looks at what is left in Done and what is published.
 */
#include "core/DictationMachine.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace DictationStates;
using namespace DictationEvents;
using namespace DictationEffects;
using Effects = std::vector<DictationEffect>;

namespace {
const CapabilityContext ok = CapabilityContext::unrestricted();
// The four flags fill the context by position: microphone, network, full access, secure field. The
// first three permit dictation when true, while the last one blocks it.
CapabilityContext with(bool mic, bool net, bool full, bool secure) { return {mic, net, full, secure}; }
// Has an original text and a set cleanupFailed flag, neither of which appears in the published
// result, so the tests can tell what Done keeps from what is sent on.
const FinalTranscript final("Hello there", LanguageTag("en"), LanguageTag("de"), QString("Hallo"), true);
const TransportError lost = TransportError::connectionFailed();
}  // namespace

// The four refused starts also fix the order of reasons: microphone, then network, then full
// access, then secure field. For example, with(true, false, true, true) is both offline and in a
// secure field, yet only offline is presented.
TEST(DictationMachine, TransitionTable) {
    struct Case {
        const char* name;
        DictationState before;
        // Capability rows carry their flags inside the event. With the microphone gone while
        // listening, the presented reason is captureHostUnavailable, whereas the same loss at a
        // start from Idle gives noMicrophone.
        DictationEvent event;
        // Mostly unrestricted. The harmless capability change passes a blocking context here and a
        // permitting one in the event, and expects no change, which shows that the event's context
        // is the one that counts.
        CapabilityContext context;
        DictationState after;
        // Compared as a whole vector, so order and number matter: StopCapture has to come before
        // PresentDegraded. An empty list means that nothing may be returned.
        Effects effects;
    } cases[] = {
        {"start", Idle{}, UserStartedDictation{}, ok, Listening{},
         {StartCapture{}, OpenStream{TranscriptionConfig::defaultConfig()}}},
        {"start without mic or network: mic only", Idle{}, UserStartedDictation{}, with(false, false, true, false), Idle{},
         {PresentDegraded{DegradedReason::noMicrophone}}},
        {"start offline in a secure field: offline only", Idle{}, UserStartedDictation{}, with(true, false, true, true),
         Idle{}, {PresentDegraded{DegradedReason::offline}}},
        {"start without full access", Idle{}, UserStartedDictation{}, with(true, true, false, true), Idle{},
         {PresentDegraded{DegradedReason::noFullAccess}}},
        {"start in a secure field", Idle{}, UserStartedDictation{}, with(true, true, true, true), Idle{},
         {PresentDegraded{DegradedReason::secureField}}},
        {"first partial taken whatever its number", Listening{}, PartialReceived{{"a", -5}}, ok,
         Listening{PartialTranscript{"a", -5}}, {}},
        {"newer partial replaces", Listening{PartialTranscript{"a", 1}}, PartialReceived{{"ab", 2}}, ok,
         Listening{PartialTranscript{"ab", 2}}, {}},
        {"same sequence ignored", Listening{PartialTranscript{"a", 2}}, PartialReceived{{"x", 2}}, ok,
         Listening{PartialTranscript{"a", 2}}, {}},
        {"older sequence ignored", Listening{PartialTranscript{"a", 2}}, PartialReceived{{"x", 1}}, ok,
         Listening{PartialTranscript{"a", 2}}, {}},
        {"stop speaking", Listening{PartialTranscript{"a", 2}}, UserStoppedSpeaking{}, ok, Thinking{}, {StopCapture{}}},
        {"final while listening ignored", Listening{}, FinalReceived{final}, ok, Listening{}, {}},
        {"transport failure while listening", Listening{}, TransportFailed{lost}, ok,
         Failed{DictationFailure::Transport{lost}}, {StopCapture{}}},
        {"capture session expired", Listening{}, CaptureSessionExpired{}, ok, Failed{DictationFailure::CaptureLost{}},
         {StopCapture{}, PresentDegraded{DegradedReason::captureHostUnavailable}}},
        {"mic lost while listening", Listening{}, CapabilityChanged{with(false, false, false, true)}, ok,
         Failed{DictationFailure::CaptureLost{}}, {StopCapture{}, PresentDegraded{DegradedReason::captureHostUnavailable}}},
        {"network lost while listening", Listening{}, CapabilityChanged{with(true, false, false, true)}, ok,
         Failed{DictationFailure::CaptureLost{}}, {StopCapture{}, PresentDegraded{DegradedReason::offline}}},
        {"full access withdrawn", Listening{}, CapabilityChanged{with(true, true, false, true)}, ok,
         Failed{DictationFailure::CaptureLost{}}, {StopCapture{}, PresentDegraded{DegradedReason::noFullAccess}}},
        {"secure field focused", Listening{}, CapabilityChanged{with(true, true, true, true)}, ok,
         Failed{DictationFailure::CaptureLost{}}, {StopCapture{}, PresentDegraded{DegradedReason::secureField}}},
        {"harmless capability change", Listening{PartialTranscript{"a", 1}}, CapabilityChanged{ok},
         with(false, false, false, true), Listening{PartialTranscript{"a", 1}}, {}},
        {"final while thinking", Thinking{}, FinalReceived{final}, ok, Done{final},
         {PublishResult{InsertableResult("Hello there", LanguageTag("en"), SourceFlow::dictation)}}},
        {"transport failure while thinking", Thinking{}, TransportFailed{lost}, ok,
         Failed{DictationFailure::Transport{lost}}, {}},
        {"capability change while thinking ignored", Thinking{}, CapabilityChanged{with(false, false, false, true)}, ok,
         Thinking{}, {}},
        {"stop speaking while thinking ignored", Thinking{}, UserStoppedSpeaking{}, ok, Thinking{}, {}},
        {"start while thinking ignored", Thinking{}, UserStartedDictation{}, ok, Thinking{}, {}},
        {"start when done ignored", Done{final}, UserStartedDictation{}, ok, Done{final}, {}},
        {"start when failed ignored", Failed{DictationFailure::CaptureLost{}}, UserStartedDictation{}, ok,
         Failed{DictationFailure::CaptureLost{}}, {}},
        {"transport failure in idle ignored", Idle{}, TransportFailed{lost}, ok, Idle{}, {}},
        {"transport failure when done ignored", Done{final}, TransportFailed{lost}, ok, Done{final}, {}},
        {"partial in idle ignored", Idle{}, PartialReceived{{"a", 1}}, ok, Idle{}, {}},
        {"capture available changes nothing", Listening{PartialTranscript{"a", 1}}, CaptureBecameAvailable{}, ok,
         Listening{PartialTranscript{"a", 1}}, {}},
        {"capture available in idle", Idle{}, CaptureBecameAvailable{}, with(false, false, false, false), Idle{}, {}},
        {"stop speaking in idle ignored", Idle{}, UserStoppedSpeaking{}, ok, Idle{}, {}},
    };
    for (const auto& c : cases) {
        // Works on a copy, because transition() overwrites the state it is given and the rows are
        // const.
        DictationState state = c.before;
        const Effects effects = DictationMachine::transition(state, c.event, c.context);
        // The row's name is added to a failure message, since all rows share these two checks.
        EXPECT_EQ(state, c.after) << c.name;
        EXPECT_EQ(effects, c.effects) << c.name;
    }
}

// Runs Idle, Listening, Thinking and Done in turn on the same variable, so each call depends on
// the state left by the one before.
TEST(DictationMachine, AWholeDictationKeepsTheFullFinalInDone) {
    DictationState s = Idle{};
    DictationMachine::transition(s, UserStartedDictation{}, ok);
    DictationMachine::transition(s, PartialReceived{{"Hel", 1}}, ok);
    // Needed before the final: a FinalReceived in Listening would be ignored and Done never
    // reached.
    DictationMachine::transition(s, UserStoppedSpeaking{}, ok);
    const auto effects = DictationMachine::transition(s, FinalReceived{final}, ok);
    // Has to stop the test on failure, as std::get on another alternative would throw.
    ASSERT_TRUE(std::holds_alternative<Done>(s));
    EXPECT_EQ(std::get<Done>(s).final.original, QString("Hallo"));
    EXPECT_TRUE(std::get<Done>(s).final.cleanupFailed);
    // Guards the effects[0] access below.
    ASSERT_EQ(effects.size(), 1u);
    // The machine builds the result from text, language and flow alone, so no app context is
    // attached.
    EXPECT_FALSE(std::get<PublishResult>(effects[0]).result.appContext.has_value());
}
