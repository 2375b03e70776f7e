/*
 * Checks the value types of the identity area: built-in settings, provider names, guest addresses
 * and error texts. The tests share no state and need no service. Exact strings are compared, so a
 * changed wording or spelling fails here.
 */
#include "identity/AuthConfig.h"
#include "identity/AuthError.h"
#include "identity/AuthUser.h"
#include "identity/SocialProvider.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;

TEST(AuthConfig, EqualityConfigurationAndBuiltInValues) {
    AuthConfig a = AuthConfig::production();
    AuthConfig b = a;
    // One differing field must be enough to make two configurations unequal.
    b.keychainService = "other";
    EXPECT_NE(a, b);
    EXPECT_EQ(AuthConfig::current(), AuthConfig::production());
    EXPECT_EQ(AuthConfig::staging(), AuthConfig::production());
    EXPECT_EQ(a.slug, "orvelle");
    EXPECT_EQ(a.callbackScheme, "orvelle");
    EXPECT_EQ(a.keychainService, "com.tarnwick.orvelle.identity");
    EXPECT_TRUE(a.issuerURL.endsWith("/realms/orvelle"));
    EXPECT_TRUE(a.isConfigured());
    // Each half starts from a full copy, so the result depends on the one field cleared: both the
    // client id and the slug are required.
    b = a;
    b.clientId.clear();
    EXPECT_FALSE(b.isConfigured());
    b = a;
    b.slug.clear();
    EXPECT_FALSE(b.isConfigured());
}

TEST(SocialProvider, RawValuesAreExact) {
    // Pins the order of the list as well: apple comes first.
    EXPECT_EQ(allSocialProviders[0], SocialProvider::apple);
    EXPECT_EQ(fromString<SocialProvider>(u"google"), SocialProvider::google);
    EXPECT_FALSE(fromString<SocialProvider>(u"Google"));
    EXPECT_FALSE(fromString<SocialProvider>(u"APPLE"));
}

TEST(AuthUser, GuestSuffixIsCaseSensitive) {
    const QString suffix = guestAddressSuffix();
    // The addresses below are built from this suffix, so the test stops here if it has no "@".
    ASSERT_TRUE(suffix.startsWith('@'));
    EXPECT_TRUE(isGuestAddress("g123" + suffix));
    // Only the suffix changes case, so the refusal cannot come from the local part.
    EXPECT_FALSE(isGuestAddress("g123" + suffix.toUpper()));
    EXPECT_FALSE(isGuestAddress("ada@example.com"));
}

TEST(AuthError, LogDescriptionsAndEquality) {
    EXPECT_EQ(AuthError::service("X", std::nullopt).logDescription(), "service error X");
    EXPECT_EQ(AuthError::service("X", "c-9").logDescription(), "service error X [correlation c-9]");
    // The correlation id takes part in equality, though kind and code are the same.
    EXPECT_NE(AuthError::service("X", "c-9"), AuthError::service("X", std::nullopt));
    EXPECT_EQ(AuthError::notConfigured("d").logDescription(), "not configured: d");
    EXPECT_EQ(AuthError::providerUnavailable(SocialProvider::google).logDescription(), "provider unavailable: google");
    EXPECT_EQ(AuthError::unexpected("t").logDescription(), "unexpected: t");
    EXPECT_EQ(AuthError::cancelled().logDescription(), "cancelled by the user");
    EXPECT_EQ(AuthError::identityMissing().logDescription(), "the call succeeded and returned an empty identity");
    EXPECT_EQ(AuthError::sessionUnreadable().logDescription(), "a stored session could not be read");
    EXPECT_EQ(AuthError::service("X", std::nullopt).debugDescription(), "service(code: \"X\", correlationID: nil)");
    // Kind and text are equal here, so only the stored provider can tell the two apart.
    EXPECT_NE(AuthError::providerUnavailable(SocialProvider::google), AuthError::providerUnavailable(SocialProvider::apple));
}
