#pragma once

#include "core/EnumText.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orvelle {

// Learns what the user meant from how they edited dictated text: the correction of a misheard word or
// phrase gives up to three rules (heard -> meant); any other edit gives one refusal with its reason.
namespace CorrectionRule {

struct Rule {
    QString mistake;     // the words as dictated
    QString correction;  // the words as the user wrote them
    friend bool operator==(const Rule& a, const Rule& b);
};

enum class Refusal {
    unchanged,
    severalEdits,
    addedOrRemoved,
    tooManyWords,
    tooShort,
    tooLong,
    notWords,
    punctuationOnly,
    caseOnly,
    notSoundAlike,
    alreadyKnown,
};

// Either one to three rules, or a refusal.
using Outcome = std::variant<std::vector<Rule>, Refusal>;

// The outcome and the candidate behind it, for logs and telemetry.
struct Attempt {
    Outcome outcome;
    std::optional<QString> mistake;
    std::optional<QString> correction;
};

// A half-open range of word indices.
struct WordRange {
    qsizetype lower = 0;
    qsizetype upper = 0;
    bool isEmpty() const { return lower == upper; }
    friend bool operator==(const WordRange&, const WordRange&) = default;
};

// One region where the dictated and edited word lists differ.
struct Run {
    WordRange before;
    WordRange after;
    friend bool operator==(const Run&, const Run&) = default;
};

// `knownPhrases` hold phrases in the form of normalizedPhrase.
Attempt learn(const QString& dictated, const QString& edited, const QSet<QString>& knownPhrases);
Outcome learnOutcome(const QString& dictated, const QString& edited, const QSet<QString>& knownPhrases);

// Words split at whitespace, lower-cased, joined with one space.
QString normalizedPhrase(const QString& phrase);

// The steps of learn, exposed for tests and tools.
QStringList words(const QString& text);
std::vector<Run> diffRuns(const QStringList& before, const QStringList& after);
std::vector<std::pair<QString, QString>> candidates(const Run& run, const QStringList& before, const QStringList& after);
std::optional<int> likeness(const QString& x, const QString& y);
QString soundex(const QString& x);

// The refusal's text forms, found through its namespace.
QString toString(Refusal refusal);
std::optional<Refusal> enumFromString(QStringView text, std::type_identity<Refusal>);

}  // namespace CorrectionRule

}  // namespace orvelle
