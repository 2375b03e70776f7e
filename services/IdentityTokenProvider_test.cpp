/*
 * Checks IdentityTokenProvider against a fake identity whose token the tests change between calls
 * and which counts session rejections. The first tests drive token and refresh directly; the last
 * one goes through a ControlPlaneTransport and a loopback server, to see that the count follows
 * from real HTTP statuses.
 */
#include "services/IdentityTokenProvider.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;

namespace {

struct Identity {
    std::optional<QString> held;
    int rejections = 0;
    IdentityTokenProvider provider(bool withCallback = true) {
        // Both lambdas capture this, so the Identity must stay in place and outlive the provider.
        // The token is read at call time, which lets a test change held after the provider is
        // made.
        return IdentityTokenProvider([this] { return Async<std::optional<QString>>::ready(held); },
                                     withCallback ? IdentityTokenProvider::SessionRejected([this] { ++rejections; })
                                                  : IdentityTokenProvider::SessionRejected());
    }
};

TokenError failure(IdentityTokenFailure f) { return TokenError(f); }

}  // namespace

TEST(IdentityTokenProvider, TokenGivesTheHeldTokenAndNeverSignsOut) {
    Identity id;
    id.held = QStringLiteral("abc");
    auto p = id.provider();
    EXPECT_EQ(await(p.token()), TokenResult("abc"));
    // An absent token and a present but empty one must give the same error.
    for (std::optional<QString> held : {std::optional<QString>(), std::optional<QString>(QString())}) {
        id.held = held;
        EXPECT_EQ(await(p.token()).error(), failure(IdentityTokenFailure::noToken));
    }
    EXPECT_EQ(id.rejections, 0);
}

TEST(IdentityTokenProvider, RefreshGivesANewerTokenWithoutSigningOut) {
    Identity id;
    id.held = QStringLiteral("new");
    auto p = id.provider();
    EXPECT_EQ(await(p.refresh("old")), TokenResult("new"));
    EXPECT_EQ(id.rejections, 0);
}

TEST(IdentityTokenProvider, RefreshWithNothingNewerRejectsTheSessionOnce) {
    Identity id;
    auto p = id.provider();
    id.held = QStringLiteral("same");
    EXPECT_EQ(await(p.refresh("same")).error(), failure(IdentityTokenFailure::refreshProducedNothingNewer));
    EXPECT_EQ(id.rejections, 1);
    id.held = QString();
    EXPECT_EQ(await(p.refresh("same")).error(), failure(IdentityTokenFailure::noToken));
    // Each failing refresh reports by itself: the second call raises the count from 1 to 2, even
    // though the session was already reported as rejected.
    EXPECT_EQ(id.rejections, 2);
}

TEST(IdentityTokenProvider, WithoutACallbackTheSameFailuresHappen) {
    Identity id;
    auto p = id.provider(false);
    id.held = QStringLiteral("same");
    EXPECT_EQ(await(p.refresh("same")).error(), failure(IdentityTokenFailure::refreshProducedNothingNewer));
    EXPECT_EQ(id.rejections, 0);
}

TEST(IdentityTokenProvider, AServiceRejectionThroughTheTransportSignsOutOnlyWhenNothingNewerExists) {
    ControlPlaneFixture f;
    Identity id;
    id.held = QStringLiteral("t1");
    // The shared copy carries the same captured pointer, so rejections seen through the transport
    // are still counted in id.
    auto provider = std::make_shared<IdentityTokenProvider>(id.provider());
    ControlPlaneTransport transport(QUrl(f.server.baseUrl()), &f.session, provider, f.clock);
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(401, "{}"); });
    auto r = await(transport.send("GET", "/x"));
    EXPECT_EQ(r.error(), ControlPlaneFailure::transport(TransportError::tokenExpired()));
    // The refresh reads "t1" again, the token just refused, so there is nothing to retry with and
    // the server sees a single request.
    EXPECT_EQ(f.server.requestCount(), 1);
    EXPECT_EQ(id.rejections, 1);

    // A 403 refuses the call but keeps the session.
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(403, "{}"); });
    auto forbidden = await(transport.send("GET", "/y"));
    EXPECT_EQ(forbidden.error().kind(), ControlPlaneFailure::Kind::refused);
    // Still 1, left over from the 401 above; the 403 adds nothing.
    EXPECT_EQ(id.rejections, 1);
}
