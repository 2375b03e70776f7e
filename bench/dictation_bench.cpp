// The dictation controller's own cost on the road from the final transcript to the first synthetic key
// event, and its quiet while idle. The neighbours are the controller's small in-memory ones, so the figures
// are what the controller adds on top of the transcriber and the keyboard.
#include "core/Clock.h"
#include "core/UserDefaults.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;
using Steady = std::chrono::steady_clock;

namespace {

// Counts the timers that fire, over the real clock.
class CountingClock final : public Clock {
public:
    Instant now() const override { return real.now(); }
    QDateTime wallNow() const override { return real.wallNow(); }
    TimerHandle after(Duration d, QObject* c, std::function<void()> fn) override {
        return real.after(d, c, [this, fn = std::move(fn)] {
            ++fired;
            fn();
        });
    }
    TimerHandle every(Duration d, QObject* c, std::function<void()> fn) override {
        return real.every(d, c, [this, fn = std::move(fn)] {
            ++fired;
            fn();
        });
    }
    SystemClock real;
    std::atomic<int> fired{0};
};

struct TimedDesktop : FakeDesktop {
    std::atomic<bool> typedOne{false};
    Steady::time_point typedAt;
    void insertText(const QString& text, Done<TypingOutcome> done) override {
        typedAt = Steady::now();
        typedOne = true;
        FakeDesktop::insertText(text, std::move(done));
    }
};

struct Rig {
    CountingClock clock;
    InMemoryUserDefaults defaults;
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    std::shared_ptr<TimedDesktop> desktop = std::make_shared<TimedDesktop>();
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::unique_ptr<Dictation> controller;
    Rig() {
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        app->history = std::make_shared<FakeHistory>();
        controller = std::make_unique<Dictation>(Dictation::Ports{audio, gateway, desktop, app}, defaults, clock);
    }
};

void BM_FinalToFirstKeyEvent(benchmark::State& state) {
    Rig rig;
    std::vector<double> micros;
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog, twice over.");
    for (auto _ : state) {
        state.PauseTiming();
        rig.controller->begin();
        rig.controller->endUtterance(1.0);
        QCoreApplication::processEvents();
        auto events = rig.gateway->transcriber().events;
        rig.desktop->typedOne = false;
        state.ResumeTiming();
        // The final arrives on the transcriber's own thread, as it does from the socket.
        const Steady::time_point arrived = Steady::now();
        std::thread producer([events, text] { events->yield(FinalTranscript(text, LanguageTag(QStringLiteral("en")))); });
        producer.join();
        while (!rig.desktop->typedOne) QCoreApplication::processEvents();
        micros.push_back(std::chrono::duration<double, std::micro>(rig.desktop->typedAt - arrived).count());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    }
}
BENCHMARK(BM_FinalToFirstKeyEvent)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_IdleControllerFiresNoTimer(benchmark::State& state) {
    Rig rig;
    // One whole utterance first, so that everything it started has had the chance to end.
    rig.controller->begin();
    rig.controller->endUtterance(1.0);
    QCoreApplication::processEvents();
    rig.gateway->transcriber().events->yield(FinalTranscript(QStringLiteral("done"), LanguageTag(QStringLiteral("en"))));
    QCoreApplication::processEvents();
    rig.clock.fired = 0;
    for (auto _ : state) {
        const auto until = Steady::now() + std::chrono::milliseconds(100);
        while (Steady::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["timers_fired_while_idle"] = rig.clock.fired.load();
}
BENCHMARK(BM_IdleControllerFiresNoTimer)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
