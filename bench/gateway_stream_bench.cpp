// The gateway stream against the loopback gateway: frames per second through the session, both ways,
// and the delay from the gateway's "cleaned" frame to the transcriber's final event at its consumer.
#include "core/Clock.h"
#include "speech/gateway/GatewayStreamSession.h"
#include "speech/gateway/GatewayStreamTranscriber.h"
#include "testing/LoopbackGatewayPeer.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvelle;
using Peer = testing::LoopbackGatewayPeer;
using SteadyClock = std::chrono::steady_clock;
namespace asio = boost::asio;

namespace {

// Runs the main thread's events until `done` holds (the session reads its token and sets its timers there).
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The limit is measured on the steady clock, so a change of the wall time cannot shorten or
    // stretch it. Since `done` is asked before the deadline, a condition met during the last pass
    // still counts as success even when the limit has just run out.
    const auto deadline = SteadyClock::now() + limit;
    while (!done()) {
        if (SteadyClock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The members' order matters: the context, clock, random source and peer are constructed before
// the session that is made from them, and destroyed after this struct lets go of it.
struct Setup {
    QObject context;
    SystemClock clock;
    speech::CryptoRandomSource random;
    Peer peer;
    std::shared_ptr<speech::GatewayStreamSession> session;

    Setup() {
        speech::GatewayStreamSession::Configuration c;
        c.url = peer.url();
        // Both callbacks return values that are ready at once, so no sign-in work enters the
        // figures: the first yields "T", the second yields no string whatever it is given.
        session = std::make_shared<speech::GatewayStreamSession>(
            c, [] { return Async<std::optional<QString>>::ready(QStringLiteral("T")); }, true,
            [](std::optional<QString>) { return Async<std::optional<QString>>::ready(std::nullopt); },
            speech::GatewayStreamSession::beastSockets(), clock, random, &context);
        session->start();
        // Waiting here keeps the connecting out of the timed loops, which start with the session
        // already up.
        pumpUntil([&] { return session->state().kind == speech::GatewayStreamSession::State::Kind::connected; });
    }
    ~Setup() {
        session->stop();
        // Members are destroyed after this body has run, so the peer and the context are still
        // there while the stop is carried out. The wait ends when the peer counts no open
        // connection, or after two seconds.
        pumpUntil([&] { return peer.openConnections() == 0; }, std::chrono::seconds(2));
    }
};

const QByteArray kPartial = R"({"type":"partial","utterance_id":"U1","text":"the quick brown fox jumps over the lazy dog"})";

// Server frames read, decoded and handed to an observer on the session's thread.
void BM_InboundFrames(benchmark::State& state) {
    Setup s;
    const int batch = int(state.range(0));
    // Shared with the coroutine, which holds its own reference: the counter stays valid for a
    // frame that comes in after this function has returned.
    auto received = std::make_shared<std::atomic<int>>(0);
    // The lambda takes its state as parameters, not captures. Parameters are copied into the
    // coroutine's frame, whereas captures live in the closure, a temporary that is gone after this
    // statement while the coroutine goes on.
    asio::co_spawn(
        s.session->executor(),
        [](std::shared_ptr<speech::GatewayStreamSession> session, std::shared_ptr<std::atomic<int>> count) -> asio::awaitable<void> {
            auto frames = session->subscribeFrames();
            while (co_await frames->pop()) ++*count;
        }(s.session, received),
        asio::detached);
    for (auto _ : state) {
        // The counter runs on over the iterations, so the goal is relative: with a batch of 1000
        // the first goal is 1000, the next 2000. An iteration ends when the observer has counted
        // the whole batch, not when the peer has sent it.
        const int target = received->load() + batch;
        for (int i = 0; i < batch; ++i) s.peer.sendText(kPartial);
        while (received->load() < target) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Wall time, because the frames are handled on the session's thread, and the library's default
// would base the rate on the CPU time of the thread that runs the benchmark.
BENCHMARK(BM_InboundFrames)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// 100 ms audio chunks sent through the session to the gateway.
void BM_OutboundAudioChunks(benchmark::State& state) {
    Setup s;
    const int batch = int(state.range(0));
    // 3200 bytes for 100 ms, which makes 32,000 bytes per second of audio.
    const QByteArray chunk(3200, 'a');
    for (auto _ : state) {
        // Taken before the coroutine is spawned; a chunk that arrived earlier than this reading
        // would raise the goal past what the batch can reach.
        const int target = s.peer.binaryCount() + batch;
        // The coroutine gets a plain pointer to this local. That holds because the loop below does
        // not leave the iteration before the flag is set, and setting it is the coroutine's last
        // use of the pointer.
        std::atomic<bool> sent{false};
        asio::co_spawn(
            s.session->executor(),
            [](std::shared_ptr<speech::GatewayStreamSession> session, QByteArray chunk, int n, std::atomic<bool>* done) -> asio::awaitable<void> {
                // Audio goes on the connection its utterance's start went on.
                speech::ClientFrame::Start start;
                start.utteranceID = QStringLiteral("B1");
                speech::ClientFrame frame{start};
                // What `send` returns identifies the connection for the audio. The chunks are
                // awaited one by one, so they are n sends in sequence and not n at once.
                auto on = co_await session->send(std::move(frame));
                if (on)
                    for (int i = 0; i < n; ++i) co_await session->sendAudio(chunk, *on);
                *done = true;
            }(s.session, chunk, batch, &sent),
            asio::detached);
        while (!sent || s.peer.binaryCount() < target) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    // Payload alone: 500 chunks of 3200 bytes are 1,600,000 bytes an iteration, without the start
    // frame or any framing.
    state.SetBytesProcessed(state.iterations() * batch * chunk.size());
}
BENCHMARK(BM_OutboundAudioChunks)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

// From the moment the gateway writes its "cleaned" frame to the final event reaching the consumer's thread.
void BM_CleanedToFinalEvent(benchmark::State& state) {
    Setup s;
    // The raw tick count of the steady clock, since a plain number fits a lock-free style of
    // exchange between responder and benchmark. The loop rebuilds the time point from the same
    // clock's duration, so no unit is converted.
    auto cleanedAt = std::make_shared<std::atomic<SteadyClock::rep>>(0);
    s.peer.setResponder([cleanedAt](const Peer::Message& m) -> QList<QByteArray> {
        const QJsonObject o = m.json();
        const QByteArray id = o.value("utterance_id").toString().toUtf8();
        // A start is answered with "ready", a stop with "cleaned", anything else with nothing. The
        // utterance's own id is echoed, so an answer belongs to the utterance that asked. The
        // stamp is taken just before the reply is built, so building it is part of the measured
        // delay.
        if (o.value("type") == "start") return {R"({"type":"ready","utterance_id":")" + id + R"("})"};
        if (o.value("type") != "stop") return {};
        cleanedAt->store(SteadyClock::now().time_since_epoch().count());
        return {R"({"type":"cleaned","utterance_id":")" + id + R"(","text":"Hello world.","ms":3,"language":"en"})"};
    });
    speech::GatewayStreamTranscriber transcriber(
        s.session,
        [](const TranscriptionConfig&) {
            // A source that is finished before it is handed over: one chunk, then the end. The
            // utterance therefore gets to its stop without waiting for audio.
            auto audio = std::make_shared<speech::PushedAudioChunks>();
            audio->push(QByteArray(3200, 'a'));
            audio->finish();
            return audio;
        },
        &speech::GatewayStreamTranscriber::freshUtteranceID, 10);
    for (auto _ : state) {
        std::optional<SteadyClock::time_point> finalAt;
        auto events = transcriber.stream({});
        events->consume(&s.context, [&](TranscriptEvent e) {
            if (std::holds_alternative<FinalTranscript>(e)) finalAt = SteadyClock::now();
        });
        // Leaving the loop is needed as well as reporting the error: below, `finalAt` is
        // dereferenced, and it is empty here.
        if (!pumpUntil([&] { return finalAt.has_value(); })) {
            state.SkipWithError("no final event");
            break;
        }
        const auto sent = SteadyClock::time_point(SteadyClock::duration(cleanedAt->load()));
        state.SetIterationTime(std::chrono::duration<double>(*finalAt - sent).count());
    }
}
// The iteration count is fixed because the manual time covers just the tail of an utterance. Left
// to choose, the library would go by that small figure and run far more whole utterances than the
// time suggests. Here it is 300 in each of 5 repetitions, 1500 in all.
BENCHMARK(BM_CleanedToFinalEvent)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Set before the benchmarks run, so that it covers the first session too.
    QLoggingCategory::setFilterRules(QStringLiteral("VoiceNetworking.*=false"));  // a line per utterance would be timed too
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
