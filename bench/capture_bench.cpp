// The capture's audio path: converting tapped audio into gateway chunks, and how long a tapped buffer
// waits before its chunk is yielded when recording a real source of the sound server.
#include "core/Clock.h"
#include "speech/audio/AudioInputDevice.h"
#include "speech/audio/CaptureEngine.h"
#include "speech/audio/ChunkAccumulator.h"
#include "speech/audio/ConverterBox.h"
#include "speech/audio/PulseContext.h"
#include "speech/audio/PulseRecorder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <vector>

using namespace orvelle;

namespace {

// Interleaved left and right samples of two summed sines, 180 Hz and 2300 Hz. The peak stays
// within 0.4, and the right channel is the left at 0.8, so the down-mix has two different inputs.
std::vector<float> stereoSpeechLike(std::int64_t frames) {
    std::vector<float> out(std::size_t(frames * 2));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / 48000;
        const float v = float(0.3 * std::sin(2 * std::numbers::pi * 180 * t) + 0.1 * std::sin(2 * std::numbers::pi * 2300 * t));
        out[std::size_t(2 * i)] = v;
        out[std::size_t(2 * i + 1)] = 0.8f * v;
    }
    return out;
}

// CPU time for one second of 48 kHz float stereo, in tap-sized buffers, through everything the audio thread
// does per buffer: down-mix and resampling, level, chunking. Goal: under 1 ms.
void BM_ConvertOneSecondOf48kStereo(benchmark::State& state) {
    const auto audio = stereoSpeechLike(48000);
    auto converter = speech::ConverterBox::create({48000, 2});
    std::int64_t chunks = 0;
    for (auto _ : state) {
        // Keeps the creation of a fresh stream and accumulator out of the measured time.
        state.PauseTiming();
        auto [stream, accumulator] = speech::ChunkAccumulator::makeStream(speech::ChunkAccumulator::defaultThresholdBytes());
        state.ResumeTiming();
        // 48000 frames make 12 buffers: 11 of 4096 and a last one of 2944.
        for (std::int64_t at = 0; at < 48000; at += 4096) {
            const std::int64_t frames = std::min<std::int64_t>(4096, 48000 - at);
            // Offsets count floats, two per frame, so the buffer at frame 4096 starts at float
            // 8192.
            auto bytes = converter->convert({audio.data() + 2 * at, frames, 2});
            if (!bytes) continue;
            // The level is otherwise unused, and this keeps the compiler from dropping its
            // calculation.
            benchmark::DoNotOptimize(speech::CaptureEngine::amplitude(*bytes));
            accumulator->append(*bytes);
        }
        chunks += accumulator->emittedChunkCount();
    }
    state.counters["chunks_per_second"] = double(chunks) / double(state.iterations());
}
// Counts CPU time of the whole process, so work on other threads would be included.
BENCHMARK(BM_ConvertOneSecondOf48kStereo)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Wraps the sound server's recorder and times, for every tapped buffer that completes a chunk, the span from
// the buffer's arrival at the tap to the moment the engine has yielded its chunk.
class TimedBox final : public speech::AudioEngineBox {
public:
    explicit TimedBox(std::shared_ptr<speech::PulseRecorder> inner) : inner_(std::move(inner)) {}
    // Set after construction, because the engine is created from this box. It must be in place
    // before the engine starts, since the tap dereferences it.
    std::shared_ptr<speech::CaptureEngine> engine;
    speech::InputUnit* inputUnit() override { return inner_->inputUnit(); }
    speech::AudioFormat clientFormat() const override { return inner_->clientFormat(); }
    speech::AudioFormat hardwareFormat() const override { return inner_->hardwareFormat(); }
    std::expected<void, QString> attachTap(const speech::AudioFormat& format, speech::TapHandler handler) override {
        // The handler runs inside this wrapper, so comparing the chunk count before and after
        // shows whether this buffer completed a chunk. The lambda holds a plain pointer to the
        // box, which must outlive the tap.
        return inner_->attachTap(format, [this, handler](const speech::TappedBuffer& buffer) {
            const auto arrived = std::chrono::steady_clock::now();
            const auto before = engine->emittedChunkCount();
            handler(buffer);
            // Buffers that only add to a partial chunk are not recorded, so the delay starts at
            // the completing buffer and not at the chunk's oldest audio.
            if (engine->emittedChunkCount() == before) return;
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - arrived).count();
            std::lock_guard lock(mutex);
            delays.push_back(us);
            changed.notify_all();
        });
    }
    void detachTap() override { inner_->detachTap(); }
    std::expected<void, QString> start() override { return inner_->start(); }
    void stop() override { inner_->stop(); }

    // Guards delays, which the tap appends to while the benchmark thread waits on the condition.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> delays;

private:
    std::shared_ptr<speech::PulseRecorder> inner_;
};

// Loads a temporary sine source, records from it through the timed box until enough delays are in,
// then unloads it and reports their spread. The iteration time mostly reflects waiting for audio;
// the counters carry the result.
void BM_BufferToChunkAgainstTheSineSource(benchmark::State& state) {
    speech::PulseContext context(QStringLiteral("Orvelle bench"));
    if (!context.isReady()) {
        state.SkipWithError("no PulseAudio server (run inside the test session)");
        return;
    }
    // The process id keeps the source names of simultaneous runs apart.
    const QString name = QStringLiteral("orvelle_bench_sine_%1").arg(QCoreApplication::applicationPid());
    auto module = context.loadModule("module-sine-source", QStringLiteral("source_name=%1 rate=48000").arg(name));
    auto source = module ? context.source(name) : std::nullopt;
    if (!source) {
        state.SkipWithError("could not load the sine source");
        return;
    }
    speech::PulseInputDeviceReads reads(context);
    auto box = std::make_shared<TimedBox>(std::make_shared<speech::PulseRecorder>(context));
    SystemClock clock;
    auto engine = speech::CaptureEngine::create(box, reads, clock);
    box->engine = engine;
    const speech::AudioInputDevice device = speech::AudioInputDevice::fromSource(*source);
    engine->setDeviceChooser([device] { return std::optional(device); });

    const std::size_t wanted = 80;  // 8 s of audio: a 2 s head start the source renders at once, then real time
    for (auto _ : state) {
        auto [stream, accumulator] = speech::ChunkAccumulator::makeStream(speech::ChunkAccumulator::defaultThresholdBytes());
        if (!engine->start(accumulator)) {
            state.SkipWithError("the capture did not start");
            break;
        }
        std::unique_lock lock(box->mutex);
        // Waiting releases the mutex so the tap can add delays. After 60 s it goes on with however
        // many there are.
        box->changed.wait_for(lock, std::chrono::seconds(60), [&] { return box->delays.size() >= wanted; });
        // Released before stopping, so a tap still in progress can take the mutex and finish.
        lock.unlock();
        engine->stop(speech::CaptureStopReason::stoppedByCaller());
    }
    context.unloadModule(*module);
    std::vector<double> d = box->delays;
    if (d.empty()) return;
    std::sort(d.begin(), d.end());
    state.counters["buffers"] = double(d.size());
    state.counters["median_us"] = d[d.size() / 2];
    // Integer arithmetic picks the rank: 200 delays give index 198, while 80 give index 79, which
    // is also the maximum.
    state.counters["p99_us"] = d[std::min(d.size() - 1, d.size() * 99 / 100)];
    state.counters["max_us"] = d.back();
}
// One iteration is enough and also required: delays are kept between iterations, so a second would
// find 80 already there and stop waiting at once.
BENCHMARK(BM_BufferToChunkAgainstTheSineSource)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of the arguments before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
