// The notch strip: painting the listening strip (wave, meter, lit edge), one step of the voice model,
// and how many frames a still or hidden strip paints.
#include "notch/NotchEffects.h"
#include "notch/NotchGeometry.h"
#include "notch/NotchPillStrip.h"
#include "notch/NotchVoice.h"
#include "ui/TextMeasurer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace orvelle;

namespace {

// The same state goes into the values and into the geometry's inputs, so that the strip is laid
// out for the look it is told to show. The microphone callback does nothing.
notch::NotchPillStripValues listening(const ui::TextMeasurer& measurer, notch::NotchState state = notch::NotchState::listening) {
    notch::NotchPillStripValues v;
    v.state = state;
    notch::NotchGeometry::Inputs in;
    in.look = state;
    v.geometry = notch::NotchGeometry::make(in, notch::NotchTextWidths(measurer));
    v.level = 0.3;
    v.onMic = [] {};
    return v;
}

// Argument: the device pixel ratio (1: an ordinary screen, 2: a high-density one).
void BM_PaintListeningStrip(benchmark::State& state) {
    const int scale = int(state.range(0));
    ui::FontMetricsMeasurer measurer;
    // Held here as well as by the strip, so that its glow can be read after the loop.
    auto voice = std::make_shared<notch::NotchVoice>();
    notch::NotchPillStrip strip(measurer, voice);
    double now = 787000000;
    // The strip asks this lambda for the time, and it reads `now` by reference: advancing the
    // variable is what moves the animation.
    strip.setTimeSource([&] { return now; });
    auto v = listening(measurer);
    strip.setValues(v);
    strip.resize(568, 68);
    // At scale 2 the image is 1136 by 136 pixels. With the ratio set on it, the painter still
    // works in the strip's 568 by 68 units, so both arguments paint the same picture at different
    // densities.
    QImage frame(strip.size() * scale, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    for (auto _ : state) {
        // One sixtieth of a second per frame however long the painting takes, so the animation
        // passes through the same steps on a fast and a slow machine.
        now += 1.0 / 60;
        // A made-up voice: bursts between 0.02 and 0.52. A negative sine is held at 0, which
        // leaves the 0.02 of a pause; a sine of 0.5 gives 0.02 + 0.5 * 0.25 = 0.145. One burst and
        // pause take about 0.79 s, or 47 frames.
        v.level = 0.02 + 0.5 * std::pow(std::max(0.0, std::sin(now * 8.0)), 2);
        strip.setValues(v);
        // The image is reused, so without this the previous frame would remain under the
        // translucent parts.
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        strip.render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["glow"] = voice->glow();
}
BENCHMARK(BM_PaintListeningStrip)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_VoiceStep(benchmark::State& state) {
    notch::NotchVoice voice;
    double now = 787000000;
    for (auto _ : state) {
        now += 1.0 / 60;
        // The same made-up voice as for the painting, with the time passed in. The figure per step
        // covers taking in the level and reading back both the glow and the waves.
        voice.ingest(0.02 + 0.5 * std::pow(std::max(0.0, std::sin(now * 8.0)), 2), now);
        benchmark::DoNotOptimize(voice.glow());
        benchmark::DoNotOptimize(voice.snapshotWaves());
    }
}
BENCHMARK(BM_VoiceStep)->Unit(benchmark::kNanosecond);

// Frames painted per second over 5 s with the real clock: a still strip on screen, and a listening strip
// that is hidden.
void framesOver5s(benchmark::State& state, notch::NotchState look, bool shown) {
    ui::FontMetricsMeasurer measurer;
    for (auto _ : state) {
        notch::NotchPillStrip strip(measurer, std::make_shared<notch::NotchVoice>());
        strip.resize(568, 68);
        strip.setValues(listening(measurer, look));
        if (shown) strip.show();
        // The first 1.5 s are left out, so that paints caused by setting up and showing the strip
        // are not counted as frames of a strip at rest.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 20);
        const int before = strip.paintCount();
        QEventLoop loop;
        // The count is taken over an event loop that runs for 5 s, and the division by 5.0 below
        // depends on this length: 300 more paints would be 60 per second.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["frames_per_s"] = double(strip.paintCount() - before) / 5.0;
        state.counters["timer_running"] = strip.isAnimating() ? 1 : 0;
    }
}
void BM_StillStripFrames(benchmark::State& state) { framesOver5s(state, notch::NotchState::silent, true); }
void BM_HiddenListeningStripFrames(benchmark::State& state) { framesOver5s(state, notch::NotchState::listening, false); }
// A single iteration, as one takes about 6.5 s and the counters are assigned, not summed: a second
// would replace the first one's values.
BENCHMARK(BM_StillStripFrames)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HiddenListeningStripFrames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen in the environment is kept, for example to watch the strip on a real
    // screen; offscreen is the fallback. It must be in place before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
