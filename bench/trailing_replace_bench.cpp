// How long the replacement's search for the old text takes before the caret of a large field.
#include "core/TextMatch.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace orvelle;

namespace {

// Prose of about `units` UTF-16 units, with typographic quotes and dashes the normaliser must map.
QString prose(qsizetype units) {
    const QStringList words{"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "while",
                            QString::fromUtf16(u"it\u2019s"), "raining", QString::fromUtf16(u"\u2014"), "again"};
    QString out;
    for (int i = 0; out.size() < units; ++i) out += words[i % words.size()] + (i % 17 == 16 ? "\n" : " ");
    return out.left(units);
}

const QString kSentence = "We should move the quarterly review to Thursday afternoon so that the whole team can join, "
                          "and please send the updated figures to everyone before the meeting starts tomorrow.";

struct Field {
    QString text;
    qsizetype caret;
};

Field fieldEndingWith(const QString& tail) {
    QString text = prose(20'000 - tail.size()) + tail;
    return {text, text.size()};
}

void run(benchmark::State& state, const QString& needle, const Field& field, bool expectFound) {
    for (auto _ : state) {
        auto r = TextMatch::trailingRange(needle, field.caret, field.text, true);
        benchmark::DoNotOptimize(r);
        if (r.has_value() != expectFound) state.SkipWithError("unexpected search result");
    }
}

void BM_ExactMatch(benchmark::State& state) { run(state, kSentence, fieldEndingWith(" " + kSentence), true); }

// The field shows the sentence with a few edits (the platform's autocorrect, a typo): the fuzzy search.
void BM_FuzzyMatch(benchmark::State& state) {
    QString edited = kSentence;
    edited.replace("quarterly", "quartely").replace("afternoon", "after noon").replace("figures", "figure");
    run(state, kSentence, fieldEndingWith(" " + edited), true);
}

// The old text is not there at all: every window is measured and refused.
void BM_FuzzyMiss(benchmark::State& state) { run(state, kSentence, fieldEndingWith(" " + prose(300)), false); }

// A needle beyond 300 units is compared by word overlap.
void BM_LongNeedle(benchmark::State& state) {
    const QString needle = prose(4'000).trimmed();
    QString shown = needle;
    shown.replace("lazy", "hazy");
    run(state, needle, fieldEndingWith(" " + shown), true);
}

}  // namespace

BENCHMARK(BM_ExactMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuzzyMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuzzyMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNeedle)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
