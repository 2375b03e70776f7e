#pragma once

#include "core/BuildNumber.h"

#include "core/EnumText.h"
#include "core/SignInVocabulary.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// The closed vocabularies that product events carry. Every case has one wire string; a string turns back
// into a case only by exact, case-sensitive comparison.
namespace orvelle {

// The wire strings of an enumeration, in declaration order (the case's value is its index).
template <typename E>
struct TelemetryEnum;

template <typename E>
concept TelemetryEnumeration = requires { TelemetryEnum<E>::names; };

template <TelemetryEnumeration E>
QString toString(E value) {
    const std::string_view name = TelemetryEnum<E>::names[static_cast<std::size_t>(value)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

template <TelemetryEnumeration E>
std::optional<E> parseTelemetryEnum(QStringView text) {
    const auto& names = TelemetryEnum<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == QLatin1StringView(names[i].data(), qsizetype(names[i].size()))) return static_cast<E>(i);
    return std::nullopt;
}

// Every case, in declaration order.
template <TelemetryEnumeration E>
std::vector<E> allCases() {
    std::vector<E> out;
    for (std::size_t i = 0; i < TelemetryEnum<E>::names.size(); ++i) out.push_back(static_cast<E>(i));
    return out;
}

#define ORV_TELEMETRY_ENUM(Type, ...)                                                               \
    template <>                                                                                     \
    struct TelemetryEnum<Type> {                                                                    \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});              \
    };                                                                                              \
    inline std::optional<Type> enumFromString(QStringView text, std::type_identity<Type>) {              \
        return parseTelemetryEnum<Type>(text);                                                      \
    }

enum class LaunchType { firstOpen, returning };
ORV_TELEMETRY_ENUM(LaunchType, "first_open", "returning")

// `desktop` is this program's own platform; it names itself so wherever it reports its platform.
enum class TelemetryPlatform { desktop, ios };
ORV_TELEMETRY_ENUM(TelemetryPlatform, "linux", "ios")

ORV_TELEMETRY_ENUM(TelemetryScreen, "welcome", "email_entry", "code_verification", "intro", "permissions",
                   "tutorial_intro", "shortcut_setup", "dictation_tutorial", "optimisation_intro",
                   "optimisation_tutorial", "tone_demo", "name_learning", "privacy", "connectors", "dashboard",
                   "dictionary", "history", "account", "connectors_all", "history_all", "sign_in", "keyboard_setup",
                   "keyboard_detecting", "languages", "globe_switch", "translate", "ai_consent")

// The 1-based step of a screen in the platform's onboarding; none for screens outside it.
std::optional<int> stepIndex(TelemetryScreen screen, TelemetryPlatform platform = TelemetryPlatform::desktop);

ORV_TELEMETRY_ENUM(AuthMethod, "apple", "google", "email")

enum class SignupError { wrongCode, codeExpired, providerError, network, rateLimited, other };
ORV_TELEMETRY_ENUM(SignupError, "wrong_code", "code_expired", "provider_error", "network", "rate_limited", "other")

enum class PermissionType { microphone, accessibility };
ORV_TELEMETRY_ENUM(PermissionType, "microphone", "accessibility")

enum class PermissionContext { onboarding, settings };
ORV_TELEMETRY_ENUM(PermissionContext, "onboarding", "settings")

enum class PromptAction { dontAllow, deny, switchedOff };
ORV_TELEMETRY_ENUM(PromptAction, "dont_allow", "deny", "switched_off")

enum class TelemetryContext { tutorial, live };
ORV_TELEMETRY_ENUM(TelemetryContext, "tutorial", "live")

enum class ShortcutKey {
    fn, fnControl, fnOption, fnCommand, controlOption, controlCommand, optionCommand, fnSpace, optionSpace,
    fnControlOption, fnControlCommand, fnOptionCommand, controlOptionCommand, fnOptionSpace
};
ORV_TELEMETRY_ENUM(ShortcutKey, "fn", "fn_control", "fn_option", "fn_command", "control_option", "control_command",
                   "option_command", "fn_space", "option_space", "fn_control_option", "fn_control_command",
                   "fn_option_command", "control_option_command", "fn_option_space")

enum class FailureType { speech, optimisation };
ORV_TELEMETRY_ENUM(FailureType, "speech", "optimisation")

enum class DictationErrorCode {
    micDenied, notConfigured, network, timeout, transcriptionError, modelError, noSpeech, noAudio, tooShort,
    emptyRewrite, rewriteNotPlaced, other
};
ORV_TELEMETRY_ENUM(DictationErrorCode, "mic_denied", "not_configured", "network", "timeout", "transcription_error",
                   "model_error", "no_speech", "no_audio", "too_short", "empty_rewrite", "rewrite_not_placed", "other")

enum class Delivery { typed, clipboard, inApp };
ORV_TELEMETRY_ENUM(Delivery, "typed", "clipboard", "in_app")

enum class InputSource { dictation, typedText };
ORV_TELEMETRY_ENUM(InputSource, "dictation", "typed_text")

enum class RewriteDelivery { replaced, shownOnly, unchanged };
ORV_TELEMETRY_ENUM(RewriteDelivery, "replaced", "shown_only", "unchanged")

enum class UndoSource { notch, keyboard };
ORV_TELEMETRY_ENUM(UndoSource, "notch", "keyboard")

// What an undo undid, as telemetry tells it (a type of its own, apart from the controller's undo types).
enum class UndoTarget { dictation, optimisation };
ORV_TELEMETRY_ENUM(UndoTarget, "dictation", "optimisation")

enum class ToneKey { formal, casual, urgent };
ORV_TELEMETRY_ENUM(ToneKey, "formal", "casual", "urgent")
// A tone from its name as typed or shown: trimmed of white space and line ends, lower-cased, exact match.
std::optional<ToneKey> toneKey(const QString& name);

enum class ToneSource { dashboard, notch, keyboard };
ORV_TELEMETRY_ENUM(ToneSource, "dashboard", "notch", "keyboard")

enum class DictionarySource { notch, appScreen, keyboard };
ORV_TELEMETRY_ENUM(DictionarySource, "notch", "app_screen", "keyboard")

enum class ConnectorKey { gmail, googleCalendar, googleDrive, slack, other };
ORV_TELEMETRY_ENUM(ConnectorKey, "gmail", "google_calendar", "google_drive", "slack", "other")
// The connector of a provider name: its letters only, lower-cased, against the known spellings.
ConnectorKey connectorKey(const QString& provider);

enum class ConnectorContext { onboarding, dashboard };
ORV_TELEMETRY_ENUM(ConnectorContext, "onboarding", "dashboard")

enum class KeyboardOpenReason { dictate, languages };
ORV_TELEMETRY_ENUM(KeyboardOpenReason, "dictate", "languages")

enum class LegalLink { terms, privacyPolicy };
ORV_TELEMETRY_ENUM(LegalLink, "terms", "privacy_policy")

ORV_TELEMETRY_ENUM(LegalSurface, "sign_in", "account", "ai_consent")

enum class ErrorType { hang, connectorSyncFailed };
ORV_TELEMETRY_ENUM(ErrorType, "hang", "connector_sync_failed")

enum class ErrorSeverity { warning, error, fatal };
ORV_TELEMETRY_ENUM(ErrorSeverity, "warning", "error", "fatal")

#undef ORV_TELEMETRY_ENUM

// The detail of a reported error. Equal when the same case with the same number.
class ErrorCode {
public:
    enum class Kind { http, seconds, network, timeout, notConnected, other };

    static ErrorCode http(qint64 status) { return {Kind::http, status}; }
    static ErrorCode seconds(qint64 n) { return {Kind::seconds, n}; }
    static ErrorCode network() { return {Kind::network, 0}; }
    static ErrorCode timeout() { return {Kind::timeout, 0}; }
    static ErrorCode notConnected() { return {Kind::notConnected, 0}; }
    static ErrorCode other() { return {Kind::other, 0}; }

    Kind kind() const { return kind_; }
    qint64 number() const { return number_; }
    // "http_503", "12s", "network", "timeout", "not_connected", "other".
    QString wireValue() const;
    // The case as written in an error key: "http(503)", "seconds(3)", "network", "notConnected", ...
    QString keyText() const;
    friend bool operator==(const ErrorCode&, const ErrorCode&) = default;

private:
    ErrorCode(Kind kind, qint64 number) : kind_(kind), number_(number) {}
    Kind kind_;
    qint64 number_;
};

// The application a dictation was delivered to: one of the known bundle identifiers, or "other".
struct TargetApp {
    QString value;
    // This desktop has no bundle identifiers: the known applications as this desktop knows them, by either part
    // of a window's WM_CLASS or by desktop-file id, in any letter case. The first name of a known application
    // gives its bundle identifier; none gives "other".
    static TargetApp fromWindowClass(const QStringList& names);
    friend bool operator==(const TargetApp&, const TargetApp&) = default;
};

// What one finished onboarding achieved.
struct OnboardingSummary {
    std::optional<qint64> totalDurationSeconds;
    qint64 connectorsCount = 0;
    qint64 permissionsGranted = 0;
    bool tutorialDictationCompleted = false;
    bool tutorialOptimisationCompleted = false;
    friend bool operator==(const OnboardingSummary&, const OnboardingSummary&) = default;
};

// One crash of an earlier run; every field may be missing.
struct CrashReport {
    std::optional<TelemetryScreen> lastScreen;
    std::optional<qint64> sessionDurationSeconds;
    std::optional<qint64> exceptionType;
    std::optional<qint64> signal;
    std::optional<qint64> appBuild;
    friend bool operator==(const CrashReport&, const CrashReport&) = default;
};

}  // namespace orvelle
