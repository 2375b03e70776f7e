/*
 * Replaces the text before a caret in a field that can only be driven through asynchronous,
 * unreliable operations. The public call starts a coroutine that finds the old text, selects it,
 * types over it and polls the field to see whether the edit arrived. When the field cannot be
 * read, or a selection cannot be confirmed, it falls back to counted deletes followed by typing.
 * Each exit maps what was last seen to an outcome, and the old text is typed back if it vanished
 * with nothing in its place. One shared object holds the settings, both texts and the field for
 * the whole run.
 */
#include "core/TrailingReplace.h"

#include "core/Coroutine.h"
#include "core/Text.h"

#include <algorithm>

namespace orvelle {

namespace {

using namespace TrailingReplaceOutcomes;
using Outcome = TrailingReplaceOutcome;
using Snapshot = std::optional<TrailingFieldSnapshot>;
using co::Callback;
using co::Task;

// The units of a range decoded as text, with halves of surrogate pairs cut at the edges made U+FFFD.
QString unitsIn(const QString& text, UnitRange r) {
    // A range that starts or ends inside an emoji leaves half of its pair here. Each lone half is
    // swapped for one unit, so the length stays that of the range.
    QString s = text.mid(r.lower, r.length());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
        } else if (s[i].isSurrogate()) {
            s[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return s;
}

// The right end of a selection stands in for the caret, so this also holds while the needle itself
// is still selected.
bool exactBeforeCaret(const QString& needle, const TrailingFieldSnapshot& s) {
    return TextMatch::trailingRange(needle, s.selection.upper, s.text, false).has_value();
}

// Gives the field time to work through the keys: 5 characters wait 6 * 5 + 120 = 150 ms, and from
// 230 characters on the pause stays at 1500 ms.
std::chrono::milliseconds typingPause(qsizetype characters) {
    return std::chrono::milliseconds(std::min<qsizetype>(6 * characters + 120, 1500));
}

// State of one replacement. Its member coroutines use `this` across suspensions, so the object
// must outlive them; start() sees to that. The small wrappers below turn the field's callback
// operations into awaitable ones, each holding its own reference to the field.
class Run {
public:
    Run(TrailingReplace settings, QString old, QString replacement, std::shared_ptr<TrailingTextField> field)
        : s_(settings), old_(std::move(old)), new_(std::move(replacement)), field_(std::move(field)) {}

    Task<Outcome> run();

private:
    Callback<Snapshot> read() {
        return Callback<Snapshot>([f = field_](auto done) { f->snapshot(std::move(done)); });
    }
    Callback<bool> select(UnitRange r) {
        return Callback<bool>([f = field_, r](auto done) { f->select(r, std::move(done)); });
    }
    Callback<bool> extendLeft(qsizetype n) {
        return Callback<bool>([f = field_, n](auto done) { f->extendSelectionLeft(n, std::move(done)); });
    }
    Callback<bool> collapseRight() {
        return Callback<bool>([f = field_](auto done) { f->collapseSelectionRight(std::move(done)); });
    }
    Callback<bool> deleteBackward(qsizetype n) {
        return Callback<bool>([f = field_, n](auto done) { f->deleteBackward(n, std::move(done)); });
    }
    // Arguments of calls inside a co_await are lvalues or trivially destructible: GCC 12 destroys
    // non-trivial temporaries there twice.
    Callback<bool> type(const QString& text) {
        return Callback<bool>([f = field_, text](auto done) { f->type(text, std::move(done)); });
    }
    // The field's pause reports nothing, so true is supplied to fit the same awaitable type as the
    // key operations.
    Callback<bool> pause(Duration d) {
        return Callback<bool>([f = field_, d](auto done) { f->pause(d, [done] { done(true); }); });
    }

    // Polls the field until `condition` holds; an unreadable field ends the wait at once. Elapsed time is
    // the sum of the pauses. Every snapshot read is stored in `*latest` when given.
    using Condition = std::function<bool(const TrailingFieldSnapshot&)>;
    Task<bool> waitFor(Duration timeout, const Condition& condition, TrailingFieldSnapshot* latest);
    Task<Outcome> blind(qsizetype count);
    Task<Outcome> restoreCheck(const TrailingFieldSnapshot& base, UnitRange r, const TrailingFieldSnapshot& latest);

    TrailingReplace s_;
    QString old_, new_;
    std::shared_ptr<TrailingTextField> field_;
};

// Reads before looking at the time, so even a zero timeout checks once. With a 1 s timeout and 40
// ms polls that makes 26 reads and 25 pauses; with 300 ms it makes 9 reads and 8 pauses, as 280 is
// still short of the limit. False means either a timeout or an unreadable field, and `latest` then
// keeps the last snapshot that could be read. `condition` is held by reference, so callers keep it
// in a named local until the wait ends.
Task<bool> Run::waitFor(Duration timeout, const Condition& condition, TrailingFieldSnapshot* latest) {
    Duration elapsed{0};
    for (;;) {
        Snapshot snap = co_await read();
        if (!snap) co_return false;
        if (latest) *latest = *snap;
        if (condition(*snap)) co_return true;
        if (elapsed >= timeout) co_return false;
        co_await pause(s_.pollInterval);
        elapsed += s_.pollInterval;
    }
}

// Works without knowing what stands before the caret, so `count` must be the length of the old
// text in characters, not units. A refused delete is reported as a refusal, but refused typing
// after an accepted delete is Lost, because the old text may already be gone. The closing read can
// only raise the result to verified; without a match the replacement is still reported,
// unverified.
Task<Outcome> Run::blind(qsizetype count) {
    const bool deleted = co_await deleteBackward(count);
    if (!deleted) co_return Refused{TrailingReplaceRefusal::keysRefused};
    co_await pause(typingPause(count));
    const bool typed = co_await type(new_);
    if (!typed) co_return Lost{};
    co_await pause(typingPause(text::characterCount(new_)));
    Snapshot snap = co_await read();
    if (snap && snap->selection.isEmpty()) {
        if (auto found = TextMatch::trailingRange(new_, snap->selection.upper, snap->text, true))
            co_return Replaced{true, unitsIn(snap->text, *found)};
    }
    co_return Replaced{false, new_};
}

Task<Outcome> Run::restoreCheck(const TrailingFieldSnapshot& base, UnitRange r, const TrailingFieldSnapshot& latest) {
    // The right side is the length left once the old text is gone. For "one twoo" with range 4-8
    // that is 4: a field now reading "one " gets the old text back, while a longer one has
    // received something in its place and typing more would add to it.
    if (latest.text.size() > base.text.size() - r.length()) co_return Replaced{false, new_};
    // The old text was removed and nothing replaced it: put it back.
    const bool typed = co_await type(old_);
    if (!typed) co_return Lost{};
    // A fuzzy match is enough here, since the field may alter the old text slightly as it is typed
    // back.
    const Condition oldIsBack = [old = old_](const TrailingFieldSnapshot& s) {
        return TextMatch::trailingRange(old, s.selection.upper, s.text, true).has_value();
    };
    const bool back = co_await waitFor(s_.confirmTimeout, oldIsBack, nullptr);
    if (back) co_return Restored{};
    co_return Lost{};
}

Task<Outcome> Run::run() {
    if (old_.isEmpty()) co_return Refused{TrailingReplaceRefusal::nothingToReplace};
    // This comparison respects case while the searches below ignore it, so a change of case alone
    // still goes through the whole edit.
    if (TextMatch::equivalent(old_, new_)) co_return Unchanged{};

    Snapshot first = co_await read();
    if (!first) {
        Outcome o = co_await blind(text::characterCount(old_));
        co_return o;
    }
    TrailingFieldSnapshot base = *first;
    std::optional<UnitRange> r = TextMatch::trailingRange(old_, base.selection.upper, base.text, false);
    if (!r) {
        const Condition oldBeforeCaret = [old = old_](const TrailingFieldSnapshot& s) { return exactBeforeCaret(old, s); };
        // Storing each read in `base` matters: the range found next must refer to the text as it
        // is now, not as it was at the first read.
        const bool settled = co_await waitFor(s_.settleTimeout, oldBeforeCaret, &base);
        if (settled) r = TextMatch::trailingRange(old_, base.selection.upper, base.text, false);
        // The fuzzy search waits until the exact one has had its time, or text still arriving
        // could be matched half-finished.
        if (!r) r = TextMatch::trailingRange(old_, base.selection.upper, base.text, true);
        // The field can be read and the old text is not before the caret: deleting blindly here would
        // remove whatever the user has there, so touch nothing.
        if (!r) co_return Refused{TrailingReplaceRefusal::nothingToReplace};
    }
    const UnitRange range = *r;
    // Counts for keys come from what the field really holds. After a fuzzy match this can differ
    // in length from the old text asked for.
    const QString current = unitsIn(base.text, range);
    const Condition selectionIsRange = [range](const TrailingFieldSnapshot& s) { return s.selection == range; };

    bool confirmed = false;
    const bool selected = co_await select(range);
    // An accepted selection proves nothing until the field reports it, so it is polled for; a
    // refused one goes straight to the keys.
    if (selected) confirmed = co_await waitFor(s_.confirmTimeout, selectionIsRange, nullptr);
    if (!confirmed) {
        const bool extended = co_await extendLeft(text::characterCount(current));
        if (!extended) co_return Refused{TrailingReplaceRefusal::keysRefused};
        confirmed = co_await waitFor(s_.confirmTimeout, selectionIsRange, nullptr);
        if (!confirmed) {
            Snapshot now = co_await read();
            // Deleting with a selection standing would remove all of it in the first step and put
            // the count off, so the caret is restored first.
            if (now && !now->selection.isEmpty()) co_await collapseRight();
            Outcome o = co_await blind(text::characterCount(current));
            co_return o;
        }
    }

    const bool typed = co_await type(new_);
    if (!typed) {
        // Leaves a caret rather than a selection that the user's next key would overwrite.
        co_await collapseRight();
        co_return Refused{TrailingReplaceRefusal::keysRefused};
    }

    TrailingFieldSnapshot latest = base;
    // The search skips spaces and line feeds before the caret, so a replacement made only of them is
    // confirmed by the field reading exactly as the edit leaves it.
    const TrailingFieldSnapshot edited{base.text.left(range.lower) + new_ + base.text.mid(range.upper),
                                       {range.lower + new_.size(), range.lower + new_.size()}};
    // The empty selection is what tells a finished edit from a pending one. When "Say Hello"
    // becomes "say hello", the selected old text already matches the new one, as case is ignored,
    // and would otherwise be confirmed before anything was typed.
    const Condition newBeforeCaret = [replacement = new_, edited](const TrailingFieldSnapshot& s) {
        return s.selection.isEmpty() && (s == edited || exactBeforeCaret(replacement, s));
    };
    const bool landed = co_await waitFor(s_.confirmTimeout, newBeforeCaret, &latest);
    if (landed) {
        // Prefers the field's own spelling of the replacement in the report; the comparison with
        // `edited` is left for text the search cannot find.
        if (auto found = TextMatch::trailingRange(new_, latest.selection.upper, latest.text, false))
            co_return Replaced{true, unitsIn(latest.text, *found)};
        if (latest == edited) co_return Replaced{true, new_};
    }
    if (latest.selection.isEmpty()) {
        if (auto found = TextMatch::trailingRange(new_, latest.selection.upper, latest.text, true))
            co_return Replaced{true, unitsIn(latest.text, *found)};
    }

    // The typing did not show. A refusal says the field is as it was, so it is given only when it is.
    const UnitRange l = latest.selection;
    // Finding the old text before the caret is not proof enough. If "aa" had its last a replaced
    // by a no-break space, the search skips that space and finds the first a, but the changed text
    // sends the run on to restoreCheck. There 2 units against 2 - 1 give an unverified
    // replacement.
    const bool untouched = latest.text == base.text;
    if (l == range && untouched) {
        co_await collapseRight();
        co_return Refused{TrailingReplaceRefusal::typingDidNotLand};
    }
    if (l.isEmpty() && l.upper == range.upper) {
        if (untouched && exactBeforeCaret(old_, latest)) co_return Refused{TrailingReplaceRefusal::typingDidNotLand};
    } else if (!l.isEmpty() && untouched) {
        if (TextMatch::trailingRange(old_, l.upper, latest.text, true)) {
            co_await collapseRight();
            co_return Refused{TrailingReplaceRefusal::typingDidNotLand};
        }
    }
    Outcome o = co_await restoreCheck(base, range, latest);
    co_return o;
}

// Takes the pointer by value so that it lives in this coroutine's frame, which keeps the Run alive
// until its outcome is ready.
co::Task<Outcome> start(std::shared_ptr<Run> run) {
    Outcome o = co_await run->run();
    co_return o;
}

}  // namespace

// The settings are copied into the run, so the TrailingReplace itself may be a temporary that is
// gone before `done` is called.
void TrailingReplace::run(const QString& old, const QString& replacement, std::shared_ptr<TrailingTextField> field,
                          std::function<void(TrailingReplaceOutcome)> done) const {
    co::drive(start(std::make_shared<Run>(*this, old, replacement, std::move(field))), std::move(done));
}

}  // namespace orvelle
