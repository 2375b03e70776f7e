#include "speech/audio/ConverterBox.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace orvelle::speech {
namespace {

// Interleaved float frames of a sine, the same on every channel.
std::vector<float> sine(double rate, std::uint32_t channels, std::int64_t frames, double hz, double amplitude,
                        std::int64_t start = 0) {
    std::vector<float> out(std::size_t(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c)
            out[std::size_t(i * channels + c)] =
                float(amplitude * std::sin(2 * std::numbers::pi * hz * double(start + i) / rate));
    return out;
}

std::vector<std::int16_t> samples(const QByteArray& bytes) {
    std::vector<std::int16_t> out(std::size_t(bytes.size() / 2));
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

TEST(ConverterBox, RefusesWhatItCannotConvert) {
    EXPECT_FALSE(ConverterBox::create({0, 1}));
    EXPECT_FALSE(ConverterBox::create({48000, 0}));
    EXPECT_FALSE(ConverterBox::create({48000, 1}, GatewayAudioTarget{16000, 2, 2, true}));
    auto box = ConverterBox::create({48000, 2});
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->ratio(), 1.0 / 3);
    EXPECT_EQ(box->outputSampleRate(), 16000);
    std::vector<float> none;
    EXPECT_FALSE(box->convert({none.data(), 0, 2}));
    EXPECT_DOUBLE_EQ(ConverterBox::create({16000, 1})->ratio(), 1.0);
}

// A stream of 4096-frame buffers comes out at a third of the frames in total, as one continuous signal:
// the filter state runs on between buffers, so there is no click at the joins.
TEST(ConverterBox, StreamsAcrossBuffersAtTheGatewayRate) {
    for (std::uint32_t channels : {1u, 2u, 6u}) {
        auto box = ConverterBox::create({48000, channels});
        ASSERT_TRUE(box);
        std::vector<std::int16_t> out;
        const std::int64_t buffers = 24;  // about 2 s
        for (std::int64_t b = 0; b < buffers; ++b) {
            auto in = sine(48000, channels, 4096, 440, 0.5, b * 4096);
            auto bytes = box->convert({in.data(), 4096, channels});
            ASSERT_TRUE(bytes);
            EXPECT_LE(bytes->size() / 2, 1366 + 64);
            auto s = samples(*bytes);
            out.insert(out.end(), s.begin(), s.end());
        }
        // Every input frame turns into output, less the filter's delay.
        EXPECT_LE(double(out.size()), buffers * 4096 / 3.0 + 1);
        EXPECT_GE(double(out.size()), buffers * 4096 / 3.0 - 600);
        // After the filter has settled, the output is the 440 Hz sine at 16 kHz: compare sample for sample
        // with the ideal one at the best-fitting delay.
        double best = 1e9;
        for (int delay = 0; delay < 200; ++delay) {
            double error = 0;
            for (std::size_t i = 2000; i < 10000; ++i) {
                const double ideal = 0.5 * 32768 * std::sin(2 * std::numbers::pi * 440 * double(i + delay) / 16000);
                error = std::max(error, std::fabs(out[i] - ideal));
            }
            best = std::min(best, error);
        }
        EXPECT_LT(best, 120) << channels << " channels";  // well under 0.5 % of full scale
    }
}

TEST(ConverterBox, DownMixAveragesChannelsAndClampsFullScale) {
    auto box = ConverterBox::create({16000, 2});
    ASSERT_TRUE(box);
    // Left at full negative scale, right silent: the mean is half scale; then both at full scale.
    std::vector<float> in;
    for (int i = 0; i < 4000; ++i) { in.push_back(-1.0f); in.push_back(0.0f); }
    for (int i = 0; i < 4000; ++i) { in.push_back(-1.0f); in.push_back(-1.0f); }
    std::vector<std::int16_t> out;
    for (int part = 0; part < 4; ++part) {
        auto bytes = box->convert({in.data() + part * 4000, 2000, 2});
        ASSERT_TRUE(bytes);
        auto s = samples(*bytes);
        out.insert(out.end(), s.begin(), s.end());
    }
    ASSERT_GT(out.size(), 7000u);
    EXPECT_NEAR(out[2000], -16384, 40);
    EXPECT_NEAR(out[6500], -32768, 40);
    for (auto s : out) EXPECT_GE(s, -32768);
}

}  // namespace
}  // namespace orvelle::speech
