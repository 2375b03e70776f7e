// Typing through XTest into a real window, read back through the accessibility bus, and the delay from a
// key press to the push-to-talk press callback. Needs the test session's X server and accessibility bus:
//   xvfb-run -a dbus-run-session -- build/bin/input_typing_bench
#include "core/Text.h"
#include "core/UserDefaults.h"
#include "input/desktop/X11ModifierWatch.h"
#include "input/shortcut/PushToTalk.h"
#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/UserKeyboard.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace orvelle;
using namespace std::chrono_literals;

namespace {

// Points at the session on main's stack. It is set before the benchmarks run and must not be used
// once main has returned.
testing::DesktopSession* session = nullptr;

// Appends whole sentences until there is enough and cuts the surplus. Counting by size() works
// because each of these characters is one UTF-16 unit.
QString latinText(qsizetype characters) {
    const QString words = "The quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches. ";
    QString out;
    while (out.size() < characters) out += words;
    return out.left(characters);
}

// Latin with accents, CJK, emoji with ZWJ sequences and right-to-left text, in turns.
QString mixedText(qsizetype characters) {
    const QStringList parts{QString::fromUtf8("Crème brûlée à l'été, déjà vu. "), QString::fromUtf8("東京の天気は晴れです。"),
                            QString::fromUtf8("👩‍💻 👨‍👩‍👧 🏳️‍🌈 "), QString::fromUtf8("مرحبا بالعالم، كيف حالك؟ "),
                            QString::fromUtf8("Ελληνικά και русский текст. "), QString::fromUtf8("한국어 문장입니다. ")};
    QString out;
    // Length goes by text::characterCount, not size(): the family emoji alone is eight UTF-16
    // units, and a cut by units could split it. Whole parts are added until the count is reached,
    // then the surplus is trimmed until the count no longer exceeds the request.
    for (int i = 0; text::characterCount(out) < characters; ++i) out += parts[i % parts.size()];
    while (text::characterCount(out) > characters) out = text::prefixCharacters(out, characters);
    return out;
}

void typeAndReadBack(benchmark::State& state, const QString& text) {
    auto& s = *session;
    // The benchmark's argument is this delay in milliseconds, not a number of characters.
    s.keyboard.settleDelay = std::chrono::milliseconds(state.range(0));
    const qsizetype characters = text::characterCount(text);
    for (auto _ : state) {
        // The line is emptied before the clock starts. Otherwise the text left by the previous
        // iteration would match at once and the read-back would prove nothing.
        if (!s.app.set("line", {}) || !s.focus("line")) return state.SkipWithError("the test window is not there");
        QElapsedTimer t;
        t.start();
        std::optional<TypingOutcome> typed;
        s.keys.insertText(text, [&](TypingOutcome outcome) { typed = outcome; });
        // The outcome is awaited first, so the bus is not queried while keys are still being sent.
        // Any outcome ends that part; whether the typing worked is decided by comparing the
        // focused element's value with the whole text.
        const bool landed = testing::waitUntil([&] {
            if (!typed) return false;
            const auto e = s.ax.focusedElement(s.app.pid());
            return e && (*e)->value() == text;
        }, 120s);
        // The time includes the read-back over the bus. The library wants seconds, so
        // 2,500,000,000 ns become 2.5.
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (!landed) return state.SkipWithError("the text did not come back exactly through the accessibility bus");
    }
    // A rate is divided by the measured time, here the manual one. 2000 characters in 3 iterations
    // are 6000; over 12 s in total that gives 500 per second.
    state.counters["chars_per_s"] = benchmark::Counter(double(characters) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["remaps"] = s.keyboard.remapCount();
}

void BM_TypeLatin(benchmark::State& state) { typeAndReadBack(state, latinText(2000)); }
void BM_TypeMixedScript(benchmark::State& state) { typeAndReadBack(state, mixedText(2000)); }

void BM_ShortcutPressDelay(benchmark::State& state) {
    auto& s = *session;
    // The watch and the defaults are declared before the PushToTalk made from them, so they are
    // destroyed after it. The press counter, which its callback captures by reference, outlives it
    // too.
    input::X11ModifierWatch watch(s.raw);
    InMemoryUserDefaults defaults;
    int presses = 0;
    input::PushToTalk ptt({.onPress = [&] { ++presses; }, .onRelease = [](std::optional<double>) {}, .onLock = {}}, watch,
                          s.clock, defaults, [](input::ShortcutTelemetryKey, bool) {});
    ptt.start();
    testing::UserKeyboard user;
    std::vector<double> delays;
    for (auto _ : state) {
        // Presses are compared with the count at the start of the iteration, so the counter needs
        // no reset.
        const int before = presses;
        QElapsedTimer t;
        t.start();
        user.down("Control_R");
        testing::waitUntil([&] { return presses > before; }, 5s);
        const double seconds = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        // Kept in milliseconds for the counter below, while the library got seconds: 0.0021
        // becomes 2.1.
        delays.push_back(seconds * 1000);
        user.up("Control_R");
        // The release is not timed, but it must be through before the next press: the shortcut no
        // longer held and no key still seen as down, so that each delay starts from rest.
        testing::waitUntil([&] { return !ptt.isHeld() && ptt.keysDown().empty(); }, 5s);
    }
    std::sort(delays.begin(), delays.end());
    // With 100 delays this is index 50 of the sorted list, the upper of the two middle values.
    if (!delays.empty()) state.counters["median_ms"] = delays[delays.size() / 2];
}

}  // namespace

BENCHMARK(BM_TypeLatin)->Arg(120)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeMixedScript)->Arg(150)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortcutPressDelay)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    testing::DesktopSession s;
    // Checked before the session is published and any benchmark runs, so a missing X server or bus
    // ends the program with status 1 instead of with figures.
    if (!s.ready()) {
        qCritical("needs an X server with XTest and an accessibility bus (run under xvfb-run and dbus-run-session)");
        return 1;
    }
    session = &s;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
