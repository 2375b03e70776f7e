#pragma once

#include "core/Clock.h"
#include "core/TextMatch.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orvelle {

struct TrailingFieldSnapshot {
    QString text;         // the field's whole value
    UnitRange selection;  // UTF-16 units; empty is a caret
    friend bool operator==(const TrailingFieldSnapshot&, const TrailingFieldSnapshot&) = default;
};

// The focused text field as the replacement sees it: it can read the value and selection, move the
// selection with keys, delete and type. Every operation reports through `done`, exactly once, on the
// caller's thread (at once or later). Counts are user-perceived characters.
class TrailingTextField {
public:
    virtual ~TrailingTextField() = default;
    // None when the field cannot be read.
    virtual void snapshot(std::function<void(std::optional<TrailingFieldSnapshot>)> done) = 0;
    virtual void select(UnitRange range, std::function<void(bool)> done) = 0;
    virtual void extendSelectionLeft(qsizetype count, std::function<void(bool)> done) = 0;
    virtual void collapseSelectionRight(std::function<void(bool)> done) = 0;
    virtual void deleteBackward(qsizetype count, std::function<void(bool)> done) = 0;
    // Types at the caret, replacing the selection.
    virtual void type(const QString& text, std::function<void(bool)> done) = 0;
    virtual void pause(Duration duration, std::function<void()> done) = 0;
};

enum class TrailingReplaceRefusal { nothingToReplace, typingDidNotLand, keysRefused };

namespace TrailingReplaceOutcomes {
struct Replaced {
    bool verified = false;
    QString text;
    friend bool operator==(const Replaced&, const Replaced&) = default;
};
struct Refused {
    TrailingReplaceRefusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
};
struct Unchanged {
    friend bool operator==(const Unchanged&, const Unchanged&) = default;
};
struct Restored {
    friend bool operator==(const Restored&, const Restored&) = default;
};
struct Lost {
    friend bool operator==(const Lost&, const Lost&) = default;
};
}  // namespace TrailingReplaceOutcomes
using TrailingReplaceOutcome =
    std::variant<TrailingReplaceOutcomes::Replaced, TrailingReplaceOutcomes::Refused, TrailingReplaceOutcomes::Unchanged,
                 TrailingReplaceOutcomes::Restored, TrailingReplaceOutcomes::Lost>;

// Puts one text in place of another that stands just before the caret of somebody else's field: find,
// select, type over, confirm, and put the old text back when the replacement fails half-way.
struct TrailingReplace {
    Duration confirmTimeout = std::chrono::seconds(1);
    Duration settleTimeout = std::chrono::milliseconds(300);
    Duration pollInterval = std::chrono::milliseconds(40);

    // Reports one outcome through `done`. The field is kept alive until then.
    void run(const QString& old, const QString& replacement, std::shared_ptr<TrailingTextField> field,
             std::function<void(TrailingReplaceOutcome)> done) const;
};

}  // namespace orvelle
