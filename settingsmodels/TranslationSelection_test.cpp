/*
 * Drives selection translations from start to outcome with fakes for the reader, the typist and
 * the translator, and a clock moved by hand. A scripted answer is delivered within the call that
 * asks for it, while a request without one waits in `held` until the test resolves it, which lets
 * a test act in between. The checks cover what was asked, what was typed or copied, the outcome
 * and how long it lasts, and the log lines.
 */
#include "settingsmodels/Translation.h"

#include "core/UserDefaults.h"
#include "settingsmodels/LanguageSync.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/testsupport/SelectionFakes.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using Work = Translation::SelectionWork;

namespace {

const QString category = QStringLiteral("OrvelleMac.translation");

// Member order matters: `translation` takes references to the defaults, clock, reader and typist,
// and `sync` to `spoken` and `translation`, so each must be declared after what it uses.
// Destruction then runs the other way round.
struct SelectionFixture {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    SpokenLanguages spoken{defaults, clock, [] { return QStringList{}; }};
    FakeSelectionReader reader;
    FakeSelectionTypist typist;
    Translation translation{defaults, clock, reader, typist};
    LanguageSync sync{spoken, translation};
    ScriptedTranslator translator;
    LogCapture log;
    QStringList events;

    SelectionFixture() {
        translation.translator = translator.closure();
        // Records the status text at the moment of the call, which lets a test check the order of
        // callback and outcome.
        translation.onSelectionUsed = [this] { events << "used " + work(); };
        reader.selected = QStringLiteral("Guten Morgen");
    }
    QString work() const {
        const auto& w = translation.selectionWork();
        if (!w) return "none";
        // The outcome text comes first; while a translation runs there is none, so the waiting
        // text is taken.
        return translation.landedText().value_or(translation.waitingText().value_or("?"));
    }
    QStringList logLines() const { return log.messages(category); }
    TranslationLanguage language(const char* code) const { return *TranslationLanguage::find(code); }
};

}  // namespace

TEST(TranslationSelection, TypesTheAnswerOverTheSelectionAndShowsTheOutcomeFor1_4s) {
    SelectionFixture s;
    s.spoken.setStyles({{"en", "UK spelling"}});
    s.translator.answers.push_back(QStringLiteral("Good morning"));
    // In selection mode pick starts a translation; otherwise it would set the target and switch
    // translation on.
    s.translation.setForSelection(true);
    s.translation.setListOpen(true);
    s.translation.pick(QStringLiteral("en"));
    EXPECT_FALSE(s.translation.isListOpen());
    ASSERT_EQ(s.translator.requests.size(), 1);
    EXPECT_EQ(s.translator.requests[0].text, "Guten Morgen");
    EXPECT_EQ(s.translator.requests[0].target, "en");
    // The style set by its name above reaches the translator as the service's code, "uk", by way
    // of the language sync.
    EXPECT_EQ(s.translator.requests[0].styles, (QMap<QString, QString>{{"en", "uk"}}));
    EXPECT_EQ(s.typist.typed, QStringList{"Good morning"});
    // The strip is refreshed before the outcome shows.
    EXPECT_EQ(s.events, QStringList{"used " + QString::fromUtf8("Translating to English…")});
    EXPECT_EQ(s.translation.selectionWork(), Work::landed(s.language("en")));
    EXPECT_EQ(s.translation.landedText(), QStringLiteral("Translated to English"));
    // One millisecond short of the 1400 ms outcome duration, then exactly on it, so both sides of
    // the limit are checked.
    s.clock.advance(1399ms);
    EXPECT_TRUE(s.translation.selectionWork());
    s.clock.advance(1ms);
    EXPECT_FALSE(s.translation.selectionWork());
    // A translation that succeeds logs nothing under this category.
    EXPECT_TRUE(s.logLines().isEmpty());
}

// Follows the guard through its states: a second request is refused while the first is translating
// and while its outcome shows, and accepted once the outcome has gone.
TEST(TranslationSelection, OneAtATimeUntilTheOutcomeHasGone) {
    SelectionFixture s;
    s.translation.translateSelection("fr");
    EXPECT_EQ(s.translation.selectionWork(), Work::translating(s.language("fr")));
    EXPECT_EQ(s.translation.waitingText(), QString::fromUtf8("Translating to French…"));
    s.translation.translateSelection("de");  // while translating
    EXPECT_EQ(s.translator.requests.size(), 1);
    // No answer was scripted, so the request was held; resolving it types the text and starts the
    // outcome's 1400 ms.
    s.translator.held.takeFirst().resolve(QStringLiteral("Bonjour"));
    s.clock.advance(1s);
    s.translation.translateSelection("de");  // while the outcome shows
    EXPECT_EQ(s.translator.requests.size(), 1);
    // With the 1 s above this makes 1400 ms, so the outcome has just been cleared and the next
    // calls are judged on their code alone.
    s.clock.advance(400ms);
    s.translation.translateSelection("xx");  // unknown: ignored
    EXPECT_FALSE(s.translation.selectionWork());
    s.translation.translateSelection("it");  // known only to the spoken catalogue
    EXPECT_EQ(s.translator.requests.size(), 2);
    EXPECT_EQ(s.translator.requests[1].target, "it");
}

// Every case ends in the same failed state and text and differs only in its log line and in
// whether the translator was asked: `requests` is 0 when the run stops before the request and 1
// when it fails afterwards.
TEST(TranslationSelection, FailuresShowTheFailureTextWithTheirLogLine) {
    struct Case {
        const char* name;
        std::function<void(SelectionFixture&)> setUp;
        QString line;
        int requests;
    };
    const Case cases[] = {
        {"nothing selected", [](SelectionFixture& s) { s.reader.selected.reset(); },
         QString::fromUtf8("selection translation — nothing could be read"), 0},
        {"blank copy read", [](SelectionFixture& s) { s.reader.selected.reset(); s.reader.inGoogleDocs = true; s.reader.copied = QString(); },
         QString::fromUtf8("selection translation — nothing could be read"), 0},
        {"no translator", [](SelectionFixture& s) { s.translation.translator = nullptr; },
         QString::fromUtf8("selection translation — no connection to translate with"), 0},
        {"translator throws", [](SelectionFixture& s) { s.translator.answers.push_back(std::unexpected(QStringLiteral("Could not reach the service."))); },
         QString::fromUtf8("selection translation failed: Could not reach the service."), 1},
        {"empty answer", [](SelectionFixture& s) { s.translator.answers.push_back(QString()); },
         QString::fromUtf8("selection translation — the application would not take the write"), 1},
        {"typing refused", [](SelectionFixture& s) { s.translator.answers.push_back(QStringLiteral("Hi")); s.typist.accepts = false; },
         QString::fromUtf8("selection translation — the application would not take the write"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that log lines, requests and scripted answers do not
        // carry over.
        SelectionFixture s;
        c.setUp(s);
        s.translation.translateSelection("en");
        EXPECT_EQ(s.translation.selectionWork(), Work::failed());
        EXPECT_EQ(s.translation.landedText(), QString::fromUtf8("Couldn’t translate the selected text"));
        EXPECT_EQ(s.logLines(), QStringList{c.line});
        EXPECT_EQ(s.translator.requests.size(), c.requests);
        // onSelectionUsed belongs to a typed answer alone, and the clipboard to a moved focus, so
        // a failure must touch neither.
        EXPECT_TRUE(s.events.isEmpty());
        EXPECT_TRUE(s.typist.clipboard.isEmpty());
        s.clock.advance(1400ms);
        EXPECT_FALSE(s.translation.selectionWork());
    }
}

// With no directly readable selection and the reader reporting Google Docs, the text has to come
// from a copy. The copy is answered later here, to show that no request goes out before the text
// is known.
TEST(TranslationSelection, TheOnlineDocumentEditorIsReadByCopying) {
    SelectionFixture s;
    s.reader.selected.reset();
    s.reader.inGoogleDocs = true;
    s.reader.answerCopyLater = true;
    s.translator.answers.push_back(QStringLiteral("Hello"));
    s.translation.translateSelection("en");
    EXPECT_EQ(s.reader.copyReads, 1);
    EXPECT_TRUE(s.translator.requests.isEmpty());
    // Answers the copy by hand; the scripted translation and the typing then follow within this
    // call.
    s.reader.pendingCopy(QStringLiteral("Hallo"));
    ASSERT_EQ(s.translator.requests.size(), 1);
    EXPECT_EQ(s.translator.requests[0].text, "Hallo");
    EXPECT_EQ(s.typist.typed, QStringList{"Hello"});
    EXPECT_EQ(s.translation.selectionWork(), Work::landed(s.language("en")));
}

TEST(TranslationSelection, WhenTheFocusMovedTheAnswerGoesToTheClipboard) {
    SelectionFixture s;
    s.translation.translateSelection("es");
    // Changed after the focus was marked and before the answer arrives, which is the window that
    // deliver checks.
    s.reader.focusedField = 2;  // the user moved on while the gateway answered
    s.translator.held.takeFirst().resolve(QStringLiteral("Buenos días"));
    EXPECT_TRUE(s.typist.typed.isEmpty());
    EXPECT_EQ(s.typist.clipboard, QStringList{QString::fromUtf8("Buenos días")});
    EXPECT_EQ(s.translation.selectionWork(), Work::copied(s.language("es")));
    EXPECT_EQ(s.translation.landedText(), Translation::copiedText);
    // A copied answer has not replaced the selection, so onSelectionUsed is not called.
    EXPECT_TRUE(s.events.isEmpty());
    EXPECT_EQ(s.logLines(), QStringList{QString::fromUtf8("selection translation — the focus moved; the translation is on the clipboard")});
    s.clock.advance(1400ms);
    EXPECT_FALSE(s.translation.selectionWork());

    // Nothing had the focus when the selection was read: nothing to check against, so nothing is typed.
    SelectionFixture t;
    t.reader.focusedField = 0;
    t.translator.answers.push_back(QStringLiteral("Hola"));
    t.translation.translateSelection("es");
    EXPECT_TRUE(t.typist.typed.isEmpty());
    EXPECT_EQ(t.typist.clipboard, QStringList{"Hola"});
}

TEST(TranslationSelection, ATranslatorThatNeverAnswersEndsInFailure) {
    SelectionFixture s;
    s.translation.translateSelection("de");
    // Stops 1 ms before the 35 s limit, where the work must still be translating; the next
    // millisecond fires the watchdog.
    s.clock.advance(Translation::translatorTimeout - 1ms);
    EXPECT_EQ(s.translation.selectionWork(), Work::translating(s.language("de")));
    s.clock.advance(1ms);
    EXPECT_EQ(s.translation.selectionWork(), Work::failed());
    // The abandoned request is cancelled as well, not merely ignored.
    EXPECT_EQ(s.translator.cancelled, 1);
    EXPECT_EQ(s.logLines(), QStringList{"selection translation failed: the translation took too long"});
    EXPECT_TRUE(s.typist.typed.isEmpty());
    s.clock.advance(1400ms);
    EXPECT_FALSE(s.translation.selectionWork());
    // The next one runs normally.
    s.translator.answers.push_back(QStringLiteral("Hallo"));
    s.translation.translateSelection("de");
    // Typed at once, which shows that the timed-out run left nothing behind that blocks a new one.
    EXPECT_EQ(s.typist.typed, QStringList{"Hallo"});
}

// The parts are built by hand instead of with the fixture, because the translation has to be
// destroyed while the translator, typist and clock live on.
TEST(TranslationSelection, AnAnswerAfterTheSettingsObjectIsGoneDoesNothing) {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    FakeSelectionReader reader;
    reader.selected = QStringLiteral("Hola");
    FakeSelectionTypist typist;
    ScriptedTranslator translator;
    {
        Translation translation(defaults, clock, reader, typist);
        translation.translator = translator.closure();
        translation.translateSelection("en");
    }
    translator.held.takeFirst().resolve(QStringLiteral("Hello"));
    // A minute is longer than both the 35 s watchdog and the 1.4 s outcome, so a timer left over
    // from the destroyed object would have fired by now.
    clock.advance(1min);
    EXPECT_TRUE(typist.typed.isEmpty());
    EXPECT_TRUE(typist.clipboard.isEmpty());
}
