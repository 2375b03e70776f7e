/*
 * Runs the queue-then-send path against a test HTTP peer that counts and keeps the requests it
 * gets. The first test overfills the queue with no client, attaches one and checks what arrives;
 * the second shows that a failed reply is not retried and does not stop later facts. Recording
 * does not wait for the network, so both tests wait for a request count before they look at what
 * was sent.
 */
#include "telemetry/LifecycleFacts.h"

#include "telemetry/testsupport/ControlPlanePeer.h"

#include <QJsonObject>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using Fact = services::LifecycleFactsClient::Fact;
using Permission = services::LifecycleFactsClient::Permission;

TEST(LifecycleFacts, FactsWaitForTheClientThenLeaveInOrder) {
    ControlPlanePeer peer;
    peer.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, "{}"); });
    LifecycleFacts facts;
    facts.start();  // no client yet: nothing is sent, nothing is lost
    // Even i records a setup start, odd i a microphone grant. Only i = 0 to 19 fit, ten of each
    // kind; the last five calls are dropped, so a full queue keeps its oldest facts.
    for (int i = 0; i < 25; ++i)
        facts.record(i % 2 ? Fact::permissionGranted(Permission::microphone) : Fact::setupStarted());
    ASSERT_EQ(facts.pending().size(), LifecycleFacts::maximumPending);
    EXPECT_EQ(facts.pending().first(), Fact::setupStarted());
    EXPECT_EQ(peer.server.requestCount(), 0);

    facts.setClient(peer.facts());
    facts.start();
    EXPECT_TRUE(facts.pending().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return peer.server.requestCount() >= 20; }));
    // Each fact is its own request; the second and every other one is the grant.
    QMap<QString, int> kinds;
    for (const auto& r : peer.requestsTo("/api/v1/lifecycle/facts")) {
        EXPECT_EQ(r.method, "POST");
        kinds[r.json().object().value("fact").toString() + "/" + r.json().object().value("detail").toString()]++;
    }
    EXPECT_EQ(kinds, (QMap<QString, int>{{"setup_started/", 10}, {"permission_granted/microphone", 10}}));

    facts.start();  // nothing left
    // With a client set, record bypasses the queue, so this becomes request 21 without another
    // start.
    facts.record(Fact::stepSkipped(services::LifecycleFactsClient::Step::connectors));
    EXPECT_TRUE(facts.pending().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return peer.server.requestCount() >= 21; }));
    EXPECT_EQ(peer.server.requests().last().json().object(),
              (QJsonObject{{"fact", "step_skipped"}, {"detail", "connectors"}}));
}

TEST(LifecycleFacts, AFailedPostLosesOnlyThatFact) {
    ControlPlanePeer peer;
    peer.server.enqueue("POST", "/api/v1/lifecycle/facts", HttpReply::json(500, "{}"));
    peer.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, "{}"); });
    LifecycleFacts facts;
    facts.setClient(peer.facts());
    facts.record(Fact::onboardingCompleted());
    ASSERT_TRUE(waitUntil([&] { return peer.server.requestCount() >= 1; }));
    facts.record(Fact::onboardingCompleted());  // the same fact twice is sent twice
    ASSERT_TRUE(waitUntil([&] { return peer.server.requestCount() >= 2; }));
    // Gives a retry time to show up; without the pause the count could still read 2 while a third
    // request was on its way.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(peer.server.requestCount(), 2);
    EXPECT_TRUE(facts.pending().isEmpty());
}
