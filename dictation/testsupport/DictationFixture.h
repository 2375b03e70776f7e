/*
 * Builds a controller on fakes and a manual clock, so a whole dictation runs in a test without
 * devices, network or real waiting. The helpers act on the controller or the fake transcriber and
 * then pump the event loop, so queued reactions have had their turn when they return. The
 * controller's callbacks only count or store what they receive, ready for assertions.
 */
#pragma once

#include "core/UserDefaults.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

namespace orvelle::dictation {

class DictationFixture : public ::testing::Test {
public:
    DictationFixture() {
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        controller = std::make_unique<Dictation>(Dictation::Ports{audio, gateway, desktop, app}, defaults, clock);
        controller->onFailure = [this] { ++failures; };
        controller->onDictationEnded = [this] { ++ended; };
        controller->onCaptureBegan = [this] { ++captureBegan; };
        controller->onTextLanded = [this](const QString& t) { landed.push_back(t); };
        controller->onCopiedToClipboard = [this](bool intoTerminal) {
            ++copied;
            copiedIntoTerminal = intoTerminal;
        };
    }

    void advance(double seconds) {
        // In 30 ms steps so that the monitor's ticks run in order, with queued work in between.
        auto left = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        while (left > Duration::zero()) {
            const Duration step = std::min<Duration>(left, std::chrono::milliseconds(10));
            // The clock moves before the pump, so work queued by a timer at this step runs before
            // time goes on.
            clock.advance(step);
            // The last step takes only what is left, so the clock moves by exactly the requested
            // time.
            left -= step;
            fakes::pump();
        }
    }
    void start() {
        controller->begin();
        fakes::pump();
    }
    void release(double held = 1.0) {
        controller->endUtterance(held);
        fakes::pump();
    }
    // Goes to the newest transcriber's stream, so start must have opened one first.
    void send(TranscriptEvent event) {
        gateway->transcriber().events->yield(std::move(event));
        fakes::pump();
    }
    // The shortest complete dictation. The order matters: starting creates the stream, releasing
    // ends the speech, and only then does the final transcript arrive.
    void dictate(const QString& text) {
        start();
        release();
        send(FinalTranscript(text, LanguageTag(QStringLiteral("en"))));
    }
    // Empty in every phase but failed, so comparing with the expected message checks the phase as
    // well.
    QString failedText() const {
        return controller->phase().is(DictationPhase::Kind::failed) ? controller->phase().message : QString();
    }
    QStringList dictationLog() const { return logs.messages(QStringLiteral("OrvelleMac.dictation")); }

    testing::LogCapture logs;
    testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    std::shared_ptr<fakes::FakeAudio> audio = std::make_shared<fakes::FakeAudio>();
    std::shared_ptr<fakes::FakeGateway> gateway = std::make_shared<fakes::FakeGateway>();
    std::shared_ptr<fakes::FakeDesktop> desktop = std::make_shared<fakes::FakeDesktop>();
    std::shared_ptr<fakes::FakeApp> app = std::make_shared<fakes::FakeApp>();
    // Declared after the clock, the defaults and the fakes, so it is destroyed before them.
    std::unique_ptr<Dictation> controller;
    int failures = 0, ended = 0, captureBegan = 0, copied = 0;
    bool copiedIntoTerminal = false;
    std::vector<QString> landed;
};

// The name is the uid in capitals, so mic("usb") is called "USB" and a test can tell which of the
// two the code used.
inline speech::AudioInputDevice mic(const QString& uid, bool wireless = false) {
    speech::AudioInputDevice d;
    d.uid = uid;
    d.name = uid.toUpper();
    d.kind = speech::AudioInputDevice::Kind::external;
    d.isWireless = wireless;
    return d;
}

}  // namespace orvelle::dictation
