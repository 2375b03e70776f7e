/*
 * Checks the telemetry vocabularies from the outside: wire strings that turn back into their
 * cases, the onboarding step of a screen per platform, error codes as text, and the lookups that
 * map free-form names to an application, connector, tone or build number. The enumerations share
 * one template helper; the other tests are tables or single expectations whose inputs sit at the
 * edges, where a looser match would give another answer. The tests share no state, so their order
 * does not matter.
 */
#include "core/TelemetryVocabulary.h"

#include <QList>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;

namespace {
// The loop runs over the list of names, not over the enumerators, so a case that has no name goes
// unnoticed here. Each name must come back unchanged, and must be refused once upper-cased or
// followed by a space.
template <typename E>
void expectRoundTrip() {
    for (E value : allCases<E>()) {
        const QString raw = toString(value);
        EXPECT_EQ(fromString<E>(raw), value) << raw.toStdString();
        // A name without lower-case letters would equal its own upper case and still have to
        // parse, hence the two outcomes.
        EXPECT_EQ(fromString<E>(raw.toUpper()), raw == raw.toUpper() ? std::optional(value) : std::nullopt);
        EXPECT_EQ(fromString<E>(raw + u' '), std::nullopt);
    }
}
}  // namespace

TEST(TelemetryVocabulary, EveryRawStringParsesBackExactly) {
    // Nothing enumerates the types themselves, so a new vocabulary is covered only once it has its
    // own line here.
    expectRoundTrip<LaunchType>();
    expectRoundTrip<TelemetryPlatform>();
    expectRoundTrip<TelemetryScreen>();
    expectRoundTrip<AuthMethod>();
    expectRoundTrip<SignupError>();
    expectRoundTrip<PermissionType>();
    expectRoundTrip<PermissionContext>();
    expectRoundTrip<PromptAction>();
    expectRoundTrip<TelemetryContext>();
    expectRoundTrip<ShortcutKey>();
    expectRoundTrip<FailureType>();
    expectRoundTrip<DictationErrorCode>();
    expectRoundTrip<Delivery>();
    expectRoundTrip<InputSource>();
    expectRoundTrip<RewriteDelivery>();
    expectRoundTrip<UndoSource>();
    expectRoundTrip<UndoTarget>();
    expectRoundTrip<ToneKey>();
    expectRoundTrip<ToneSource>();
    expectRoundTrip<DictionarySource>();
    expectRoundTrip<ConnectorKey>();
    expectRoundTrip<ConnectorContext>();
    expectRoundTrip<KeyboardOpenReason>();
    expectRoundTrip<LegalLink>();
    expectRoundTrip<LegalSurface>();
    expectRoundTrip<ErrorType>();
    expectRoundTrip<ErrorSeverity>();
    // A case's value is its index into the names, so a missing or misplaced name shifts the
    // strings of later cases. The count and a few fixed pairs catch what the round trip cannot:
    // controlOptionCommand is value 12 and must meet the thirteenth name.
    EXPECT_EQ(allCases<TelemetryScreen>().size(), 27u);
    EXPECT_EQ(toString(TelemetryScreen::aiConsent), "ai_consent");
    EXPECT_EQ(toString(ShortcutKey::controlOptionCommand), "control_option_command");
    EXPECT_EQ(toString(PromptAction::dontAllow), "dont_allow");
    EXPECT_EQ(fromString<TelemetryScreen>(u"Dashboard"), std::nullopt);
}

TEST(TelemetryVocabulary, StepIndexPerPlatform) {
    using S = TelemetryScreen;
    using P = TelemetryPlatform;
    EXPECT_EQ(stepIndex(S::dashboard, P::desktop), 16);
    EXPECT_EQ(stepIndex(S::dashboard, P::ios), 19);
    EXPECT_EQ(stepIndex(S::connectors, P::desktop), 14);
    EXPECT_EQ(stepIndex(S::connectors, P::ios), 17);
    // With no platform given, the desktop numbering applies.
    EXPECT_EQ(stepIndex(S::welcome), 1);
    EXPECT_EQ(stepIndex(S::codeVerification), 3);
    // signIn, translate and aiConsent do have steps on ios, so a lookup that ignored the platform
    // would fail here.
    for (S s : {S::history, S::signIn, S::translate, S::dictionary, S::aiConsent})
        EXPECT_EQ(stepIndex(s, P::desktop), std::nullopt) << toString(s).toStdString();
    EXPECT_EQ(stepIndex(S::emailEntry, P::ios), std::nullopt);
    EXPECT_EQ(stepIndex(S::signIn, P::ios), 2);
    EXPECT_EQ(stepIndex(S::aiConsent, P::ios), 6);
    EXPECT_EQ(stepIndex(S::translate, P::ios), 14);
}

TEST(TelemetryVocabulary, ErrorCodesAndTheirEquality) {
    EXPECT_EQ(ErrorCode::http(503).wireValue(), "http_503");
    // The number is written as given, sign included.
    EXPECT_EQ(ErrorCode::http(-5).wireValue(), "http_-5");
    EXPECT_EQ(ErrorCode::seconds(12).wireValue(), "12s");
    EXPECT_EQ(ErrorCode::notConnected().wireValue(), "not_connected");
    EXPECT_EQ(ErrorCode::http(503), ErrorCode::http(503));
    EXPECT_NE(ErrorCode::http(503), ErrorCode::http(504));
    // Equality needs both the kind and the number to agree, so status 503 differs from 503
    // seconds.
    EXPECT_NE(ErrorCode::http(503), ErrorCode::seconds(503));
    EXPECT_EQ(ErrorCode::seconds(3).keyText(), "seconds(3)");
    EXPECT_EQ(ErrorCode::http(503).keyText(), "http(503)");
}

TEST(TelemetryVocabulary, TargetAppKnowsThisDesktopsWindowClasses) {
    struct Case {
        QStringList names;
        const char* value;
    };
    for (const auto& c : std::vector<Case>{
             {{"slack", "Slack"}, "com.tinyspeck.slackmacgap"},
             {{"telegram-desktop", "TelegramDesktop"}, "ru.keepcoder.Telegram"},
             {{"code", "Code"}, "com.microsoft.VSCode"},
             {{"Navigator", "firefox-esr"}, "org.mozilla.firefox"},           // the class names it, not the instance
             {{"org.telegram.desktop"}, "ru.keepcoder.Telegram"},            // a desktop-file id
             {{"com.google.Chrome"}, "com.google.Chrome"},                    // in any letter case
             {{"gnome-terminal-server", "Gnome-terminal"}, "other"},
             {{"google-chrome-beta"}, "other"},                               // no prefix matching
             {{}, "other"},
         })
        EXPECT_EQ(TargetApp::fromWindowClass(c.names).value, c.value) << c.names.join(u' ').toStdString();
}

TEST(TelemetryVocabulary, ConnectorAndToneNames) {
    // Dropping everything but letters turns "Slack 2" into "slack" and "G Cal" into "gcal". The
    // accented letter must survive that step: if it were dropped, the last entry would shrink to
    // "gmail" and match wrongly.
    const QList<std::pair<const char*, ConnectorKey>> connectors = {
        {"Google Drive", ConnectorKey::googleDrive}, {"google-drive", ConnectorKey::googleDrive},
        {"GDrive", ConnectorKey::googleDrive},       {"G Cal", ConnectorKey::googleCalendar},
        {"google_mail", ConnectorKey::gmail},        {"Slack 2", ConnectorKey::slack},
        {"", ConnectorKey::other},                   {"Notion", ConnectorKey::other},
        {"G\u00E9mail", ConnectorKey::other},
    };
    for (const auto& [name, key] : connectors) EXPECT_EQ(connectorKey(name), key) << name;
    EXPECT_EQ(toneKey("  Formal\n"), ToneKey::formal);
    EXPECT_EQ(toneKey("URGENT"), ToneKey::urgent);
    // Trimming removes white space at the ends, not punctuation.
    EXPECT_EQ(toneKey("casual!"), std::nullopt);
    EXPECT_EQ(toneKey(""), std::nullopt);
}

TEST(TelemetryVocabulary, BuildNumbersParseLikeASignedInteger) {
    // One leading sign is accepted, but a sign alone, surrounding spaces and digits outside ASCII
    // are not. Both ends of the 64-bit range parse, and one past the maximum gives nullopt rather
    // than wrapping or clamping.
    const QList<std::pair<const char*, std::optional<qint64>>> cases = {
        {"812", 812}, {"+812", 812}, {"-5", -5}, {"1.2.3", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
        {" 8", std::nullopt}, {"8 ", std::nullopt}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775808", INT64_MIN}, {"\u0663", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parseBuildNumber(QString(text)), value) << text;
}
