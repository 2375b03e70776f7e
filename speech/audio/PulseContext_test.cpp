/*
 * Runs a private pulseaudio process and kills and restarts it under a live PulseContext, to show
 * that reads fail while it is gone and work again afterwards. The server object puts its socket
 * into PULSE_SERVER, so it has to exist before the context, which takes its address from the
 * environment. The context's state changes on other threads; the test polls for it with a
 * deadline.
 */
#include "speech/audio/PulseContext.h"

#include "speech/audio/AudioInputDevice.h"
#include "speech/audio/CaptureEngine.h"
#include "speech/audio/PulseRecorder.h"
#include "speech/audio/testsupport/ChunkCollector.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvelle::speech {
namespace {

// A sound server of this test's own, which the test can stop and start again.
class PrivateServer {
public:
    PrivateServer() {
        previous_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
    }
    ~PrivateServer() {
        stop();
        // An empty saved value stands for a variable that was not set, so it is removed again
        // instead of being left behind as an empty string.
        if (previous_.isEmpty()) qunsetenv("PULSE_SERVER");
        else qputenv("PULSE_SERVER", previous_);
    }
    QString socket() const { return dir_.filePath("native"); }
    QString output() { return QString::fromUtf8(process_.readAllStandardError()); }
    bool start() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("HOME", dir_.path());
        // Off the session bus, where the test session's own server already holds the server's name.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        // The constructor set this variable for clients in the test process; the server that is to
        // open the socket must not inherit it.
        env.remove("PULSE_SERVER");
        process_.setProcessEnvironment(env);
        process_.setProgram("pulseaudio");
        process_.setArguments({"--daemonize=no", "--use-pid-file=false", "-n", "--exit-idle-time=-1", "--disallow-exit",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
                               "--log-target=stderr"});
        process_.start();
        // True means that the process runs, not that it listens yet, which is why the test then
        // waits for the socket file.
        return process_.waitForStarted(10000);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    QProcess process_;
};

bool eventually(const std::function<bool()>& condition) {
    // Fifteen seconds leave room for many of the context's reconnect attempts, which come one
    // second apart.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(PulseContext, ConnectsAgainWhenTheServerComesBack) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(eventually([&] { return QFile::exists(server.socket()); })) << server.output().toStdString();
    PulseContext context;
    ASSERT_TRUE(eventually([&] { return context.isReady(); }));
    // Atomic because the listener counts on the context's notification thread while the test reads
    // here.
    std::atomic<int> serverEvents{0};
    ASSERT_EQ(context.addListener(PulseContext::Event::server, [&](PulseContext::Event) { ++serverEvents; }), 0);
    PulseInputDeviceReads reads(context);
    ASSERT_TRUE(context.loadModule("module-sine-source", "source_name=before rate=48000"));
    EXPECT_TRUE(context.source(QString("before")));

    // The server goes away: reads fail at once, and a capture refuses to start instead of waiting.
    server.stop();
    ASSERT_TRUE(eventually([&] { return !context.isReady(); }));
    EXPECT_TRUE(reads.listInputDevices().empty());
    EXPECT_FALSE(reads.defaultInput());
    testing::ManualClock clock;
    auto engine = CaptureEngine::create(std::make_shared<PulseRecorder>(context), reads, clock);
    testing::ChunkCollector got(CaptureChunkSource{engine}.stream());
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    // Without a source hardwareFormat() returns an empty format, which the engine reports as 0 Hz
    // and 0 channels.
    EXPECT_EQ(got.error, CaptureError::degenerateInputFormat(0, 0));
    EXPECT_FALSE(engine->isRunning());

    // It comes back: the context connects again, and listeners hear of it.
    const int before = serverEvents;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(eventually([&] { return context.isReady(); }));
    ASSERT_TRUE(eventually([&] { return serverEvents > before; }));
    ASSERT_TRUE(context.loadModule("module-sine-source", "source_name=after rate=44100"));
    auto after = context.source(QString("after"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sampleRate, 44100u);
    EXPECT_FALSE(context.source(QString("before")));  // a new server knows nothing of the old one
}

}  // namespace
}  // namespace orvelle::speech
