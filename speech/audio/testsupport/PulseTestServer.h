#pragma once

#include "speech/audio/AudioInputDevice.h"
#include "speech/audio/PulseContext.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvelle::testing {

// The test session's PulseAudio server, with virtual sources made for one test and removed after it. Source
// names carry the process id, so tests running side by side never meet each other's devices.
class PulseTestServer {
public:
    PulseTestServer();
    ~PulseTestServer();

    // False (and the test should stop) when there is no server to talk to.
    bool available() const { return context_->isReady(); }
    speech::PulseContext& context() { return *context_; }
    const speech::InputDeviceReads& reads() const { return reads_; }

    // A unique source name for this process: "orvelle_test_<pid>_<n>_<stem>".
    QString uniqueName(const QString& stem);
    // A 440 Hz sine at the given rate; `properties` (e.g. "device.bus=usb device.class=sound") describe it.
    std::optional<speech::AudioInputDevice> addSine(const QString& stem, int rate = 48000, const QString& properties = {},
                                            int frequency = 440);
    // A silent virtual source.
    std::optional<speech::AudioInputDevice> addNull(const QString& stem, int rate = 48000, int channels = 2);
    // A source fed from a FIFO with raw s16le mono at `rate`; `fifoPath` is where to write.
    std::optional<speech::AudioInputDevice> addPipe(const QString& stem, const QString& fifoPath, int rate,
                                            const QString& properties = {});
    // An output of its own, whose monitor records what is played on it; the sink's name.
    std::optional<QString> addSink(const QString& stem);
    // Removes the source made by add*(); any capture on it loses its device.
    bool remove(const speech::AudioInputDevice& device);
    // Loads a removed source again, under the same name and settings (the server gives it a new index).
    std::optional<speech::AudioInputDevice> restore(const QString& uid);

    std::optional<speech::AudioInputDevice> find(const QString& uid) const;

private:
    std::optional<speech::AudioInputDevice> add(const QString& module, const QString& name, const QString& arguments);

    std::unique_ptr<speech::PulseContext> context_;
    speech::PulseInputDeviceReads reads_;
    struct Module {
        std::uint32_t index = 0;
        QString name;  // the source's (or sink's)
        QString module;
        QString arguments;
    };
    std::vector<Module> modules_;
    std::vector<Module> removed_;
    int counter_ = 0;
};

// A sound server for one test alone, like the session's (an output of its own and nothing else), so that
// the devices of tests running beside it never show in its lists. While it lives, the sound connections
// this process opens go to it. Make it before them.
class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

private:
    QTemporaryDir dir_;
    QProcess process_;
    std::optional<QByteArray> previousServer_;
};

// Speech made by the speech synthesiser as raw 16-bit mono samples at 22050 Hz; empty when it failed.
QByteArray synthesiseSpeech(const QString& text);

}  // namespace orvelle::testing

// For tests that need the server: stops the test when there is none, failing inside the test session.
#define ORV_REQUIRE_PULSE(server)                                                    \
    do {                                                                            \
        if (!(server).available()) {                                                \
            if (qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"))                  \
                FAIL() << "the test session's PulseAudio server is not reachable";  \
            GTEST_SKIP() << "no PulseAudio server (run through scripts/run-tests)"; \
        }                                                                           \
    } while (false)
