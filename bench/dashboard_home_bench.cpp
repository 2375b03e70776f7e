// How long the window stands still while Home opens and every call it makes to the control plane
// fails: answered with megabytes (which the transport stops unread), or with a plain server error. The
// time reported is the longest the event loop went without turning, over the whole opening.
#include "app/testsupport/SignedInDashboard.h"

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace orvelle::testing;

namespace {

void homeOpening(benchmark::State& state, const HttpReply& answer) {
    for (auto _ : state) {
        SignedInDashboard home;
        home.cp.server.setHandler([answer](const HttpRequest&) { return answer; });
        const std::chrono::milliseconds stall = home.openHomeUntilItsCallsFailed();
        state.SetIterationTime(std::chrono::duration<double>(stall).count());
    }
}

void BM_HomeWithOutsizedAnswers(benchmark::State& state) {
    homeOpening(state, HttpReply::json(200, SignedInDashboard::outsizedAnswer()));
}
void BM_HomeWithFailingAnswers(benchmark::State& state) {
    homeOpening(state, HttpReply::json(500, R"({"detail":"It all fell over."})"));
}
BENCHMARK(BM_HomeWithOutsizedAnswers)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeWithFailingAnswers)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
