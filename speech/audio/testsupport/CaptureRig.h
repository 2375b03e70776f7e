#pragma once

#include "core/Clock.h"
#include "speech/audio/CaptureEngine.h"
#include "speech/audio/testsupport/FakeAudio.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace orvelle::testing {

// A capture engine on the fake audio system, timed by a manual clock: device 1 (built-in, 48 kHz mono) is
// the unit's current device, device 2 (USB, 44.1 kHz stereo) is there too.
struct CaptureRig {
    CaptureRig() {
        reads.devices[1] = {{1, "builtin", "Built-in", speech::AudioInputDevice::Kind::builtIn, false}, 1, 48000};
        reads.devices[2] = {{2, "usb", "USB Mic", speech::AudioInputDevice::Kind::external, false}, 2, 44100};
        box->formats[1] = {48000, 1};
        box->formats[2] = {44100, 2};
        engine = speech::CaptureEngine::create(box, reads, clock, [this](Duration d) { clock.advance(d); });
    }
    speech::AudioInputDevice device(std::uint32_t id) const { return reads.devices.at(id).device; }
    // Buffers of 4096 frames of a 440 Hz sine in the current format; false without a tap.
    bool feed(int buffers = 1, double amplitude = 0.5) {
        const speech::AudioFormat f = box->hardwareFormat();
        std::vector<float> samples(std::size_t(4096 * f.channelCount));
        for (int b = 0; b < buffers; ++b) {
            for (std::size_t i = 0; i < 4096; ++i)
                for (std::uint32_t c = 0; c < f.channelCount; ++c)
                    samples[i * f.channelCount + c] =
                        float(amplitude * std::sin(2 * std::numbers::pi * 440 * double(fed + i) / f.sampleRate));
            fed += 4096;
            if (!box->deliver(samples, f.channelCount)) return false;
        }
        return true;
    }
    // One buffer the converter refuses.
    void feedEmpty() {
        std::vector<float> empty;
        box->deliver(empty, 1);
    }
    speech::ChunkStream::Ptr utterance() { return speech::CaptureChunkSource{engine, 3200}.stream(); }

    ManualClock clock;
    LogCapture log;
    FakeInputDeviceReads reads;
    std::shared_ptr<FakeEngineBox> box = std::make_shared<FakeEngineBox>();
    std::shared_ptr<speech::CaptureEngine> engine;
    std::size_t fed = 0;
};

}  // namespace orvelle::testing
