/*
 * Checks the text that reaches the log, line by line and category by category, and the masking of
 * private arguments.
 */
#include "core/Log.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

using orvelle::testing::LogCapture;

// Categories of the test's own, declared as an area declares its own.
namespace {
ORV_DEFINE_LOG(dictation, "OrvelleMac.dictation")
ORV_DEFINE_LOG(hotkey, "OrvelleMac.hotkey")
ORV_DEFINE_LOG(history, "OrvelleMac.history")
}  // namespace

TEST(Log, LinesCarryTheirCategoryAndExactText) {
    LogCapture capture;
    ORV_LOG(dictation) << "shortcut held — starting capture";
    // The streamed parts are joined without added spaces, so the blanks must be in the literals.
    ORV_LOG(hotkey) << "flags changed — " << 3 << " keys";
    EXPECT_EQ(capture.messages("OrvelleMac.dictation"), QStringList{"shortcut held — starting capture"});
    EXPECT_EQ(capture.messages("OrvelleMac.hotkey"), QStringList{"flags changed — 3 keys"});
    // contains() matches the whole line, not a part of it.
    EXPECT_FALSE(capture.contains("OrvelleMac.dictation", "shortcut held"));
}

TEST(Log, PrivateArgumentsAreRedactedUnlessPrivateLoggingIsOn) {
    LogCapture capture;
    const QString secret = "user@example.com";
    // Set explicitly, since the environment may have switched it on.
    orvelle::setPrivateLoggingEnabled(false);
    ORV_LOG(history) << "loaded history for " << orvelle::priv(secret);
    // The flag is read while a line is written, so the earlier line stays masked.
    orvelle::setPrivateLoggingEnabled(true);
    ORV_LOG(history) << "loaded history for " << orvelle::priv(secret);
    // The flag is process-wide; left on, it would unmask lines in later tests.
    orvelle::setPrivateLoggingEnabled(false);
    EXPECT_EQ(capture.messages("OrvelleMac.history"),
              (QStringList{"loaded history for <private>", "loaded history for user@example.com"}));
}
