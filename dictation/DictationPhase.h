#pragma once

#include <QString>

namespace orvelle::dictation {

// Where the current utterance stands; a failure carries the sentence the user reads.
struct DictationPhase {
    enum class Kind { failed, idle, listening, transcribing };
    Kind kind = Kind::idle;
    QString message;  // failed

    static DictationPhase idle() { return {Kind::idle, {}}; }
    static DictationPhase listening() { return {Kind::listening, {}}; }
    static DictationPhase transcribing() { return {Kind::transcribing, {}}; }
    static DictationPhase failed(QString text) { return {Kind::failed, std::move(text)}; }

    bool is(Kind k) const { return kind == k; }
    bool acceptsUtterance() const { return kind == Kind::idle || kind == Kind::failed; }
    // The bare case name; a failure with its text.
    QString description() const;
    friend bool operator==(const DictationPhase&, const DictationPhase&) = default;
};

}  // namespace orvelle::dictation
