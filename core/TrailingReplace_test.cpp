/*
 * Runs the replacement against an in-memory editor whose switches make it ignore, refuse, swallow
 * or alter operations. Each test sets up a field, runs one replacement and compares the outcome
 * with the text left behind, and often with the log of operations. Read counts and summed pauses
 * are asserted as well, which pins the polling schedule without real waiting. The fake answers
 * either inside the call or from the event loop, so the same flow can be driven both ways.
 */
#include "core/TrailingReplace.h"
#include "core/Text.h"
#include "testing/EventLoop.h"
#include "testing/QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace std::chrono_literals;
using namespace TrailingReplaceOutcomes;

namespace {

// An editable field in memory that behaves like a plain text editor, with switches for the ways real
// fields misbehave. Answers at once, or later from the event loop (`deferred`).
class FakeField : public TrailingTextField {
public:
    QString text;
    UnitRange selection;
    // The switches come in two kinds. The "Works" ones, when false, make an operation report
    // success and do nothing, which only a later read can reveal. The "Refused" ones make it
    // report failure and leave the text and selection alone. keysRefused covers extending and
    // deleting; typing has its own switch.
    bool readable = true;
    int unreadableAfterReads = -1;      // reads after which the fieldInTrailingReplace cannot be read any more
    bool selectWorks = true, selectRefused = false;
    bool extendWorks = true, keysRefused = false;
    bool typeRefused = false;
    int typesSwallowed = 0;             // accepted, but the text never lands (the selection is removed)
    int typesIgnored = 0;               // accepted, nothing changes
    std::function<QString(QString)> typedAs;  // what the fieldInTrailingReplace makes of typed text (autocorrect, say)
    // Runs after the read is counted and before the snapshot is taken, so a change made here shows
    // in that same read.
    std::function<void(FakeField&)> onRead;
    bool deferred = false;
    int reads = 0;
    // Sum of the pauses asked for. No time really passes, so a wait of a second costs the tests
    // nothing.
    Duration paused{0};
    // Records selecting, extending, collapsing, deleting and typing in call order, refused calls
    // included. Reads and pauses are kept out and counted separately.
    QStringList ops;

    FakeField(QString t, qsizetype caret) : text(std::move(t)), selection{caret, caret} {}

    void snapshot(std::function<void(std::optional<TrailingFieldSnapshot>)> done) override {
        ++reads;
        if (onRead) onRead(*this);
        const bool ok = readable && (unreadableAfterReads < 0 || reads <= unreadableAfterReads);
        // The snapshot is copied now even when it is delivered later, so a deferred answer shows
        // the field as it was at the time of the call.
        answer(std::move(done), ok ? std::optional<TrailingFieldSnapshot>({text, selection}) : std::nullopt);
    }
    void select(UnitRange r, std::function<void(bool)> done) override {
        ops << QString("select %1-%2").arg(r.lower).arg(r.upper);
        if (selectWorks && !selectRefused) selection = r;
        answer(std::move(done), !selectRefused);
    }
    void extendSelectionLeft(qsizetype count, std::function<void(bool)> done) override {
        ops << QString("extend %1").arg(count);
        if (!keysRefused && extendWorks) {
            const auto b = text::characterBoundaries(text);
            auto it = std::find(b.begin(), b.end(), selection.lower);
            // Moves the left edge by whole characters and keeps the right edge fixed. The index is
            // clamped at 0, so a count larger than the text before the selection stops at its
            // start.
            const auto index = std::max<qsizetype>(0, qsizetype(it - b.begin()) - count);
            selection.lower = b[std::size_t(index)];
        }
        answer(std::move(done), !keysRefused);
    }
    void collapseSelectionRight(std::function<void(bool)> done) override {
        ops << "collapse";
        selection = {selection.upper, selection.upper};
        answer(std::move(done), true);
    }
    void deleteBackward(qsizetype count, std::function<void(bool)> done) override {
        ops << QString("delete %1").arg(count);
        for (qsizetype i = 0; !keysRefused && i < count; ++i) {
            // As in a real editor, a standing selection is removed by the first delete and uses up
            // one of the count. With a caret, the last but one boundary is the start of the
            // character before it; fewer than two boundaries mean there is nothing left to delete.
            if (selection.isEmpty()) {
                const auto b = text::characterBoundaries(text.left(selection.lower));
                if (b.size() < 2) break;
                selection.lower = b[b.size() - 2];
            }
            removeSelection();
        }
        answer(std::move(done), !keysRefused);
    }
    void type(const QString& t, std::function<void(bool)> done) override {
        ops << "type " + t;
        if (!typeRefused) {
            // Ignored typing is used up before swallowed typing. The counters go down with each
            // call, so a test can let the first attempt fail and a later one, such as typing the
            // old text back, succeed.
            if (typesIgnored > 0) {
                --typesIgnored;
            } else if (typesSwallowed > 0) {
                --typesSwallowed;
                removeSelection();
            } else {
                removeSelection();
                // The caret lands after the altered text, so a typedAs that changes the length
                // still leaves a consistent field.
                const QString landed = typedAs ? typedAs(t) : t;
                text.insert(selection.lower, landed);
                selection = {selection.lower + landed.size(), selection.lower + landed.size()};
            }
        }
        answer(std::move(done), !typeRefused);
    }
    void pause(Duration d, std::function<void()> done) override {
        paused += d;
        if (deferred)
            QMetaObject::invokeMethod(qApp, std::move(done), Qt::QueuedConnection);
        else
            done();
    }

private:
    void removeSelection() {
        text.remove(selection.lower, selection.length());
        selection = {selection.lower, selection.lower};
    }
    // The value is captured by copy because a deferred answer runs after the calling function has
    // returned.
    template <typename T>
    void answer(std::function<void(T)> done, T value) {
        if (deferred)
            QMetaObject::invokeMethod(qApp, [done = std::move(done), value] { done(value); }, Qt::QueuedConnection);
        else
            done(value);
    }
};

TrailingReplaceOutcome replace(const std::shared_ptr<FakeField>& fieldInTrailingReplace, const QString& old, const QString& replacement) {
    std::optional<TrailingReplaceOutcome> outcome;
    TrailingReplace().run(old, replacement, fieldInTrailingReplace, [&](TrailingReplaceOutcome o) { outcome = o; });
    // With immediate answers the outcome is already set when run() returns. Deferred ones need the
    // event loop to turn, and this function must not return earlier, as the callback writes to a
    // local variable. If nothing arrives, the expectation fails and Lost is only a filler.
    if (!outcome) {
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return outcome.has_value(); }));
    }
    return outcome.value_or(Lost{});
}

// A negative caret means the end of the text.
std::shared_ptr<FakeField> fieldInTrailingReplace(const QString& text, qsizetype caret = -1) {
    return std::make_shared<FakeField>(text, caret < 0 ? text.size() : caret);
}

}  // namespace

// Both early exits come before the first read, which the counter and the empty log confirm.
TEST(TrailingReplace, NothingToDoTouchesNothing) {
    auto f = fieldInTrailingReplace("it's fine");
    EXPECT_EQ(replace(f, "", "x"), TrailingReplaceOutcome(Refused{TrailingReplaceRefusal::nothingToReplace}));
    EXPECT_EQ(replace(f, QString::fromUtf16(u"it\u2019s \u2014 fine"), "it's - fine"), TrailingReplaceOutcome(Unchanged{}));
    EXPECT_EQ(f->reads, 0);
    EXPECT_TRUE(f->ops.isEmpty());
}

// The caret stands after the space and line feed, yet only 6-11 is selected, so the trailing white
// space survives the edit. The second case differs in case alone and must count as a real change.
TEST(TrailingReplace, SelectsTypesAndConfirms) {
    for (bool deferred : {false, true}) {
        auto f = fieldInTrailingReplace("Hello wrold \n");
        f->deferred = deferred;
        EXPECT_EQ(replace(f, "wrold", "world"), TrailingReplaceOutcome(Replaced{true, "world"})) << deferred;
        EXPECT_EQ(f->text, "Hello world \n");
        EXPECT_EQ(f->ops, QStringList({"select 6-11", "type world"}));
    }
    auto cased = fieldInTrailingReplace("Say Hello");
    EXPECT_EQ(replace(cased, "Say Hello", "say hello"), TrailingReplaceOutcome(Replaced{true, "say hello"}));
}

TEST(TrailingReplace, WaitsForTheOldTextToSettleThenTriesFuzzy) {
    auto late = fieldInTrailingReplace("Note: ");
    // Read 1 and the first read of the settle wait still see "Note: ". The old text appears on
    // read 3, so the wait succeeds and the range must come from that newer snapshot.
    late->onRead = [](FakeField& f) {
        if (f.reads == 3) {
            f.text += "teh plan";
            f.selection = {f.text.size(), f.text.size()};
        }
    };
    EXPECT_EQ(replace(late, "teh plan", "the plan"), TrailingReplaceOutcome(Replaced{true, "the plan"}));
    EXPECT_EQ(late->text, "Note: the plan");

    // "wrold" is two edits from "world", so the exact search fails through the whole settle wait
    // before the fuzzy one accepts it.
    auto close = fieldInTrailingReplace("we said hello wrold");
    EXPECT_EQ(replace(close, "hello world", "Hello, world!"), TrailingReplaceOutcome(Replaced{true, "Hello, world!"}));
    EXPECT_EQ(close->text, "we said Hello, world!");
    EXPECT_EQ(close->reads, 1 + 9 + 1 + 1);  // first read, the settle wait, selection and typing confirmed
}

TEST(TrailingReplace, ReadableFieldWithoutTheOldTextIsLeftAlone) {
    // The user moved the caret or typed on: deleting blindly would destroy their text.
    auto f = fieldInTrailingReplace("completely unrelated text the user typed");
    EXPECT_EQ(replace(f, "draft sentence", "final sentence"),
              TrailingReplaceOutcome(Refused{TrailingReplaceRefusal::nothingToReplace}));
    EXPECT_EQ(f->text, "completely unrelated text the user typed");
    EXPECT_TRUE(f->ops.isEmpty());
    EXPECT_EQ(f->reads, 1 + 9);
    // Nine reads need eight pauses between them: 320 ms is the first multiple of 40 that reaches
    // the 300 ms settle timeout.
    EXPECT_EQ(f->paused, 8 * 40ms);
}

TEST(TrailingReplace, UnreadableFieldGetsTheBlindReplacement) {
    auto f = fieldInTrailingReplace(QString::fromUtf16(u"x h\u00e9llo"));
    f->readable = false;
    // The old text has six units but five characters, since its accent is a separate mark.
    // Deleting six would also take the space after x.
    EXPECT_EQ(replace(f, QString::fromUtf16(u"he\u0301llo"), "hi"), TrailingReplaceOutcome(Replaced{false, "hi"}));
    EXPECT_EQ(f->ops, QStringList({"delete 5", "type hi"}));
    EXPECT_EQ(f->text, "x hi");
    // The two typing pauses: 6 * 5 + 120 after deleting five characters and 6 * 2 + 120 after
    // typing two.
    EXPECT_EQ(f->paused, 150ms + 132ms);

    auto refused = fieldInTrailingReplace("abc");
    refused->readable = false;
    refused->keysRefused = true;
    EXPECT_EQ(replace(refused, "abc", "x"), TrailingReplaceOutcome(Refused{TrailingReplaceRefusal::keysRefused}));
    // Deleting is accepted here and typing is not, so the outcome has to admit that the old text
    // is gone.
    auto lost = fieldInTrailingReplace("abc");
    lost->readable = false;
    lost->typeRefused = true;
    EXPECT_EQ(replace(lost, "abc", "x"), TrailingReplaceOutcome(Lost{}));
}

// Three steps down the same ladder: keys take over when selecting has no effect, a refusal of both
// ends the run with the text intact, and when neither moves the selection the run deletes by
// count. That last path still ends verified because this field can be read afterwards.
TEST(TrailingReplace, SelectionFallbacks) {
    auto keys = fieldInTrailingReplace("one twoo");
    keys->selectWorks = false;  // accepted but ignored: the keys do it
    EXPECT_EQ(replace(keys, "twoo", "two"), TrailingReplaceOutcome(Replaced{true, "two"}));
    EXPECT_EQ(keys->ops, QStringList({"select 4-8", "extend 4", "type two"}));
    EXPECT_EQ(keys->reads, 1 + 26 + 1 + 1);  // a selection that never confirms costs 26 reads

    auto refused = fieldInTrailingReplace("one twoo");
    refused->selectRefused = true;
    refused->keysRefused = true;
    EXPECT_EQ(replace(refused, "twoo", "two"), TrailingReplaceOutcome(Refused{TrailingReplaceRefusal::keysRefused}));
    EXPECT_EQ(refused->text, "one twoo");

    auto stuck = fieldInTrailingReplace("one twoo");
    stuck->selectWorks = false;
    stuck->extendWorks = false;
    EXPECT_EQ(replace(stuck, "twoo", "two"), TrailingReplaceOutcome(Replaced{true, "two"}));
    EXPECT_EQ(stuck->ops, QStringList({"select 4-8", "extend 4", "delete 4", "type two"}));
    EXPECT_EQ(stuck->text, "one two");
}

// What separates these cases is the state left after typing fails: still selected, emptied,
// emptied twice, or longer than expected. The first two outcomes promise an unchanged field, so
// they are checked together with the closing collapse that drops the selection.
TEST(TrailingReplace, TypingThatDoesNotLand) {
    auto refused = fieldInTrailingReplace("one twoo");
    refused->typeRefused = true;
    EXPECT_EQ(replace(refused, "twoo", "two"), TrailingReplaceOutcome(Refused{TrailingReplaceRefusal::keysRefused}));
    EXPECT_EQ(refused->ops.last(), "collapse");

    auto ignored = fieldInTrailingReplace("one twoo");
    ignored->typesIgnored = 1;  // still selected as before
    EXPECT_EQ(replace(ignored, "twoo", "two"), TrailingReplaceOutcome(Refused{TrailingReplaceRefusal::typingDidNotLand}));
    EXPECT_EQ(ignored->ops.last(), "collapse");
    EXPECT_EQ(ignored->text, "one twoo");

    auto swallowed = fieldInTrailingReplace("one twoo");
    // The field is left as "one ", 4 units, which is no more than the 8 - 4 expected with the old
    // text removed, so it is typed back. That second typing lands because the counter has reached
    // zero.
    swallowed->typesSwallowed = 1;  // the old text went, the new never came: type the old back
    EXPECT_EQ(replace(swallowed, "twoo", "two"), TrailingReplaceOutcome(Restored{}));
    EXPECT_EQ(swallowed->text, "one twoo");

    auto gone = fieldInTrailingReplace("one twoo");
    // The second swallow takes the restoring text too, so the confirm wait runs out and the run
    // ends in Lost.
    gone->typesSwallowed = 2;
    EXPECT_EQ(replace(gone, "twoo", "two"), TrailingReplaceOutcome(Lost{}));
    EXPECT_EQ(gone->text, "one ");

    auto grown = fieldInTrailingReplace("one twoo");
    grown->onRead = [](FakeField& f) {
        // The caret at 0 leaves nothing before it to match, so the new text cannot be confirmed.
        // The field's 23 units exceed the 4 left without the old text, which stops the run from
        // typing the old text into it.
        if (f.text == "one two") f.text = "one two (autocorrected)", f.selection = {0, 0};
    };
    EXPECT_EQ(replace(grown, "twoo", "two"), TrailingReplaceOutcome(Replaced{false, "two"}));
}

// Spaces and line feeds are skipped when the text before the caret is matched, so a replacement made only
// of them can never be found; an outcome that says nothing changed must still mean the field is as it was.
TEST(TrailingReplace, OnlyWhitespaceTypedIsReportedAsTheChangeItMade) {
    struct Case {
        QString old, replacement, text;
        std::function<QString(QString)> typedAs;
        TrailingReplaceOutcome outcome;
        QString after;
    };
    // Keeps the length while changing the character, so the field differs from the expected edit
    // yet still normalises to a space.
    const auto noBreak = [](QString t) { return t.replace(u' ', QChar(0x00A0)); };
    const std::vector<Case> cases{
        {"a", " ", "aa", {}, Replaced{true, " "}, "a "},
        {"b", "\n", "ab", {}, Replaced{true, "\n"}, "a\n"},
        {"word", "  ", "a word", {}, Replaced{true, "  "}, "a   "},
        // The field turns the space into a no-break space: the old text still seems to stand before it.
        {"a", " ", "aa", noBreak, Replaced{false, " "}, QString::fromUtf16(u"a\u00a0")},
    };
    for (const Case& c : cases) {
        auto f = fieldInTrailingReplace(c.text);
        f->typedAs = c.typedAs;
        EXPECT_EQ(replace(f, c.old, c.replacement), c.outcome) << c.old.toStdString() << " in " << c.text.toStdString();
        EXPECT_EQ(f->text, c.after) << c.old.toStdString() << " in " << c.text.toStdString();
    }
}

// With both selection methods ignored, the run would normally sit through two full waits. Here the
// silence cuts them short and the blind path finishes the work without a closing check, hence the
// unverified result.
TEST(TrailingReplace, FieldThatStopsAnsweringEndsTheWaitAtOnce) {
    auto f = fieldInTrailingReplace("one twoo");
    f->selectWorks = false;
    f->extendWorks = false;
    f->unreadableAfterReads = 2;
    EXPECT_EQ(replace(f, "twoo", "two"), TrailingReplaceOutcome(Replaced{false, "two"}));
    // First read, two in the selection wait until the field goes silent, one in the next wait, the read
    // before the blind path and its check: no wait polls a field that does not answer.
    EXPECT_EQ(f->reads, 6);
    // One poll pause before the field goes silent, then 6 * 4 + 120 for the delete and 6 * 3 + 120
    // for the typing.
    EXPECT_EQ(f->paused, 40ms + 144ms + 138ms);
}
