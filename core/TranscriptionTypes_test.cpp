/*
 * Pins down the value semantics of the transcription types: exact mode names, canonical text
 * equality, and which fields make two values differ. Most cases start from equal values and change
 * one field, so a failing check points at that field's comparison. The last test runs a small
 * TranscriptionStreaming implementation from configuration to consumer, checking that buffered
 * events and the end of the stream both arrive.
 */
#include "core/TranscriptionTypes.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

using namespace orvelle;

TEST(UtteranceMode, RawValuesMatchExactly) {
    struct Case {
        const char16_t* raw;
        // nullopt marks text that must be rejected: another spelling, another letter case, a
        // leading space and the empty string.
        std::optional<UtteranceMode> mode;
    } cases[] = {{u"dictate", UtteranceMode::dictate}, {u"optimise", UtteranceMode::optimise},
                 {u"translate", UtteranceMode::translate}, {u"optimize", std::nullopt},
                 {u"Dictate", std::nullopt}, {u" dictate", std::nullopt}, {u"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(fromString<UtteranceMode>(c.raw), c.mode) << QString::fromUtf16(c.raw).toStdString();
        // Only accepted names have a mode to convert back, and the optional must hold a value
        // before it is dereferenced.
        if (c.mode) {
            EXPECT_EQ(toString(*c.mode), QString::fromUtf16(c.raw));
        }
    }
}

TEST(LanguageTag, KeepsTheCodeUnchangedAndComparesAsText) {
    EXPECT_EQ(LanguageTag(" en").rawValue, " en");
    EXPECT_NE(LanguageTag(" en"), LanguageTag("en"));
    EXPECT_NE(LanguageTag("EN"), LanguageTag("en"));
    EXPECT_EQ(LanguageTag("en-US"), LanguageTag("en-US"));
    // Canonically equivalent codes are the same code, and hash alike.
    const LanguageTag composed(QString::fromUtf16(u"\u00e9"));
    // The same letter as e plus a combining acute accent: two code units against one, so a plain
    // code unit comparison would call the tags different.
    const LanguageTag decomposed(QString::fromUtf16(u"e\u0301"));
    EXPECT_EQ(composed, decomposed);
    // Both containers find an element by hash first and equality second. The lookup with the other
    // spelling therefore succeeds only if std::hash and qHash each agree with operator==.
    std::unordered_set<LanguageTag> set{composed};
    EXPECT_TRUE(set.contains(decomposed));
    EXPECT_TRUE(QSet<LanguageTag>{composed}.contains(decomposed));
    EXPECT_EQ(LanguageTag::undetermined().rawValue, "und");
}

TEST(TransportError, EqualWhenSameCaseAndSameMessage) {
    using E = TransportError;
    EXPECT_NE(E::serverError("a"), E::serverError("b"));
    // The message is the same on both sides, so only the kind can make these differ.
    EXPECT_NE(E::serverError("x"), E::badRequest("x"));
    EXPECT_NE(E::rateLimited("x"), E::badRequest("x"));
    EXPECT_EQ(E::connectionFailed(), E::connectionFailed());
    EXPECT_NE(E::connectionFailed(), E::tokenExpired());
    EXPECT_EQ(E::rateLimited("slow down"), E::rateLimited("slow down"));
    EXPECT_EQ(E::badRequest("bad").message(), "bad");
    EXPECT_TRUE(E::connectionFailed().message().isEmpty());
}

TEST(TranscriptTypes, OptionalFieldsCountForEquality) {
    const FinalTranscript base{"hola", LanguageTag("es"), std::nullopt, std::nullopt, false};
    FinalTranscript translated = base;
    translated.translatedTo = LanguageTag("en");
    FinalTranscript withOriginal = base;
    // A null QString inside a present optional: has_value() is true here and false in base, which
    // alone decides the comparison.
    withOriginal.original = QString();
    FinalTranscript degraded = base;
    degraded.cleanupFailed = true;
    EXPECT_EQ(base, base);
    EXPECT_NE(base, translated);
    EXPECT_NE(base, withOriginal);  // an empty original is still an original
    EXPECT_NE(base, degraded);

    EXPECT_EQ((PartialTranscript{"a", 1}), (PartialTranscript{"a", 1}));
    EXPECT_NE((PartialTranscript{"a", 1}), (PartialTranscript{"a", 2}));

    // The partial and the final carry the same text, so their inequality comes from the variant
    // holding different alternatives. The two errors share an alternative, so there the comparison
    // reaches TransportError's own operator==.
    const TranscriptEvent partial = PartialTranscript{"x", 1};
    const TranscriptEvent final = FinalTranscript{"x", LanguageTag("en")};
    const TranscriptEvent error = TransportError::cancelled();
    EXPECT_NE(partial, final);
    EXPECT_EQ(error, TranscriptEvent(TransportError::cancelled()));
    EXPECT_NE(error, TranscriptEvent(TransportError::overloaded()));
}

TEST(TranscriptionConfig, EqualityAndTheDefault) {
    // This constructor sets only three fields; the mode, collections and selection come from their
    // member initialisers, which is why the result equals the default.
    const TranscriptionConfig threeAbsent(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(threeAbsent, TranscriptionConfig::defaultConfig());
    EXPECT_EQ(TranscriptionConfig::defaultConfig().mode, UtteranceMode::dictate);
    EXPECT_TRUE(TranscriptionConfig::defaultConfig().languages.isEmpty());

    TranscriptionConfig a(LanguageTag("de"), LanguageTag("en"), QString("Notes"));
    EXPECT_EQ(a.targetLanguage, LanguageTag("de"));
    EXPECT_EQ(a.targetApp, QString("Notes"));
    EXPECT_NE(a, threeAbsent);

    // From here b follows a, and each difference is undone before the next is introduced. Without
    // that, a later EXPECT_NE could pass because of an earlier change.
    TranscriptionConfig b = a;
    a.languages = {"en", "de"};
    b.languages = {"de", "en"};
    EXPECT_NE(a, b);  // order of spoken languages matters
    b.languages = a.languages;

    a.languageStyles.insert("en", "casual");
    a.languageStyles.insert("de", "formal");
    b.languageStyles.insert("de", "formal");
    b.languageStyles.insert("en", "casual");
    EXPECT_EQ(a, b);  // insertion order of styles does not
    // Same keys with one changed value: the canonical maps must differ too, not just the raw ones.
    b.languageStyles["en"] = "formal";
    EXPECT_NE(a, b);
    b.languageStyles["en"] = "casual";

    // a.selection is absent, so an empty selection is enough to make the configurations unequal.
    b.selection = "";
    EXPECT_NE(a, b);
    b.selection.reset();
    b.mode = UtteranceMode::translate;
    EXPECT_NE(a, b);
}

TEST(TranscriptionStreaming, AConformerFeedsTheConsumerInOrder) {
    // A minimal conformer, as the gateway transcriber is one: events arrive on the consumer's thread.
    struct Scripted : TranscriptionStreaming {
        TranscriptionConfig seen;
        TranscriptEventStream::Ptr stream(const TranscriptionConfig& config) override {
            seen = config;
            auto s = TranscriptEventStream::create();
            // Everything is produced and finished before stream() returns, so the events have to
            // wait in the stream until consume() is called.
            s->yield(PartialTranscript{"he", 1});
            s->yield(FinalTranscript{"hello", LanguageTag("en")});
            s->finish();
            return s;
        }
    } conformer;
    // Declared along with got and ended before consuming starts, because the callbacks capture
    // those two by reference and must not outlive them.
    QObject consumer;
    std::vector<TranscriptEvent> got;
    bool ended = false;
    conformer.stream(TranscriptionConfig::defaultConfig())->consume(&consumer, [&](TranscriptEvent e) { got.push_back(e); },
                                                                     [&] { ended = true; });
    // Gives deliveries queued for this thread a chance to run before the results are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
    // Stops the test on a wrong count, since got[1] is read next.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], TranscriptEvent(FinalTranscript{"hello", LanguageTag("en")}));
}
