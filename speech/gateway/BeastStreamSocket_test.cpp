/*
 * Drives the socket against a loopback peer over real connections. The socket lives on an
 * io_context with its own thread, while the tests run on another: run() starts a step on the loop
 * and blocks until its result is in, so the steps of a test follow one another. The tests cover
 * the parked first message and text repair, calls after a close, and how the kinds of connect
 * failure differ.
 */
#include "speech/gateway/BeastStreamSocket.h"
#include "speech/gateway/testsupport/SessionFixture.h"
#include "testing/LoopbackHttpServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <thread>

using namespace orvelle;
using namespace orvelle::speech;
using namespace orvelle::speech::gatewaytest;
using orvelle::testing::waitUntil;
namespace asio = boost::asio;

namespace {

// A socket on its own loop thread; each step runs there and the test waits for its result.
class SocketTest : public ::testing::Test {
protected:
    SocketTest() {
        BeastStreamSocket::Options options;
        options.tls = speech::gatewaytest::trustTestCertificate();
        socket = std::make_unique<BeastStreamSocket>(io.get_executor(), gateway::StreamTimers(clock, &context), options);
    }
    // The order matters: the close needs a running loop, and the thread must be joined before the
    // members it uses are destroyed.
    ~SocketTest() override {
        run([](BeastStreamSocket* s) -> asio::awaitable<int> {
            co_await s->close(StreamCloseCode::goingAway);
            co_return 0;
        });
        work.reset();
        io.stop();
        thread.join();
    }

    // Calling the step only creates its coroutine; the body runs on the loop's thread. If no
    // result comes in time, the test is marked failed and a default R is returned so that it can
    // go on.
    template <typename F, typename R = typename std::invoke_result_t<F, BeastStreamSocket*>::value_type>
    R run(F step) {
        struct Result {
            std::optional<R> value;
            std::atomic<bool> ready = false;  // set on the loop's thread after `value`
        };
        // Shared with the completion handler, so a step that ends after the wait was given up
        // still writes to live memory.
        auto result = std::make_shared<Result>();
        asio::co_spawn(io, step(socket.get()), [result](std::exception_ptr, R r) {
            result->value = std::move(r);
            result->ready = true;
        });
        const bool ready = waitUntil([&] { return result->ready.load(); });
        EXPECT_TRUE(ready);
        return ready ? std::move(*result->value) : R{};
    }
    StreamResult<void> connect(std::optional<QString> token) {
        const QUrl url = peer.url();
        return run([url, token](BeastStreamSocket* s) { return s->connect(url, token); });
    }
    StreamResult<StreamInbound> receive() {
        return run([](BeastStreamSocket* s) { return s->receive(); });
    }
    StreamResult<void> send(StreamOutbound m) {
        return run([m](BeastStreamSocket* s) { return s->send(m); });
    }

    QObject context;
    orvelle::testing::ManualClock clock;
    Peer peer;
    asio::io_context io;
    // Keeps io.run() from returning while no operation is pending between steps.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    // Starts running as soon as it is initialised, so io and work must be declared above it.
    std::thread thread{[this] { io.run(); }};
    std::unique_ptr<BeastStreamSocket> socket;
};

// An error of another kind, such as StreamUpgradeFailure, gives a null pointer and so false.
bool failedWith(const ServiceError& e, const TransportError& expected) {
    const auto* t = std::get_if<TransportError>(&e);
    return t && *t == expected;
}

TEST_F(SocketTest, HoldsTheFirstMessageForTheFirstReceiveAndSendsTextAsValidUtf8) {
    Peer::Upgrade greet;
    greet.greeting = R"({"type":"ready","utterance_id":"U"})";  // not a "connected" frame: still held
    peer.enqueueUpgrade(greet);
    // Returns only once the greeting has arrived, as that is part of opening.
    ASSERT_TRUE(connect(std::nullopt));
    EXPECT_FALSE(peer.handshakes().first().hasHeader("authorization"));
    const auto first = receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, StreamInbound::text(R"({"type":"ready","utterance_id":"U"})"));

    // C3 A9 is a valid pair and passes unchanged; FF never occurs in UTF-8.
    ASSERT_TRUE(send(StreamOutbound::text("caf\xC3\xA9 \xFF!")));
    // The length is given because the leading zero byte would otherwise end the string.
    ASSERT_TRUE(send(StreamOutbound::binary(QByteArray("\x00\xFF", 2))));
    ASSERT_TRUE(waitUntil([&] { return peer.messages().size() == 2; }));
    EXPECT_EQ(peer.messages()[0].bytes, "caf\xC3\xA9 \xEF\xBF\xBD!");  // U+FFFD for the invalid byte
    EXPECT_TRUE(peer.messages()[1].binary);
    EXPECT_EQ(peer.messages()[1].bytes, QByteArray("\x00\xFF", 2));

    peer.sendBinary("xyz");
    // The parked message is used up by now, so this one is read from the wire.
    EXPECT_EQ(receive().value(), StreamInbound::binary("xyz"));
}

TEST_F(SocketTest, EveryOperationAfterCloseFailsAsAConnectionFailure) {
    // Closing before connecting, and twice, does nothing.
    run([](BeastStreamSocket* s) -> asio::awaitable<int> {
        co_await s->close(StreamCloseCode::goingAway);
        co_await s->close(StreamCloseCode::goingAway);
        co_return 0;
    });
    ASSERT_TRUE(connect("T"));
    run([](BeastStreamSocket* s) -> asio::awaitable<int> {
        co_await s->close(StreamCloseCode::goingAway);
        co_return 0;
    });
    // goingAway travels as 1001. The peer may record it a little later, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return peer.clientCloseCode() == 1001; }));
    // These fail at once, since close() left the socket with no connection to use.
    EXPECT_TRUE(failedWith(receive().error(), TransportError::connectionFailed()));
    EXPECT_TRUE(failedWith(send(StreamOutbound::text("{}")).error(), TransportError::connectionFailed()));
    const auto ping = run([](BeastStreamSocket* s) { return s->ping(); });
    EXPECT_TRUE(failedWith(ping.error(), TransportError::connectionFailed()));
}

TEST_F(SocketTest, TellsARefusalFromABrokenUpgrade) {
    Peer::Upgrade refused = Peer::Upgrade::refuse(429);
    refused.headers = {{"Retry-After", "5"}};
    peer.enqueueUpgrade(refused);
    auto r = connect("T");
    ASSERT_FALSE(r);
    // Only the status is carried over; the Retry-After header is not part of the failure.
    EXPECT_EQ(std::get<StreamUpgradeFailure>(r.error()), StreamUpgradeFailure{429});

    // Accepted, then closed before the first message: the upgrade's own status, 101.
    Peer::Upgrade dropped;
    dropped.dropAfterAccept = true;
    peer.enqueueUpgrade(dropped);
    // The same socket can connect again because a failed attempt drops its connection.
    r = connect("T");
    ASSERT_FALSE(r);
    EXPECT_EQ(std::get<StreamUpgradeFailure>(r.error()), StreamUpgradeFailure{101});

    // Nobody listening: a plain connection failure.
    const QUrl closed(QStringLiteral("ws://127.0.0.1:%1/v1/stream").arg(orvelle::testing::LoopbackHttpServer::closedPort()));
    // Fails at the TCP connect, before any upgrade, so there is no status to report.
    r = run([closed](BeastStreamSocket* s) { return s->connect(closed, std::nullopt); });
    ASSERT_FALSE(r);
    EXPECT_TRUE(failedWith(r.error(), TransportError::connectionFailed()));
}

}  // namespace
