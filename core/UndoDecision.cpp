/*
 * Checks run from document identity to surrounding text, and the first one that fails names the
 * refusal.
 */
#include "core/UndoDecision.h"

#include "core/Text.h"

#include <algorithm>

namespace orvelle {

qsizetype UndoableInsertion::characterCount() const { return text::characterCount(text); }

UndoDecision UndoableInsertion::decide(const std::optional<QUuid>& currentDocument,
                                const std::optional<QString>& textBeforeCaret) const {
    using namespace UndoDecisions;
    // Two absent identifiers are refused as well, as nothing then shows that the document is the
    // same.
    if (!currentDocument || !documentIdentifier || *currentDocument != *documentIdentifier)
        return Refuse{UndoRefusal::documentChanged};
    if (!textBeforeCaret || textBeforeCaret->isEmpty()) return Refuse{UndoRefusal::noContext};
    const qsizetype inserted = characterCount();
    // Context "world" against "hello world" compares 5 characters, yet all 11 are deleted.
    const qsizetype n = std::min({inserted, text::characterCount(*textBeforeCaret), maxComparedCharacters});
    if (n == 0) return Refuse{UndoRefusal::tailMismatch};
    if (!text::equal(text::suffixCharacters(*textBeforeCaret, n), text::suffixCharacters(text, n)))
        return Refuse{UndoRefusal::tailMismatch};
    return Delete{inserted};
}

}  // namespace orvelle
