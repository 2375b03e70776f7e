/*
 * Checks how links become screens, how the pending slot signals and empties, and how the sidebar
 * turns a taken screen into a route. Parsing runs over a table of URLs, while the other tests put
 * screens into a local OpenLinks object and take them out again.
 */
#include "screens/OpenLinks.h"

#include "screens/DashSidebar.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvelle::screens;
using Screen = OpenLinks::Screen;

TEST(OpenLinks, ParsesTheFirstPathSegmentOfOpenLinks) {
    struct Case {
        const char* url;
        std::optional<Screen> screen;
    };
    for (const Case& c : {
             // Only the first path segment counts, and its escapes are decoded (%70 is p). A
             // screen name in the wrong case falls back to home, whereas a scheme or host in the
             // wrong case is refused. User info and port are not part of the host, so user@open:7
             // still matches.
             Case{"orvelle://open/connectors", Screen::connectors},
             Case{"orvelle://open/permissions", Screen::permissions},
             Case{"orvelle://open/home", Screen::home},
             Case{"orvelle://open", Screen::home},
             Case{"orvelle://open/", Screen::home},
             Case{"orvelle://open/nowhere", Screen::home},
             Case{"orvelle://open/Connectors", Screen::home},
             Case{"orvelle://open/permissions/more?x=1", Screen::permissions},
             Case{"orvelle://open/%70ermissions", Screen::permissions},
             Case{"orvelle://open?screen=connectors", Screen::home},
             Case{"ORVELLE://open/home", std::nullopt},
             Case{"orvelle://OPEN/home", std::nullopt},
             Case{"orvelle://\uff4f\uff50\uff45\uff4e/connectors", std::nullopt},  // full-width letters
             Case{"orvelle://user@open:7/permissions", Screen::permissions},
             Case{"orvelle://connected/home", std::nullopt},
             Case{"https://open/home", std::nullopt},
             Case{"orvelle:open/home", std::nullopt},
             Case{"", std::nullopt},
         })
        EXPECT_EQ(OpenLinks::parseScreen(QString::fromUtf8(c.url)), c.screen) << c.url;
}

TEST(OpenLinks, PendingNotifiesOnChangeOnlyAndTheLastLinkWins) {
    OpenLinks links;
    QSignalSpy spy(&links, &OpenLinks::pendingChanged);
    links.setPending(Screen::permissions);
    links.setPending(Screen::connectors);
    links.setPending(Screen::connectors);
    // Three calls but two signals, because the repeated connectors value is no change.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(links.take(), Screen::connectors);
    EXPECT_EQ(links.pending(), std::nullopt);
    // The slot is empty after the first take, so one link cannot be opened twice.
    EXPECT_EQ(links.take(), std::nullopt);
    EXPECT_EQ(openLinkScreenFromString("Profile"), std::nullopt);
}

TEST(OpenLinks, TheDashboardTakesThePendingScreen) {
    using D = DashSidebar::Destination;
    using Route = DashSidebar::LinkRoute;
    OpenLinks links;
    EXPECT_EQ(DashSidebar::takePendingScreen(links), std::nullopt);
    links.setPending(Screen::home);
    links.setPending(Screen::connectors);  // the last link wins
    // Connectors leads to the home destination with the flag true; permissions, below, leads to
    // another destination with it false.
    EXPECT_EQ(DashSidebar::takePendingScreen(links), (Route{D::home, true}));
    EXPECT_EQ(links.pending(), std::nullopt);
    links.setPending(Screen::permissions);
    EXPECT_EQ(DashSidebar::takePendingScreen(links), (Route{D::you, false}));
}
