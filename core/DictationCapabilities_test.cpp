/*
 * Pins down the reason names and their order, and what equality means for contexts and results.
 * The recurring point is that an absent value and an empty one are different.
 */
#include "core/DictationCapabilities.h"

#include <gtest/gtest.h>

using namespace orvelle;

TEST(DegradedReason, FiveCasesInOrderWithRawNames) {
    const std::array<const char*, 5> names{"noMicrophone", "offline", "noFullAccess", "secureField",
                                           "captureHostUnavailable"};
    ASSERT_EQ(allDegradedReasons.size(), 5u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(toString(allDegradedReasons[i]), names[i]);
        EXPECT_EQ(fromString<DegradedReason>(QString(names[i])), allDegradedReasons[i]);
    }
    // One capital letter is enough to make a name unknown.
    EXPECT_EQ(fromString<DegradedReason>(u"offLine"), std::nullopt);
}

TEST(CapabilityContext, UnrestrictedAndFieldwiseEquality) {
    const CapabilityContext unrestricted = CapabilityContext::unrestricted();
    EXPECT_EQ(unrestricted, (CapabilityContext{true, true, true, false}));
    // Flips one field at a time, so a field left out of the comparison would fail under its own
    // index.
    for (int field = 0; field < 4; ++field) {
        CapabilityContext c = unrestricted;
        bool* fields[] = {&c.micAvailable, &c.networkAvailable, &c.hasFullAccess, &c.secureField};
        *fields[field] = !*fields[field];
        EXPECT_NE(c, unrestricted) << field;
    }
}

TEST(InsertableResult, AbsentContextDiffersFromAnEmptyOne) {
    const InsertableResult none("hi", LanguageTag("en"), SourceFlow::dictation);
    // AppContext{} is a present context whose two members are absent, unlike the default argument
    // above, which gives no context at all.
    const InsertableResult empty("hi", LanguageTag("en"), SourceFlow::dictation, AppContext{});
    EXPECT_NE(none, empty);
    EXPECT_EQ(empty, InsertableResult("hi", LanguageTag("en"), SourceFlow::dictation, AppContext{}));
    EXPECT_NE(none, InsertableResult("hi", LanguageTag("en"), SourceFlow::selectToAct));
    EXPECT_NE(none, InsertableResult("hi", LanguageTag("de"), SourceFlow::dictation));

    // The same distinction one level down: a field kind that is absent against one that is present
    // but empty.
    EXPECT_NE((AppContext{QString("com.example"), std::nullopt}), (AppContext{QString("com.example"), QString("")}));
    EXPECT_EQ((AppContext{QString("com.example"), QString("")}), (AppContext{QString("com.example"), QString("")}));
}

TEST(InsertableResult, FromAFinalTranscriptKeepsOnlyTextAndLanguage) {
    // The result must take "es" as its language, not "en", and has no place for "Hola".
    const FinalTranscript translated("Hello", LanguageTag("es"), LanguageTag("en"), QString("Hola"), true);
    const InsertableResult r(translated, SourceFlow::selectToAct, AppContext{QString("app"), std::nullopt});
    EXPECT_EQ(r, InsertableResult("Hello", LanguageTag("es"), SourceFlow::selectToAct, AppContext{QString("app"), std::nullopt}));
}
