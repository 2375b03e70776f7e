/*
 * Turns one typed telemetry event into what is sent for it: a wire name, properties, super
 * properties, profile updates, a key for dropping duplicates and a flag for immediate sending.
 * Each method looks at the same payload variant and changes nothing, so they can be called in any
 * order. The name comes from the variant's index, while the other results depend on the payload's
 * type. Small helpers first convert fields to optional telemetry values, so an unknown field stays
 * empty until the property list is assembled.
 */
#include "core/TelemetryEvent.h"

#include <array>
#include <cmath>

namespace orvelle {

using namespace TelemetryEvents;

namespace {

using Pairs = QList<std::pair<QString, std::optional<TelemetryValue>>>;

// Works for any enum that has a toString overload; the text that function returns becomes the wire
// value, so changing it changes the reported data.
template <typename E>
std::optional<TelemetryValue> raw(E value) {
    return TelemetryValue::string(toString(value));
}
// Chosen over the plain form for optional enums because it is the more specialized template. An
// empty value stays empty and is not turned into some default text.
template <typename E>
std::optional<TelemetryValue> raw(const std::optional<E>& value) {
    if (!value) return std::nullopt;
    return TelemetryValue::string(toString(*value));
}
std::optional<TelemetryValue> integer(qint64 n) { return TelemetryValue::integer(n); }
// Keeps an unknown count apart from a real 0: empty gives nullopt, while 0 gives the integer 0.
std::optional<TelemetryValue> integer(const std::optional<qint64>& n) {
    if (!n) return std::nullopt;
    return TelemetryValue::integer(*n);
}
std::optional<TelemetryValue> number(double d) { return TelemetryValue::number(d); }
std::optional<TelemetryValue> boolean(bool b) { return TelemetryValue::boolean(b); }
std::optional<TelemetryValue> optionalText(const std::optional<QString>& s) {
    if (!s) return std::nullopt;
    return TelemetryValue::string(*s);
}
// Also accepts a plain QUuid through the implicit conversion to optional. It shares
// telemetryIdentifier with dedupeKey, so an id reads the same as a property and inside a key.
std::optional<TelemetryValue> identifier(const std::optional<QUuid>& id) {
    if (!id) return std::nullopt;
    return TelemetryValue::string(telemetryIdentifier(*id));
}

// Merges a set of lambdas into one visitor for std::visit. The using line brings their call
// operators into one overload set; without it the calls would be ambiguous.
template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};

// Position matters: name() indexes this table with the variant's index, so the names must stand in
// the order of the payload alternatives. Inserting or moving an alternative requires the same
// change here. The size is taken from the variant, so a surplus name does not compile, but a
// missing one leaves a null pointer at the end.
constexpr std::array<const char*, std::variant_size_v<TelemetryEvent::Payload>> wireNames = {
    "App_opened", "Screen_viewed", "Time_spent", "Signup_started", "Code_resent", "Signup_cancelled",
    "Signup_failed", "Signup_completed", "Permission_viewed", "Permission_granted", "Permission_denied",
    "Step_skipped", "Shortcut_pressed", "Tone_previewed", "Onboarding_completed", "Keyboard_enabled",
    "Full_access_granted", "AI_consent_given", "AI_consent_declined", "Keyboard_opened_app", "Dictation_started",
    "Dictation_completed", "Dictation_failed", "Optimisation_started", "Optimisation_completed", "Undo_performed",
    "Tone_selected", "Dictionary_word_added", "Connector_connect_started", "Connector_connected",
    "Connector_disconnected", "Launch_at_login_toggled", "Account_deleted", "App_uninstalled",
    "Legal_link_clicked", "App_crashed", "Error_occurred", "Code_requested", "Signed_out",
    "Account_deletion_viewed"};

// Grant and denial both use this key, writing true or false to the same profile field. Types other
// than the microphone share the accessibility key.
QString accessKey(PermissionType type) {
    return type == PermissionType::microphone ? QStringLiteral("mic_access") : QStringLiteral("accessibility_access");
}

}  // namespace

// Gives the hyphenated form without braces, in lower case, so equal ids yield equal text wherever
// they are compared as strings.
QString telemetryIdentifier(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

QString TelemetryEvent::name() const { return QString::fromLatin1(wireNames[payload_.index()]); }

TelemetryProperties TelemetryEvent::properties(TelemetryPlatform platform) const {
    // There is no catch-all lambda here, so a new payload type fails to compile until its
    // properties are listed. Payloads without properties need an explicit empty branch for the
    // same reason.
    const Pairs pairs = std::visit(
        overloaded{
            [](const AppOpened& e) -> Pairs {
                return {{"launch_type", raw(e.launchType)}, {"days_since_first_open", integer(e.daysSinceFirstOpen)}};
            },
            [platform](const ScreenViewed& e) -> Pairs {
                // The step number depends on the platform as well as the screen, which is why this
                // lambda alone captures the platform. A screen without a step there sends no index
                // and not 0.
                const auto step = stepIndex(e.screen, platform);
                return {{"screen_name", raw(e.screen)},
                        {"step_index", step ? integer(qint64(*step)) : std::nullopt},
                        {"previous_screen", raw(e.previous)}};
            },
            [](const TimeSpent& e) -> Pairs {
                // The surface is a constant, not a field of the event.
                return {{"surface", TelemetryValue::string(QStringLiteral("app"))},
                        {"screen_name", raw(e.screen)},
                        {"duration_seconds", integer(e.durationSeconds)}};
            },
            [](const SignupStarted& e) -> Pairs { return {{"method", raw(e.method)}}; },
            [](const CodeResent& e) -> Pairs { return {{"resend_count", integer(e.resendCount)}}; },
            [](const SignupCancelled& e) -> Pairs {
                // The stage is a constant, so this property does not tell one cancellation from
                // another.
                return {{"method", raw(e.method)}, {"cancel_stage", TelemetryValue::string(QStringLiteral("unknown"))}};
            },
            [](const SignupFailed& e) -> Pairs { return {{"method", raw(e.method)}, {"error_code", raw(e.error)}}; },
            [](const SignupCompleted& e) -> Pairs {
                // The flag has three states: true, false and not known. The last must stay empty,
                // or it would be counted as a returning user.
                return {{"method", raw(e.method)},
                        {"is_new_user", e.isNewUser ? boolean(*e.isNewUser) : std::nullopt}};
            },
            [](const PermissionViewed& e) -> Pairs {
                return {{"permission_type", raw(e.type)}, {"context", raw(e.context)}};
            },
            [](const PermissionGranted& e) -> Pairs {
                return {{"permission_type", raw(e.type)},
                        {"context", raw(e.context)},
                        {"seconds_to_grant", integer(e.secondsToGrant)}};
            },
            [](const PermissionDenied& e) -> Pairs {
                return {{"permission_type", raw(e.type)}, {"context", raw(e.context)}, {"prompt_action", raw(e.action)}};
            },
            [](const StepSkipped& e) -> Pairs { return {{"screen_name", raw(e.screen)}}; },
            [](const ShortcutPressed& e) -> Pairs {
                return {{"shortcut_key", raw(e.key)}, {"context", raw(e.context)}};
            },
            [](const TonePreviewed& e) -> Pairs { return {{"tone", raw(e.tone)}}; },
            [](const OnboardingCompleted& e) -> Pairs {
                // The nested summary is flattened into top-level properties. The completion time
                // is not among them; profileUpdates records it from the event.
                const OnboardingSummary& s = e.summary;
                return {{"total_duration_seconds", integer(s.totalDurationSeconds)},
                        {"connectors_count", integer(s.connectorsCount)},
                        {"permissions_granted", integer(s.permissionsGranted)},
                        {"tutorial_dictation_completed", boolean(s.tutorialDictationCompleted)},
                        {"tutorial_optimisation_completed", boolean(s.tutorialOptimisationCompleted)}};
            },
            [](const KeyboardEnabled& e) -> Pairs { return {{"context", raw(e.context)}}; },
            [](const FullAccessGranted& e) -> Pairs { return {{"context", raw(e.context)}}; },
            [](const AIConsentGiven& e) -> Pairs { return {{"context", raw(e.context)}}; },
            [](const AIConsentDeclined& e) -> Pairs { return {{"context", raw(e.context)}}; },
            [](const KeyboardOpenedApp& e) -> Pairs { return {{"reason", raw(e.reason)}}; },
            [](const DictationStarted& e) -> Pairs {
                // The same dictation_id appears on the completed, failed, optimisation and undo
                // events, which lets them be joined to this start.
                return {{"context", raw(e.context)}, {"dictation_id", identifier(e.dictationID)}};
            },
            [](const DictationCompleted& e) -> Pairs {
                // The duration is sent as a number and keeps its fraction, such as 2.5, whereas
                // the time spent on a screen uses the same key with an integer. The event's own
                // time is left out here and used only for the profile.
                return {{"context", raw(e.context)},
                        {"dictation_id", identifier(e.dictationID)},
                        {"duration_seconds", number(e.durationSeconds)},
                        {"word_count", integer(e.wordCount)},
                        {"stt_latency_ms", integer(e.sttLatencyMs)},
                        {"target_app", TelemetryValue::string(e.targetApp.value)},
                        {"delivery", raw(e.delivery)}};
            },
            [](const DictationFailed& e) -> Pairs {
                // Unlike the completed event, this one has no entry in profileUpdates, so a
                // failure does not alter the live totals.
                return {{"type", raw(e.type)},
                        {"context", raw(e.context)},
                        {"error_code", raw(e.error)},
                        {"duration_seconds", number(e.durationSeconds)},
                        {"dictation_id", identifier(e.dictationID)}};
            },
            [](const OptimisationStarted& e) -> Pairs {
                return {{"context", raw(e.context)},
                        {"dictation_id", identifier(e.dictationID)},
                        {"input_source", raw(e.input)}};
            },
            [](const OptimisationCompleted& e) -> Pairs {
                return {{"context", raw(e.context)},
                        {"dictation_id", identifier(e.dictationID)},
                        {"input_source", raw(e.input)},
                        {"word_count", integer(e.wordCount)},
                        {"delivered", raw(e.delivered)}};
            },
            [](const UndoPerformed& e) -> Pairs {
                return {{"source", raw(e.source)},
                        {"target", raw(e.target)},
                        {"dictation_id", identifier(e.dictationID)}};
            },
            [](const ToneSelected& e) -> Pairs {
                // Both tones are reported here, but only the new one reaches the profile, as
                // default_tone.
                return {{"tone", raw(e.tone)}, {"previous_tone", raw(e.previous)}, {"source", raw(e.source)}};
            },
            [](const DictionaryWordAdded& e) -> Pairs {
                return {{"context", raw(e.context)}, {"source", raw(e.source)}};
            },
            [](const ConnectorConnectStarted& e) -> Pairs {
                return {{"connector", raw(e.connector)}, {"context", raw(e.context)}};
            },
            [](const ConnectorConnected& e) -> Pairs {
                // The number of connectors is not a property of this event; it goes to the profile
                // only.
                return {{"connector", raw(e.connector)}, {"context", raw(e.context)}};
            },
            [](const ConnectorDisconnected& e) -> Pairs { return {{"connector", raw(e.connector)}}; },
            [](const LaunchAtLoginToggled& e) -> Pairs { return {{"enabled", boolean(e.enabled)}}; },
            [](const AccountDeleted& e) -> Pairs { return {{"connectors_count", integer(e.connectorsCount)}}; },
            [](const AppUninstalled& e) -> Pairs { return {{"reason", optionalText(e.reason)}, {"detail", optionalText(e.detail)}}; },
            [](const LegalLinkClicked& e) -> Pairs { return {{"link", raw(e.link)}, {"surface", raw(e.surface)}}; },
            [](const AppCrashed& e) -> Pairs {
                // The crash time is not reported as a property. It serves only to build the
                // duplicate key.
                const CrashReport& r = e.report;
                return {{"last_screen", raw(r.lastScreen)},
                        {"session_duration_seconds", integer(r.sessionDurationSeconds)},
                        {"exception_type", integer(r.exceptionType)},
                        {"signal", integer(r.signal)},
                        {"crashed_app_build", integer(r.appBuild)}};
            },
            [](const ErrorOccurred& e) -> Pairs {
                // The code supplies its own wire text through wireValue(), where the type and
                // severity go through toString.
                return {{"type", raw(e.type)},
                        {"error_code", TelemetryValue::string(e.code.wireValue())},
                        {"severity", raw(e.severity)}};
            },
            [](const CodeRequested&) -> Pairs { return {}; },
            [](const SignedOut&) -> Pairs { return {}; },
            [](const AccountDeletionViewed&) -> Pairs { return {}; },
        },
        payload_);
    // Pairs with an empty value are still in the list at this point; propertiesOf receives them as
    // they are.
    return propertiesOf(pairs);
}

std::optional<TelemetryProperties> TelemetryEvent::superProperties() const {
    // A completed signup is the one event that yields a super property. For the rest, nullopt says
    // that there is nothing to set, which differs from an empty set.
    if (is<SignupCompleted>()) return TelemetryProperties{{"is_logged_in", TelemetryValue::boolean(true)}};
    return std::nullopt;
}

QList<ProfileUpdate> TelemetryEvent::profileUpdates() const {
    using P = ProfileUpdate;
    using V = TelemetryValue;
    // The generic lambda at the end takes the payloads without a branch of their own, since an
    // exact non-template match is preferred over it. A new event type therefore compiles without a
    // branch and leaves the profile untouched.
    return std::visit(
        overloaded{
            [](const SignupCompleted& e) -> QList<P> {
                // Facts about the first signup use setOnce, while settings that follow the current
                // state, such as the shortcut key, use set.
                return {P::setOnce("signup_date", V::date(e.at)), P::setOnce("auth_method", V::string(toString(e.method)))};
            },
            [](const PermissionGranted& e) -> QList<P> { return {P::set(accessKey(e.type), V::boolean(true))}; },
            [](const PermissionDenied& e) -> QList<P> { return {P::set(accessKey(e.type), V::boolean(false))}; },
            [](const ShortcutPressed& e) -> QList<P> { return {P::set("shortcut_key", V::string(toString(e.key)))}; },
            [](const OnboardingCompleted& e) -> QList<P> { return {P::setOnce("onboarding_completed_at", V::date(e.at))}; },
            [](const KeyboardEnabled&) -> QList<P> { return {P::set("keyboard_enabled", V::boolean(true))}; },
            [](const FullAccessGranted&) -> QList<P> { return {P::set("full_access", V::boolean(true))}; },
            [](const AIConsentGiven&) -> QList<P> { return {P::set("ai_consent", V::boolean(true))}; },
            [](const AIConsentDeclined&) -> QList<P> { return {P::set("ai_consent", V::boolean(false))}; },
            [](const DictationCompleted& e) -> QList<P> {
                // Only live dictations count towards the profile. One from another context still
                // has its name and properties but returns no updates here.
                if (e.context != TelemetryContext::live) return {};
                // The date goes out with every live dictation, so it relies on setOnce to stay the
                // first. With 12 words, the totals grow by 1 and 12.
                return {P::setOnce("first_live_dictation_at", V::date(e.at)),
                        P::increment("total_live_dictations", 1.0),
                        P::increment("total_live_words", double(e.wordCount))};
            },
            [](const OptimisationCompleted& e) -> QList<P> {
                // Same rule as for dictations: a context other than live adds nothing to the
                // total.
                if (e.context != TelemetryContext::live) return {};
                return {P::increment("total_live_optimisations", 1.0)};
            },
            [](const ToneSelected& e) -> QList<P> { return {P::set("default_tone", V::string(toString(e.tone)))}; },
            [](const DictionaryWordAdded&) -> QList<P> { return {P::increment("dictionary_words", 1.0)}; },
            [](const ConnectorConnected& e) -> QList<P> {
                // The count is set from the event and not incremented, so handling the same
                // connection twice does not inflate it. The union likewise treats the app names as
                // a set.
                return {P::unionWith("connected_apps", toString(e.connector)),
                        P::set("connectors_count", V::integer(e.connectorsCount))};
            },
            [](const ConnectorDisconnected& e) -> QList<P> {
                // Mirrors the connected case: the name leaves the set and the count is again
                // replaced by the event's own figure, not lowered by 1.
                return {P::remove("connected_apps", toString(e.connector)),
                        P::set("connectors_count", V::integer(e.connectorsCount))};
            },
            [](const LaunchAtLoginToggled& e) -> QList<P> { return {P::set("launch_at_login", V::boolean(e.enabled))}; },
            [](const auto&) -> QList<P> { return {}; },
        },
        payload_);
}

std::optional<QString> TelemetryEvent::dedupeKey() const {
    // The prefix keeps the start and the completion of one dictation apart, since both keys end in
    // the same id.
    if (const auto* e = std::get_if<DictationStarted>(&payload_))
        return QStringLiteral("dictation_started:") + telemetryIdentifier(e->dictationID);
    if (const auto* e = std::get_if<DictationCompleted>(&payload_)) {
        // Without an id there is nothing to tell two dictations apart, and a shared key would make
        // the second look like a repeat of the first.
        if (!e->dictationID) return std::nullopt;
        return QStringLiteral("dictation_completed:") + telemetryIdentifier(*e->dictationID);
    }
    // The key rests on the crash time alone, so reports of crashes within the same second get the
    // same key.
    if (const auto* e = std::get_if<AppCrashed>(&payload_)) {
        // Whole seconds, the fraction cut off toward zero (also before 1970).
        const qint64 ms = e->at.toMSecsSinceEpoch();
        // Integer division drops the fraction: 1999 ms gives 1 and -1500 ms gives -1, not -2.
        return QStringLiteral("app_crashed:") + QString::number(ms / 1000);
    }
    // No key means that the event takes no part in duplicate detection.
    return std::nullopt;
}

bool TelemetryEvent::flushesAtOnce() const {
    // Covers the outcomes of dictations and the completion of optimisations; their start events
    // return false. The method only answers the question, and the sending is left to the caller.
    return is<DictationCompleted>() || is<DictationFailed>() || is<OptimisationCompleted>();
}

}  // namespace orvelle
