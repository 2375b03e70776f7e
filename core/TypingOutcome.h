#pragma once

#include <QtGlobal>

namespace orvelle {

// How far synthetic typing of a text got: its first `units` UTF-16 units were posted and nothing after
// them; `complete` when that is the whole text. Typing that stops part-way does not go on later, so the
// rest, text.mid(units), is exactly what the target still lacks.
struct TypingOutcome {
    qsizetype units = 0;
    bool complete = false;
    friend bool operator==(const TypingOutcome&, const TypingOutcome&) = default;
};

}  // namespace orvelle
