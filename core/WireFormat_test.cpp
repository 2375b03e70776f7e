/*
 * Checks the three wire formatters against fixed tables: numbers under a comma-decimal locale,
 * internet date-times that must parse or be refused, and the spelling of a UUID. Each table row
 * carries its input and expected result, and failures print the input so that the row can be
 * found.
 */
#include "core/WireFormat.h"

#include <clocale>

#include <gtest/gtest.h>

using namespace orvelle;

TEST(WireFormat, FixedNumbersIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the result must not depend on it
    struct Case {
        double v;
        int decimals;
        const char* out;
    } cases[] = {{2.5, 1, "2.5"}, {2.25, 1, "2.2"}, {2.35, 1, "2.4"}, {1234567.0, 0, "1234567"}, {-0.05, 1, "-0.1"},
                 {0.0, 2, "0.00"}};
    // The exact tie 2.25 goes to the even digit, 2.2, while 2.35 is stored slightly above the tie
    // and gives 2.4. EXPECT does not leave the test on a mismatch, so the locale is still
    // restored.
    for (const auto& c : cases) EXPECT_EQ(wire::formatFixed(c.v, c.decimals), c.out) << c.v;
    EXPECT_EQ(wire::formatShortest(0.1), "0.1");
    EXPECT_EQ(wire::formatShortest(1e300), "1e+300");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WireFormat, InternetDateTimeIsStrict) {
    const QDateTime base(QDate(2024, 5, 1), QTime(12, 30, 0), Qt::UTC);
    struct Case {
        const char* text;
        wire::Fraction fraction;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-05-01T12:30:00Z", wire::Fraction::optional, base},
        {"2024-05-01T14:30:00+02:00", wire::Fraction::optional, base},
        {"2024-05-01T10:00:00-02:30", wire::Fraction::optional, base},
        {"2024-05-01T12:30:00.123Z", wire::Fraction::optional, base.addMSecs(123)},
        {"2024-05-01T12:30:00.1239Z", wire::Fraction::optional, base.addMSecs(123)},
        {"2024-05-01T12:30:00.5Z", wire::Fraction::required, base.addMSecs(500)},
        {"2024-05-01T12:30:00Z", wire::Fraction::required, std::nullopt},
        {"2024-05-01T12:30:00.5Z", wire::Fraction::forbidden, std::nullopt},
        {"2024-05-01T12:30:00+0200", wire::Fraction::optional, std::nullopt},  // offset needs its colon
        {"2024-05-01", wire::Fraction::optional, std::nullopt},
        {"2024-05-01T12:30:00", wire::Fraction::optional, std::nullopt},
        {"2024-05-01 12:30:00Z", wire::Fraction::optional, std::nullopt},
        {"2024-02-30T12:30:00Z", wire::Fraction::optional, std::nullopt},
        {"2024-05-01T24:00:00Z", wire::Fraction::optional, std::nullopt},
        {"2024-05-01T12:30:00.Z", wire::Fraction::optional, std::nullopt},
        {"2024-05-01T12:30:00Zjunk", wire::Fraction::optional, std::nullopt},
        {"", wire::Fraction::optional, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = wire::parseInternetDateTime(QString::fromLatin1(c.text), c.fraction);
        // ASSERT leaves the test here when only one side has a value, so the dereferences below
        // always have both.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.text;
            // QDateTime equality compares instants, so a result kept at +02:00 would pass the
            // check above; UTC is checked separately.
            EXPECT_EQ(got->timeSpec(), Qt::UTC);
        }
    }
}

TEST(WireFormat, UuidsPrintUpperCase) {
    const QUuid id("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    EXPECT_EQ(wire::uuidString(id), "0F8FAD5B-D9CB-469F-A165-70867728950E");
}
