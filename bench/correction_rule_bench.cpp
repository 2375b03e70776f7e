// How long learning from one edit takes at the largest texts the learner accepts (200 words a side).
#include "core/CorrectionRule.h"

#include <benchmark/benchmark.h>

using namespace orvelle;

namespace {

QStringList dictatedWords() {
    const QStringList vocabulary{"please", "send", "teh", "report", "to", "jon", "and", "sara", "before", "the",
                                 "meeting", QString::fromUtf16(u"caf\u00e9"), "on", "thursday", "we", "will",
                                 "discuss", "kubernetis", "budget", "plans"};
    QStringList out;
    for (int i = 0; i < 200; ++i) out << vocabulary[i % vocabulary.size()];
    return out;
}

QSet<QString> known() {
    QSet<QString> k;
    for (int i = 0; i < 2'000; ++i) k.insert(QString("known phrase %1").arg(i));
    return k;
}

// Ten misheard words corrected across a 200-word dictation.
void BM_LongEditWithCorrections(benchmark::State& state) {
    const QStringList before = dictatedWords();
    QStringList after = before;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] == "teh") after[i] = "the";
        else if (after[i] == "jon") after[i] = "John";
        else if (after[i] == "kubernetis") after[i] = "Kubernetes";
    }
    const QString dictated = before.join(' '), edited = after.join(' ');
    const QSet<QString> phrases = known();
    for (auto _ : state) {
        auto attempt = CorrectionRule::learn(dictated, edited, phrases);
        benchmark::DoNotOptimize(attempt);
        if (!std::holds_alternative<std::vector<CorrectionRule::Rule>>(attempt.outcome))
            state.SkipWithError("expected rules");
    }
}

// The user replaced the whole text: every word differs, so the table is full and one large run is judged.
void BM_LongEditRewrittenWhole(benchmark::State& state) {
    const QString dictated = dictatedWords().join(' ');
    QStringList other;
    for (int i = 0; i < 200; ++i) other << QString("word%1").arg(i);
    const QString edited = other.join(' ');
    const QSet<QString> phrases = known();
    for (auto _ : state) {
        auto attempt = CorrectionRule::learn(dictated, edited, phrases);
        benchmark::DoNotOptimize(attempt);
    }
}

}  // namespace

BENCHMARK(BM_LongEditWithCorrections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongEditRewrittenWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
