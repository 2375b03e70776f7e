#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace orvelle {

enum class UndoRefusal { documentChanged, noContext, tailMismatch };

namespace UndoDecisions {
struct Delete {
    qsizetype count = 0;  // characters before the caret
    friend bool operator==(const Delete&, const Delete&) = default;
};
struct Refuse {
    UndoRefusal refusal;
    friend bool operator==(const Refuse&, const Refuse&) = default;
};
}  // namespace UndoDecisions
using UndoDecision = std::variant<UndoDecisions::Delete, UndoDecisions::Refuse>;

// The last insertion of dictated text, and whether it may be taken back by deleting characters.
struct UndoableInsertion {
    static constexpr qsizetype maxComparedCharacters = 250;

    QString text;
    std::optional<QUuid> documentIdentifier;
    QDateTime insertedAt;

    qsizetype characterCount() const;
    // Same document, some text before the caret, and that text still ends with the inserted text (its last
    // 250 characters at most): delete the whole inserted length.
    UndoDecision decide(const std::optional<QUuid>& currentDocument, const std::optional<QString>& textBeforeCaret) const;

    friend bool operator==(const UndoableInsertion&, const UndoableInsertion&) = default;
};

}  // namespace orvelle
