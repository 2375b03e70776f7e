/*
 * Runs a table of insertions, current documents and texts before the caret through the undo
 * decision and compares each result with the expected variant. The recorded time is the same in
 * each row and plays no part in the outcome.
 */
#include "core/UndoDecision.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace UndoDecisions;

TEST(UndoDecision, Rules) {
    const QUuid doc = QUuid::createUuid();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // Its context row is "zz" plus 250 y. The two texts differ at the 251st character from the
    // end, just beyond the compared part, so the whole 300 is deleted.
    const QString long300 = QString(50, u'x') + QString(250, u'y');
    const QString tail250 = QString(250, u'y');
    // The emoji row expects 4 although its text has 7 UTF-16 units: o, k, a space, and a thumb
    // with its skin tone as one character.
    struct Case {
        const char* name;
        UndoableInsertion target;
        std::optional<QUuid> current;
        std::optional<QString> before;
        UndoDecision expected;
    } cases[] = {
        {"recorded without a document", {"hello", std::nullopt, when}, doc, QString("hello"), Refuse{UndoRefusal::documentChanged}},
        {"no current document", {"hello", doc, when}, std::nullopt, QString("hello"), Refuse{UndoRefusal::documentChanged}},
        {"another document", {"hello", doc, when}, QUuid::createUuid(), QString("hello"), Refuse{UndoRefusal::documentChanged}},
        {"no text before the caret", {"hello", doc, when}, doc, std::nullopt, Refuse{UndoRefusal::noContext}},
        {"empty text before the caret", {"hello", doc, when}, doc, QString(""), Refuse{UndoRefusal::noContext}},
        {"empty insertion", {"", doc, when}, doc, QString("abc"), Refuse{UndoRefusal::tailMismatch}},
        {"tail matches", {"hello world", doc, when}, doc, QString("I said hello world"), Delete{11}},
        {"typed after the insertion", {"hello world", doc, when}, doc, QString("hello world!"), Refuse{UndoRefusal::tailMismatch}},
        {"only the last 250 compared", {long300, doc, when}, doc, QString("zz") + tail250, Delete{300}},
        {"shorter context still deletes all", {"hello world", doc, when}, doc, QString("world"), Delete{11}},
        {"characters, not units", {QString::fromUtf16(u"ok \U0001f44d\U0001f3fd"), doc, when}, doc,
         QString::fromUtf16(u"\U0001f44d\U0001f3fd"), Delete{4}},
        {"canonically equal tail", {QString::fromUtf16(u"caf\u00e9"), doc, when}, doc,
         QString::fromUtf16(u"un cafe\u0301"), Delete{4}},
        {"a partial cluster is no match", {QString::fromUtf16(u"\U0001f3fd"), doc, when}, doc,
         QString::fromUtf16(u"\U0001f44d\U0001f3fd"), Refuse{UndoRefusal::tailMismatch}},
    };
    // The row's name is printed on a mismatch, and the rows after it still run.
    for (const auto& c : cases) EXPECT_EQ(c.target.decide(c.current, c.before), c.expected) << c.name;
}
