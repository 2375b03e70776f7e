#pragma once

#include "core/EnumText.h"
#include "core/TranscriptionTypes.h"

#include <QString>

#include <array>
#include <optional>

namespace orvelle {

// What the environment allows right now.
struct CapabilityContext {
    bool micAvailable = true;
    bool networkAvailable = true;
    bool hasFullAccess = true;
    bool secureField = false;

    static constexpr CapabilityContext unrestricted() { return {true, true, true, false}; }
    friend bool operator==(const CapabilityContext&, const CapabilityContext&) = default;
};

// Why a request is refused or a running dictation is stopped.
enum class DegradedReason { noMicrophone, offline, noFullAccess, secureField, captureHostUnavailable };
inline constexpr std::array<DegradedReason, 5> allDegradedReasons{
    DegradedReason::noMicrophone, DegradedReason::offline, DegradedReason::noFullAccess, DegradedReason::secureField,
    DegradedReason::captureHostUnavailable};
QString toString(DegradedReason reason);
std::optional<DegradedReason> enumFromString(QStringView text, std::type_identity<DegradedReason>);

// The reason a context refuses a new request (microphone, network, full access, secure field, in that
// order), or none when the context allows it.
std::optional<DegradedReason> refusalFor(const CapabilityContext& context);

// Which flow produced a result.
enum class SourceFlow { dictation, selectToAct };
QString toString(SourceFlow flow);

// Where a result is meant to be inserted.
struct AppContext {
    std::optional<QString> bundleID;
    std::optional<QString> fieldKind;
    friend bool operator==(const AppContext&, const AppContext&) = default;
};

// Text ready to be inserted, with its language, the flow that made it and its target (absent: none given).
struct InsertableResult {
    QString text;
    LanguageTag language;
    SourceFlow sourceFlow = SourceFlow::dictation;
    std::optional<AppContext> appContext;

    InsertableResult() = default;
    InsertableResult(QString text, LanguageTag language, SourceFlow sourceFlow,
                     std::optional<AppContext> appContext = std::nullopt)
        : text(std::move(text)), language(std::move(language)), sourceFlow(sourceFlow), appContext(std::move(appContext)) {}
    // Text and language of a final transcript; its translation details are dropped.
    InsertableResult(const FinalTranscript& final, SourceFlow sourceFlow, std::optional<AppContext> appContext = std::nullopt)
        : InsertableResult(final.text, final.language, sourceFlow, std::move(appContext)) {}

    friend bool operator==(const InsertableResult& a, const InsertableResult& b);
};

// Effects both machines give: hand a result out for insertion, or tell the user why a request is refused.
namespace SharedEffects {
struct PublishResult {
    InsertableResult result;
    friend bool operator==(const PublishResult&, const PublishResult&) = default;
};
struct PresentDegraded {
    DegradedReason reason;
    friend bool operator==(const PresentDegraded&, const PresentDegraded&) = default;
};
}  // namespace SharedEffects

}  // namespace orvelle
