/*
 * Models product events as values: one payload struct per case, a variant that holds one of them,
 * and a class around the variant. Callers build an event through a named factory or straight from
 * a payload struct, and both ways end in the same converting constructor. The variant is the
 * event's whole state, so the wire name, properties, super properties, profile updates and insert
 * key all start from it. Some payload members, such as a connector count or a crash time, feed the
 * profile or the key and not the properties, so the property map alone does not show everything an
 * event carries.
 */
#pragma once

#include "core/TelemetryValue.h"
#include "core/TelemetryVocabulary.h"

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <variant>

namespace orvelle {

// The payloads of the product events, one struct per case, compared member by member.
namespace TelemetryEvents {
// Each use expands to an aggregate with a defaulted equality, so every member type must itself be
// comparable or the comparison is deleted. The member list is variadic and may be empty:
// CodeRequested gets a struct without members, whose instances all compare equal. The macro is
// undefined after the last case to keep it out of files that include this header.
#define ORV_EVENT(Name, ...)                                                  \
    struct Name {                                                             \
        __VA_ARGS__                                                           \
        friend bool operator==(const Name&, const Name&) = default;          \
    };
// Member order matters here, because the factories fill these aggregates by position. A member
// with std::optional stands for something that may be unknown, which keeps "absent" apart from
// zero or false. A new case needs an entry here and one in the Payload variant, or no event can
// hold it.
ORV_EVENT(AppOpened, LaunchType launchType; std::optional<qint64> daysSinceFirstOpen;)
ORV_EVENT(ScreenViewed, TelemetryScreen screen; std::optional<TelemetryScreen> previous;)
ORV_EVENT(TimeSpent, TelemetryScreen screen; qint64 durationSeconds;)
ORV_EVENT(SignupStarted, AuthMethod method;)
ORV_EVENT(CodeResent, qint64 resendCount;)
ORV_EVENT(SignupCancelled, AuthMethod method;)
ORV_EVENT(SignupFailed, AuthMethod method; SignupError error;)
ORV_EVENT(SignupCompleted, AuthMethod method; std::optional<bool> isNewUser; QDateTime at;)
ORV_EVENT(PermissionViewed, PermissionType type; PermissionContext context;)
ORV_EVENT(PermissionGranted, PermissionType type; PermissionContext context; std::optional<qint64> secondsToGrant;)
ORV_EVENT(PermissionDenied, PermissionType type; PermissionContext context; PromptAction action;)
ORV_EVENT(StepSkipped, TelemetryScreen screen;)
ORV_EVENT(ShortcutPressed, ShortcutKey key; TelemetryContext context;)
ORV_EVENT(TonePreviewed, ToneKey tone;)
ORV_EVENT(OnboardingCompleted, OnboardingSummary summary; QDateTime at;)
ORV_EVENT(KeyboardEnabled, PermissionContext context;)
ORV_EVENT(FullAccessGranted, PermissionContext context;)
ORV_EVENT(AIConsentGiven, PermissionContext context;)
ORV_EVENT(AIConsentDeclined, PermissionContext context;)
ORV_EVENT(KeyboardOpenedApp, KeyboardOpenReason reason;)
ORV_EVENT(DictationStarted, TelemetryContext context; QUuid dictationID;)
ORV_EVENT(DictationCompleted, TelemetryContext context; std::optional<QUuid> dictationID; double durationSeconds;
          qint64 wordCount; qint64 sttLatencyMs; TargetApp targetApp; Delivery delivery; QDateTime at;)
ORV_EVENT(DictationFailed, FailureType type; TelemetryContext context; DictationErrorCode error; double durationSeconds;
          std::optional<QUuid> dictationID;)
ORV_EVENT(OptimisationStarted, TelemetryContext context; std::optional<QUuid> dictationID; InputSource input;)
ORV_EVENT(OptimisationCompleted, TelemetryContext context; std::optional<QUuid> dictationID; InputSource input;
          qint64 wordCount; RewriteDelivery delivered;)
ORV_EVENT(UndoPerformed, UndoSource source; UndoTarget target; std::optional<QUuid> dictationID;)
ORV_EVENT(ToneSelected, ToneKey tone; std::optional<ToneKey> previous; ToneSource source;)
ORV_EVENT(DictionaryWordAdded, TelemetryContext context; DictionarySource source;)
ORV_EVENT(ConnectorConnectStarted, ConnectorKey connector; ConnectorContext context;)
ORV_EVENT(ConnectorConnected, ConnectorKey connector; ConnectorContext context; qint64 connectorsCount;)
ORV_EVENT(ConnectorDisconnected, ConnectorKey connector; qint64 connectorsCount;)
ORV_EVENT(LaunchAtLoginToggled, bool enabled;)
ORV_EVENT(AccountDeleted, qint64 connectorsCount;)
ORV_EVENT(AppUninstalled, std::optional<QString> reason; std::optional<QString> detail;)
ORV_EVENT(LegalLinkClicked, LegalLink link; LegalSurface surface;)
ORV_EVENT(AppCrashed, CrashReport report; QDateTime at;)
ORV_EVENT(ErrorOccurred, ErrorType type; ErrorCode code; ErrorSeverity severity;)
ORV_EVENT(CodeRequested, )
ORV_EVENT(SignedOut, )
ORV_EVENT(AccountDeletionViewed, )
#undef ORV_EVENT
}  // namespace TelemetryEvents

// One product event: its case and payload. The only place where event names and property keys are spelled.
class TelemetryEvent {
public:
    using Payload = std::variant<
        TelemetryEvents::AppOpened, TelemetryEvents::ScreenViewed, TelemetryEvents::TimeSpent,
        TelemetryEvents::SignupStarted, TelemetryEvents::CodeResent, TelemetryEvents::SignupCancelled,
        TelemetryEvents::SignupFailed, TelemetryEvents::SignupCompleted, TelemetryEvents::PermissionViewed,
        TelemetryEvents::PermissionGranted, TelemetryEvents::PermissionDenied, TelemetryEvents::StepSkipped,
        TelemetryEvents::ShortcutPressed, TelemetryEvents::TonePreviewed, TelemetryEvents::OnboardingCompleted,
        TelemetryEvents::KeyboardEnabled, TelemetryEvents::FullAccessGranted, TelemetryEvents::AIConsentGiven,
        TelemetryEvents::AIConsentDeclined, TelemetryEvents::KeyboardOpenedApp, TelemetryEvents::DictationStarted,
        TelemetryEvents::DictationCompleted, TelemetryEvents::DictationFailed, TelemetryEvents::OptimisationStarted,
        TelemetryEvents::OptimisationCompleted, TelemetryEvents::UndoPerformed, TelemetryEvents::ToneSelected,
        TelemetryEvents::DictionaryWordAdded, TelemetryEvents::ConnectorConnectStarted,
        TelemetryEvents::ConnectorConnected, TelemetryEvents::ConnectorDisconnected,
        TelemetryEvents::LaunchAtLoginToggled, TelemetryEvents::AccountDeleted, TelemetryEvents::AppUninstalled,
        TelemetryEvents::LegalLinkClicked, TelemetryEvents::AppCrashed, TelemetryEvents::ErrorOccurred,
        TelemetryEvents::CodeRequested, TelemetryEvents::SignedOut, TelemetryEvents::AccountDeletionViewed>;

    // Not explicit on purpose of use: the factories return a bare payload struct and rely on this
    // conversion to become an event. The constraint removes the constructor from overload
    // resolution for types the variant cannot be built from, instead of failing inside the body.
    // Cases without a factory, such as KeyboardEnabled or AIConsentGiven, are built by calling it
    // directly. Declaring it also suppresses the default constructor, so an event always starts
    // from a payload.
    template <typename T>
        requires std::is_constructible_v<Payload, T>
    TelemetryEvent(T payload) : payload_(std::move(payload)) {}

    // The cases as the rest of the application builds them.
    static TelemetryEvent appOpened(LaunchType launchType, std::optional<qint64> daysSinceFirstOpen) {
        // Braces fill the struct by position and reject narrowing, so changing a member to a
        // smaller integer type breaks the build here instead of silently cutting values. The same
        // holds for the factories that follow.
        return TelemetryEvents::AppOpened{launchType, daysSinceFirstOpen};
    }
    static TelemetryEvent screenViewed(TelemetryScreen screen, std::optional<TelemetryScreen> previous) {
        // With no previous screen the property is left out, not sent as an empty string.
        return TelemetryEvents::ScreenViewed{screen, previous};
    }
    // Whole seconds, unlike the dictation durations, which are doubles and keep fractions.
    static TelemetryEvent timeSpent(TelemetryScreen screen, qint64 durationSeconds) {
        return TelemetryEvents::TimeSpent{screen, durationSeconds};
    }
    static TelemetryEvent signupStarted(AuthMethod method) { return TelemetryEvents::SignupStarted{method}; }
    static TelemetryEvent codeResent(qint64 resendCount) { return TelemetryEvents::CodeResent{resendCount}; }
    static TelemetryEvent signupCancelled(AuthMethod method) { return TelemetryEvents::SignupCancelled{method}; }
    static TelemetryEvent signupFailed(AuthMethod method, SignupError error) {
        return TelemetryEvents::SignupFailed{method, error};
    }
    // The time is not among the reported properties; it becomes the signup_date of the profile. An
    // empty isNewUser means the caller does not know, which differs from false.
    static TelemetryEvent signupCompleted(AuthMethod method, std::optional<bool> isNewUser, QDateTime at) {
        return TelemetryEvents::SignupCompleted{method, isNewUser, at};
    }
    static TelemetryEvent permissionViewed(PermissionType type, PermissionContext context) {
        return TelemetryEvents::PermissionViewed{type, context};
    }
    // The seconds are optional because a grant can be reported without a known waiting time.
    static TelemetryEvent permissionGranted(PermissionType type, PermissionContext context,
                                            std::optional<qint64> secondsToGrant) {
        return TelemetryEvents::PermissionGranted{type, context, secondsToGrant};
    }
    // The three arguments have three different types, so swapping two of them at a call does not
    // compile.
    static TelemetryEvent permissionDenied(PermissionType type, PermissionContext context, PromptAction action) {
        return TelemetryEvents::PermissionDenied{type, context, action};
    }
    static TelemetryEvent stepSkipped(TelemetryScreen screen) { return TelemetryEvents::StepSkipped{screen}; }
    static TelemetryEvent shortcutPressed(ShortcutKey key, TelemetryContext context) {
        return TelemetryEvents::ShortcutPressed{key, context};
    }
    static TelemetryEvent tonePreviewed(ToneKey tone) { return TelemetryEvents::TonePreviewed{tone}; }
    // The summary travels as one value, and the completion time stays a separate member next to
    // it.
    static TelemetryEvent onboardingCompleted(OnboardingSummary summary, QDateTime at) {
        return TelemetryEvents::OnboardingCompleted{summary, at};
    }
    // The identifier is required here, while the later events of a dictation take an optional one.
    // It goes into both the dictation_id property and the insert key, so it must be the same value
    // that the completion or failure reports if the events are to be matched.
    static TelemetryEvent dictationStarted(TelemetryContext context, QUuid dictationID) {
        return TelemetryEvents::DictationStarted{context, dictationID};
    }
    // Without an identifier the event has no insert key. The word count and the latency are
    // neighbouring qint64 arguments, so exchanging them compiles: with 12 words and 340 ms, a live
    // dictation would then add 340 to the profile's word total instead of 12.
    static TelemetryEvent dictationCompleted(TelemetryContext context, std::optional<QUuid> dictationID,
                                             double durationSeconds, qint64 wordCount, qint64 sttLatencyMs,
                                             TargetApp targetApp, Delivery delivery, QDateTime at) {
        // The target application is moved because it owns a string and the parameter is not used
        // again.
        return TelemetryEvents::DictationCompleted{context, dictationID, durationSeconds, wordCount,
                                                   sttLatencyMs, std::move(targetApp), delivery, at};
    }
    // The identifier comes last here but second in dictationCompleted, matching the member order
    // of each struct.
    static TelemetryEvent dictationFailed(FailureType type, TelemetryContext context, DictationErrorCode error,
                                          double durationSeconds, std::optional<QUuid> dictationID) {
        return TelemetryEvents::DictationFailed{type, context, error, durationSeconds, dictationID};
    }
    static TelemetryEvent optimisationStarted(TelemetryContext context, std::optional<QUuid> dictationID,
                                              InputSource input) {
        return TelemetryEvents::OptimisationStarted{context, dictationID, input};
    }
    // Takes no time argument, so two otherwise identical rewrites compare equal.
    static TelemetryEvent optimisationCompleted(TelemetryContext context, std::optional<QUuid> dictationID,
                                                InputSource input, qint64 wordCount, RewriteDelivery delivered) {
        return TelemetryEvents::OptimisationCompleted{context, dictationID, input, wordCount, delivered};
    }
    // The source and the target are separate types, and the identifier may be empty when the
    // undone text belongs to no known dictation.
    static TelemetryEvent undoPerformed(UndoSource source, UndoTarget target, std::optional<QUuid> dictationID) {
        return TelemetryEvents::UndoPerformed{source, target, dictationID};
    }
    // An empty previous tone is distinct from a previous tone equal to the new one.
    static TelemetryEvent toneSelected(ToneKey tone, std::optional<ToneKey> previous, ToneSource source) {
        return TelemetryEvents::ToneSelected{tone, previous, source};
    }
    static TelemetryEvent dictionaryWordAdded(TelemetryContext context, DictionarySource source) {
        return TelemetryEvents::DictionaryWordAdded{context, source};
    }
    static TelemetryEvent connectorConnectStarted(ConnectorKey connector, ConnectorContext context) {
        return TelemetryEvents::ConnectorConnectStarted{connector, context};
    }
    // The count is the total after the change, not a difference, since the profile's
    // connectors_count is set to it and not incremented. It does not appear among the event's own
    // properties.
    static TelemetryEvent connectorConnected(ConnectorKey connector, ConnectorContext context, qint64 count) {
        return TelemetryEvents::ConnectorConnected{connector, context, count};
    }
    // Same rule as for connecting: after the last connector is removed the caller passes 0, and
    // the profile is set to 0.
    static TelemetryEvent connectorDisconnected(ConnectorKey connector, qint64 count) {
        return TelemetryEvents::ConnectorDisconnected{connector, count};
    }
    static TelemetryEvent launchAtLoginToggled(bool enabled) { return TelemetryEvents::LaunchAtLoginToggled{enabled}; }
    static TelemetryEvent accountDeleted(qint64 connectorsCount) { return TelemetryEvents::AccountDeleted{connectorsCount}; }
    // Both texts are optional and independent of each other; with neither, the property map is
    // empty. They are moved since they own their strings.
    static TelemetryEvent appUninstalled(std::optional<QString> reason, std::optional<QString> detail) {
        return TelemetryEvents::AppUninstalled{std::move(reason), std::move(detail)};
    }
    static TelemetryEvent legalLinkClicked(LegalLink link, LegalSurface surface) {
        return TelemetryEvents::LegalLinkClicked{link, surface};
    }
    // The time goes into the insert key in whole seconds, so crashes reported with times in the
    // same second share one key.
    static TelemetryEvent appCrashed(CrashReport report, QDateTime at) { return TelemetryEvents::AppCrashed{report, at}; }
    static TelemetryEvent errorOccurred(ErrorType type, ErrorCode code, ErrorSeverity severity) {
        return TelemetryEvents::ErrorOccurred{type, code, severity};
    }
    // Nothing distinguishes one occurrence from another in the cases without a payload, so two
    // such events of the same case are equal.
    static TelemetryEvent codeRequested() { return TelemetryEvents::CodeRequested{}; }
    static TelemetryEvent signedOut() { return TelemetryEvents::SignedOut{}; }
    static TelemetryEvent accountDeletionViewed() { return TelemetryEvents::AccountDeletionViewed{}; }

    // The reference points into this event and dies with it, so do not keep it from a temporary.
    const Payload& payload() const { return payload_; }
    // T must be one of the structs named in Payload; any other type is a compile error, not a
    // false result.
    template <typename T>
    bool is() const { return std::holds_alternative<T>(payload_); }

    // The wire name ("Dictation_completed").
    QString name() const;
    // The properties; the platform chooses the step index of a screen view.
    TelemetryProperties properties(TelemetryPlatform platform = TelemetryPlatform::desktop) const;
    // What the client keeps attaching to later events; none for most events.
    std::optional<TelemetryProperties> superProperties() const;
    // How the event changes the signed-in user's profile, in order.
    QList<ProfileUpdate> profileUpdates() const;
    // The key of one occurrence, sent as "$insert_id".
    std::optional<QString> dedupeKey() const;
    // Whether the client uploads right after this event.
    bool flushesAtOnce() const;

    // Two events are equal when they hold the same case and equal members. Times count too, even
    // where they are not sent as properties.
    friend bool operator==(const TelemetryEvent&, const TelemetryEvent&) = default;

private:
    // Private and without a setter, so the case and its members change only when a whole event is
    // assigned or moved from.
    Payload payload_;
};

// An identifier as events carry it: 36 characters, lower case.
QString telemetryIdentifier(const QUuid& id);

}  // namespace orvelle
