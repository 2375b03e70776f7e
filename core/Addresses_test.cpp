/*
 * Two tables of addresses check the URL rules, with the loopback test exercised through
 * mayCarryCredentials() rather than called directly.
 */
#include "core/Addresses.h"

#include <gtest/gtest.h>

using namespace orvelle;

TEST(Addresses, CredentialsGoOnlyOverTlsOrToThisMachine) {
    // The loopback rows cover a 127 address other than the usual one, upper case, brackets and an
    // IPv4 address mapped into IPv6. Names that merely start with a loopback host have to fail, as
    // they can resolve to another machine.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.com", true},
        {"wss://gateway.example.com/v1/stream", true},
        {"http://127.0.0.1:8081", true},
        {"ws://127.8.9.10:8080/v1/stream", true},
        {"http://localhost:8081", true},
        {"http://LOCALHOST", true},
        {"ws://[::1]:8080/v1/stream", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://api.example.com", false},
        {"ws://192.168.1.2:8080", false},
        {"http://127.0.0.1.example.com", false},
        {"http://localhost.example.com", false},
        {"http://[::2]", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"relative/path", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addresses::mayCarryCredentials(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(Addresses, OnlyHttpsPagesWithAHostAreWebPages) {
    // The upper-case row relies on QUrl lowercasing the scheme. The rows without a host use https,
    // so the scheme test alone wouldn't refuse them.
    struct Case {
        const char* url;
        bool page;
    } cases[] = {
        {"https://auth.example/c?x=1", true},
        {"HTTPS://Auth.Example/c", true},
        {"http://auth.example/c", false},
        {"file:///etc/passwd", false},
        {"smb://server/share", false},
        {"orvelle://connected", false},
        {"https:///path-only", false},
        {"https:relative", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(addresses::isWebPage(QUrl(QString::fromLatin1(c.url))), c.page) << c.url;
}
