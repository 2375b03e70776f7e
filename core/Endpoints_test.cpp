/*
 * Pins down how the process picks its environment and how the gateway and control-plane addresses
 * are resolved. A runtime override is looked at first, then the key stored in the defaults, then
 * the built-in address of the current environment. Overrides are shared by the whole process, so
 * the resolution tests use a fixture that clears them around each test. An address that is refused
 * or does not parse gives nullopt and is not replaced by the built-in one.
 */
#include "core/Endpoints.h"
#include "core/UserDefaults.h"
#include "testing/LogCapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvelle;

// Surrounding white space and letter case are ignored, so " Staging\n" selects staging; the
// no-break space U+00A0 and the em space U+2003 are trimmed as well. Any other value in the table,
// a non-string or an absent one included, falls back to production, so a mistyped setting such as
// "stage" never lands on staging.
TEST(AppEnvironment, InfoValueRule) {
    struct Case {
        QVariant value;
        AppEnvironment expected;
    } cases[] = {
        {QString::fromUtf16(u" Staging\n"), AppEnvironment::staging},
        {QString("STAGING"), AppEnvironment::staging},
        {QString::fromUtf16(u"\u00a0staging\u2003"), AppEnvironment::staging},
        {QString("stage"), AppEnvironment::production},
        {QString("production"), AppEnvironment::production},
        {QString(""), AppEnvironment::production},
        {QVariant(1), AppEnvironment::production},
        {QVariant(), AppEnvironment::production},
        {QString::fromUtf16(u"\u0130staging"), AppEnvironment::production},
    };
    // The empty string and the null QVariant both print as blank in a failure message, so tell
    // those rows apart by their place in the table.
    for (const auto& c : cases)
        EXPECT_EQ(AppEnvironment::fromInfoValue(c.value), c.expected) << c.value.toString().toStdString();

    EXPECT_EQ(fromString<AppEnvironment>(u"staging"), AppEnvironment::staging);
    // The raw-text lookup is exact, unlike fromInfoValue: a capital letter is enough to give no
    // value.
    EXPECT_EQ(fromString<AppEnvironment>(u"Staging"), std::nullopt);
    EXPECT_EQ(AppEnvironment(AppEnvironment::production).rawValue(), "production");
    EXPECT_TRUE(AppEnvironment(AppEnvironment::staging).isStaging());
    EXPECT_EQ(AppEnvironment::allCases().size(), 2u);
    EXPECT_EQ(AppEnvironment::infoKey, "OrvelleEnvironment");
    // The build setting decides the process's environment.
    EXPECT_EQ(AppEnvironment::current(), AppEnvironment::fromInfoValue(QString(ORVELLE_ENVIRONMENT)));
}

// The deployed addresses are checked mostly for their form, the loopback ones as whole strings.
TEST(Endpoints, BuiltInAddressesHaveTheirShape) {
    EXPECT_TRUE(Endpoints::Production.gatewayURL.startsWith("wss://"));
    EXPECT_TRUE(Endpoints::Production.gatewayURL.endsWith("/v1/stream"));
    EXPECT_TRUE(Endpoints::Staging.gatewayURL.startsWith("wss://"));
    EXPECT_TRUE(Endpoints::Production.controlPlaneURL.startsWith("https://"));
    EXPECT_FALSE(Endpoints::Production.controlPlaneURL.endsWith("/"));
    EXPECT_TRUE(QUrl(Endpoints::Production.controlPlaneURL).path().isEmpty());
    EXPECT_EQ(QUrl(Endpoints::Production.identityIssuerURL).path(), "/realms/orvelle");
    EXPECT_EQ(Endpoints::Staging.identityMiddlewareURL, Endpoints::Production.identityMiddlewareURL);
    EXPECT_EQ(Endpoints::Production.identitySlug, "orvelle");
    // Anchored at both ends: 8-4-4-4-12 hexadecimal digits in lower case, so an upper-case digit
    // fails.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(Endpoints::Production.identityClientID)
                    .hasMatch());
    EXPECT_EQ(Endpoints::Local.gatewayURL, "ws://127.0.0.1:8080/v1/stream");
    EXPECT_EQ(Endpoints::Local.controlPlaneURL, "http://127.0.0.1:8081");
    // The expected default follows the environment this binary was built for, which lets the same
    // test pass in staging and production builds.
    const bool staging = AppEnvironment::current().isStaging();
    EXPECT_EQ(Endpoints::gatewayDefault(), staging ? Endpoints::Staging.gatewayURL : Endpoints::Production.gatewayURL);
    EXPECT_EQ(Endpoints::controlPlaneDefault(),
              staging ? Endpoints::Staging.controlPlaneURL : Endpoints::Production.controlPlaneURL);
}

class EndpointResolution : public ::testing::Test {
protected:
    void SetUp() override { Endpoints::Runtime::clearOverrides(); }
    // Overrides outlive the fixture object, so one left behind would change the addresses seen by
    // later tests in the same process.
    void TearDown() override { Endpoints::Runtime::clearOverrides(); }
    // GoogleTest creates a new fixture for each test, so no stored key carries over from one to
    // the next.
    InMemoryUserDefaults defaults;
};

// The steps build on each other: the gateway key stored midway stays set to the end, and the later
// checks depend on it.
TEST_F(EndpointResolution, OverrideThenDefaultsThenBuiltIn) {
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl(Endpoints::gatewayDefault()));
    // An empty stored string counts as not set.
    defaults.setString(Endpoints::gatewayOverrideKey, "");
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl(Endpoints::gatewayDefault()));

    defaults.setString(Endpoints::gatewayOverrideKey, "wss://gw.example.com/v1/stream");
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl("wss://gw.example.com/v1/stream"));

    // A present but blank override skips the defaults and falls back to the built-in address.
    Endpoints::Runtime::setOverrides(QString("   "), std::nullopt);
    // The blanks are trimmed away but the override stays present as "", which differs from
    // nullopt. That presence is what keeps the stored gw.example.com address from being used in
    // the next check.
    EXPECT_EQ(Endpoints::Runtime::gatewayOverride(), QString(""));
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl(Endpoints::gatewayDefault()));

    Endpoints::Runtime::setOverrides(QString(" ws://127.0.0.1:9000/v1/stream\n"), std::nullopt);
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl("ws://127.0.0.1:9000/v1/stream"));

    // Every call replaces both: passing no gateway clears it, and the defaults key counts again.
    Endpoints::Runtime::setOverrides(std::nullopt, QString("http://localhost:8081"));
    EXPECT_EQ(Endpoints::Runtime::gatewayOverride(), std::nullopt);
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl("wss://gw.example.com/v1/stream"));
    EXPECT_EQ(Endpoints::controlPlaneURL(defaults), QUrl("http://localhost:8081"));

    Endpoints::Runtime::clearOverrides();
    EXPECT_EQ(Endpoints::Runtime::controlPlaneOverride(), std::nullopt);
    EXPECT_EQ(Endpoints::controlPlaneURL(defaults), QUrl(Endpoints::controlPlaneDefault()));
}

TEST_F(EndpointResolution, OnlyTheControlPlaneLosesOneTrailingSlash) {
    struct Case {
        const char* stored;
        std::optional<QUrl> controlPlane;
    } cases[] = {
        {"https://api.example.com/", QUrl("https://api.example.com")},
        {"https://api.example.com//", QUrl("https://api.example.com/")},
        {"https://api.example.com/base/", QUrl("https://api.example.com/base")},
        {"https://api.example.com", QUrl("https://api.example.com")},
        {" https://api.example.com", std::nullopt},  // not trimmed, does not parse
        {"https://exa mple.com", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row overwrites the same key, so no row sees the value of the one before.
        defaults.setString(Endpoints::controlPlaneOverrideKey, c.stored);
        EXPECT_EQ(Endpoints::controlPlaneURL(defaults), c.controlPlane) << c.stored;
    }
    // The gateway address keeps its slash, since its path is used exactly as stored.
    defaults.setString(Endpoints::gatewayOverrideKey, "wss://gw.example.com/v1/stream/");
    EXPECT_EQ(Endpoints::gatewayURL(defaults), QUrl("wss://gw.example.com/v1/stream/"));
}

// A refused override ends the lookup with nullopt; neither the stored key nor the built-in address
// steps in.
TEST_F(EndpointResolution, PlainTextOverrideToAnotherHostIsRefused) {
    // Must exist before the addresses are read, because the refusal is logged during resolution.
    orvelle::testing::LogCapture log;
    Endpoints::Runtime::setOverrides(QString("ws://gw.example.com/v1/stream"), QString("http://api.example.com"));
    EXPECT_EQ(Endpoints::gatewayURL(defaults), std::nullopt);
    EXPECT_EQ(Endpoints::controlPlaneURL(defaults), std::nullopt);
    EXPECT_TRUE(log.contains("VoiceCore.endpoints",
                             "control-plane address refused — it would send credentials in plain text or to no host: "
                             "http://api.example.com"));
    // The stored address has no effect until the override is cleared on the next line. Then plain
    // http is accepted because [::1] is the IPv6 loopback, and the trailing slash is dropped.
    defaults.setString(Endpoints::controlPlaneOverrideKey, "http://[::1]:8081/");
    Endpoints::Runtime::clearOverrides();
    EXPECT_EQ(Endpoints::controlPlaneURL(defaults), QUrl("http://[::1]:8081"));
}
