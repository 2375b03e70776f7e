/*
 * Checks matchSpokenAudio with one synthesised phrase as the reference and four recordings built
 * from it or from a second phrase. Both phrases are resampled from 22050 to 16000 Hz and set
 * between quiet stretches, and a table gives the length and correlation verdicts expected for each
 * recording. The two verdicts complement each other: a lost piece shows only in the correlation, a
 * cut end only in the length.
 */
#include "dictation/testsupport/SpokenAudioMatch.h"

#include "speech/audio/testsupport/PulseTestServer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvelle::dictation::testsupport;

namespace {

// The end-to-end check must fail when the audio path loses, adds or changes speech.
TEST(SpokenAudioMatch, TellsTheSpokenClipFromDamagedOrOtherAudio) {
    const auto clip = resampled(samplesOf(orvelle::testing::synthesiseSpeech("Please send the report by Friday.")), 22050, 16000);
    const auto other = resampled(samplesOf(orvelle::testing::synthesiseSpeech("Remember to water the plants.")), 22050, 16000);
    // More than one second at 16 kHz, so the 1600 samples erased from the middle below always lie
    // inside the clip.
    ASSERT_GT(clip.size(), 16000u);
    ASSERT_GT(other.size(), 16000u);
    const std::vector<float> quiet(8000, 0.001f);
    auto padded = [&](std::vector<float> middle) {
        std::vector<float> out = quiet;
        out.insert(out.end(), middle.begin(), middle.end());
        out.insert(out.end(), quiet.begin(), quiet.end());
        return out;
    };
    std::vector<float> gap = clip;  // a tenth of a second lost in the middle
    gap.erase(gap.begin() + std::ptrdiff_t(gap.size() / 2), gap.begin() + std::ptrdiff_t(gap.size() / 2 + 1600));
    std::vector<float> cut(clip.begin(), clip.begin() + std::ptrdiff_t(clip.size() * 3 / 4));

    const struct {
        const char* what;
        std::vector<float> received;
        // Left empty for the other phrase, whose duration has no fixed relation to the clip's.
        std::optional<bool> length;
        bool correlates;
    } cases[] = {
        {"the clip between quiet", padded(clip), true, true},
        {"a piece lost", padded(gap), true, false},
        {"the end cut off", padded(cut), false, true},
        {"another phrase", padded(other), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto m = matchSpokenAudio(clip, c.received, 16000);
        if (c.length) {
            EXPECT_EQ(m.lengthMatches(), *c.length) << c.what << ": " << m.receivedSeconds << " s of " << m.clipSeconds << " s";
        }
        EXPECT_EQ(m.correlates(), c.correlates) << c.what << ": " << m.correlation;
    }
}

}  // namespace
