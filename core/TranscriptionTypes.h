#pragma once

#include "core/AsyncStream.h"
#include "core/EnumText.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace orvelle {

// A language code exactly as the service spells it ("und": not determined). Kept unchanged: no trimming,
// case folding or validation.
struct LanguageTag {
    QString rawValue;

    LanguageTag() = default;
    explicit LanguageTag(QString code) : rawValue(std::move(code)) {}
    static LanguageTag undetermined() { return LanguageTag(QStringLiteral("und")); }

    friend bool operator==(const LanguageTag& a, const LanguageTag& b);
};
std::size_t qHash(const LanguageTag& tag, std::size_t seed = 0);

enum class UtteranceMode { dictate, optimise, translate };
QString toString(UtteranceMode mode);
std::optional<UtteranceMode> enumFromString(QStringView text, std::type_identity<UtteranceMode>);

// What one utterance asks of the gateway.
struct TranscriptionConfig {
    std::optional<LanguageTag> targetLanguage;
    QStringList languages;                 // the user's spoken-language codes, in order
    QMap<QString, QString> languageStyles;  // language code -> writing style name
    std::optional<LanguageTag> languageHint;
    std::optional<QString> targetApp;
    UtteranceMode mode = UtteranceMode::dictate;
    std::optional<QString> selection;

    TranscriptionConfig() = default;
    TranscriptionConfig(std::optional<LanguageTag> targetLanguage, std::optional<LanguageTag> languageHint,
                        std::optional<QString> targetApp)
        : targetLanguage(std::move(targetLanguage)), languageHint(std::move(languageHint)), targetApp(std::move(targetApp)) {}

    // Every optional absent, both collections empty, mode dictate.
    static const TranscriptionConfig& defaultConfig();

    friend bool operator==(const TranscriptionConfig& a, const TranscriptionConfig& b);
};

struct PartialTranscript {
    QString text;
    std::int64_t sequence = 0;  // 1, 2, 3 ... within one utterance
    friend bool operator==(const PartialTranscript& a, const PartialTranscript& b);
};

struct FinalTranscript {
    QString text;
    LanguageTag language = LanguageTag::undetermined();
    std::optional<LanguageTag> translatedTo;
    std::optional<QString> original;
    bool cleanupFailed = false;

    FinalTranscript() = default;
    FinalTranscript(QString text, LanguageTag language, std::optional<LanguageTag> translatedTo = std::nullopt,
                    std::optional<QString> original = std::nullopt, bool cleanupFailed = false)
        : text(std::move(text)), language(std::move(language)), translatedTo(std::move(translatedTo)),
          original(std::move(original)), cleanupFailed(cleanupFailed) {}
    friend bool operator==(const FinalTranscript& a, const FinalTranscript& b);
};

// The one failure vocabulary of the gateway and the control plane.
class TransportError {
public:
    enum class Kind {
        serverError,
        rateLimited,
        badRequest,
        connectionFailed,
        tokenExpired,
        cancelled,
        speechServiceLost,
        overloaded,
        serverDraining,
    };

    static TransportError serverError(QString message) { return {Kind::serverError, std::move(message)}; }
    static TransportError rateLimited(QString message) { return {Kind::rateLimited, std::move(message)}; }
    static TransportError badRequest(QString message) { return {Kind::badRequest, std::move(message)}; }
    static TransportError connectionFailed() { return {Kind::connectionFailed, {}}; }
    static TransportError tokenExpired() { return {Kind::tokenExpired, {}}; }
    static TransportError cancelled() { return {Kind::cancelled, {}}; }
    static TransportError speechServiceLost() { return {Kind::speechServiceLost, {}}; }
    static TransportError overloaded() { return {Kind::overloaded, {}}; }
    static TransportError serverDraining() { return {Kind::serverDraining, {}}; }

    Kind kind() const { return kind_; }
    // The service's message for serverError, rateLimited and badRequest; empty for the other cases.
    const QString& message() const { return message_; }
    static bool carriesMessage(Kind kind) { return kind <= Kind::badRequest; }

    friend bool operator==(const TransportError& a, const TransportError& b);

private:
    TransportError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    QString message_;
};
QString toString(TransportError::Kind kind);

// One element of an utterance's stream: zero or more partials, then at most one final or one error.
using TranscriptEvent = std::variant<PartialTranscript, FinalTranscript, TransportError>;
using TranscriptEventStream = AsyncStream<TranscriptEvent>;

// Something that turns one utterance's configuration into its stream of events. The call returns at
// once; the conformer produces into the stream from its own work and stops that work when the consumer
// cancels the stream.
class TranscriptionStreaming {
public:
    virtual ~TranscriptionStreaming() = default;
    virtual TranscriptEventStream::Ptr stream(const TranscriptionConfig& config) = 0;
};

// Time limits declared for capture; nothing reads them.
namespace CaptureDeadlines {
inline constexpr double softLimit = 110;     // seconds
inline constexpr double hardLimit = 120;     // seconds
inline constexpr double silenceLimit = 30;   // seconds
}  // namespace CaptureDeadlines

}  // namespace orvelle

template <>
struct std::hash<orvelle::LanguageTag> {
    std::size_t operator()(const orvelle::LanguageTag& tag) const noexcept { return orvelle::qHash(tag); }
};
