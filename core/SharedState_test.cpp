/*
 * Pins down the rules of the shared dictation state with fixed inputs and a fixed clock, so no
 * result depends on when the tests run. A snapshot is encoded to JSON bytes, the reader judges
 * those bytes by channel access, decodability and age, and the outcome is compared as a whole
 * value. Further tests cover which of two snapshots wins, the JSON form itself, the reduction of a
 * transcript to a handoff, and values built only on a granted channel.
 */
#include "core/SharedState.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orvelle;
using Read = SharedStateRead;
namespace Absence = SharedStateAbsence;

namespace {
// Ages in these tests are offsets from this one instant, which keeps limits such as 120 s against
// 120.001 s exact to the millisecond.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
// Session and sequence have defaults because the freshness cases vary only the date; the ordering
// test passes all three.
StateSnapshot at(const QDateTime& when, const QString& session = "s1", std::int64_t seq = 1) {
    return StateSnapshot(session, seq, when);
}
}  // namespace

TEST(SharedStateReader, FreshnessRules) {
    const auto granted = ChannelAccess::granted();
    const auto denied = ChannelAccess::denied(SharedStateUnavailableReason::fullAccessNotGranted);
    // Dereferencing is allowed because the date is valid, and encoded() is empty only for a value
    // that cannot be written. The bytes are 10 s old, well inside the ttl of 120.
    const QByteArray valid = *at(now.addSecs(-10)).encoded();
    // The denied case passes valid bytes, so access must be judged before data. Version 2 alone
    // must report the version and not its missing fields, which requires the envelope check to
    // come first. A stale result carries its age: 120,001 ms becomes 120.001 s.
    struct Case {
        const char* name;
        std::optional<QByteArray> data;
        ChannelAccess access;
        Read expected;
    } cases[] = {
        {"denied channel never reads", valid, denied, Read::Unavailable{SharedStateUnavailableReason::fullAccessNotGranted}},
        {"nothing stored", std::nullopt, granted, Read::Absent{Absence::NothingPublished{}}},
        {"empty object", QByteArray("{}"), granted, Read::Absent{Absence::Undecodable{SnapshotDecodeError::malformed()}}},
        {"not JSON", QByteArray("nope"), granted, Read::Absent{Absence::Undecodable{SnapshotDecodeError::malformed()}}},
        {"version 2 alone", QByteArray(R"({"version":2})"), granted,
         Read::Absent{Absence::Undecodable{SnapshotDecodeError::unsupportedVersion(2, 1)}}},
        {"version as text", QByteArray(R"({"version":"1"})"), granted,
         Read::Absent{Absence::Undecodable{SnapshotDecodeError::malformed()}}},
        {"exactly the ttl is fresh", *at(now.addSecs(-120)).encoded(), granted, Read::Fresh{at(now.addSecs(-120))}},
        {"just past the ttl is stale", *at(now.addMSecs(-120'001)).encoded(), granted, Read::Absent{Absence::Stale{120.001}}},
        {"from the future", *at(now.addSecs(1)).encoded(), granted, Read::Absent{Absence::FutureTimestamp{}}},
        {"fresh", valid, granted, Read::Fresh{at(now.addSecs(-10))}},
    };
    for (const auto& c : cases) EXPECT_EQ(SharedStateReader::read(c.data, c.access, now, 120), c.expected) << c.name;
    // snapshot() unwraps a fresh read and gives none for the other outcomes.
    EXPECT_EQ(SharedStateReader::read(valid, granted, now, 120).snapshot(), at(now.addSecs(-10)));
    EXPECT_EQ(SharedStateReader::read(std::nullopt, granted, now, 120).snapshot(), std::nullopt);
}

TEST(StateSnapshot, IsNewerRules) {
    const auto current = at(now, "s1", 5);
    // With no current snapshot, a candidate counts as newer.
    EXPECT_TRUE(at(now, "s1", 6).isNewer(std::nullopt));
    EXPECT_TRUE(at(now.addSecs(-100), "s1", 6).isNewer(current));   // same session: sequence decides
    EXPECT_FALSE(at(now.addSecs(100), "s1", 5).isNewer(current));   // equal sequence: not newer
    EXPECT_FALSE(at(now.addSecs(100), "s1", 4).isNewer(current));
    EXPECT_TRUE(at(now.addMSecs(1), "s2", 0).isNewer(current));      // other session: date decides
    // Across sessions the date must be strictly later; at an equal date even sequence 99 does not
    // win over 5.
    EXPECT_FALSE(at(now, "s2", 99).isNewer(current));
    EXPECT_FALSE(at(now.addSecs(-1), "s2", 99).isNewer(current));
}

TEST(StateSnapshot, EncodingRoundTripAndHandoffKey) {
    // The 250 ms become .25, which a double holds exactly at this size, so the equality check on
    // publishedAt below needs no tolerance.
    const StateSnapshot plain("sess", 3, QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC));
    EXPECT_EQ(plain.version, 1);
    const QByteArray data = *plain.encoded();
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    // A missing handoff leaves its key out and is not written as null.
    EXPECT_FALSE(o.contains("handoff"));
    EXPECT_EQ(o.value("publishedAt").toDouble(), 1'700'000'000.25);
    EXPECT_EQ(o.value("sessionID").toString(), "sess");
    EXPECT_EQ(StateSnapshot::decode(data), plain);

    StateSnapshot withHandoff = plain;
    withHandoff.handoff = DictationHandoff("hello", "en");
    EXPECT_EQ(StateSnapshot::decode(*withHandoff.encoded()), withHandoff);

    // Reading is more lenient than writing: a null handoff counts as none and an unknown key is
    // ignored. The 1.5 s become 1500 ms.
    const auto nullHandoff = StateSnapshot::decode(
        R"({"version":1,"sessionID":"a","sequence":1,"publishedAt":1.5,"handoff":null,"extra":true})");
    ASSERT_TRUE(nullHandoff.has_value());
    EXPECT_FALSE(nullHandoff->handoff.has_value());
    EXPECT_EQ(nullHandoff->publishedAt, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));

    // In order: no publishedAt, a fractional sequence, a handoff without its language, and an
    // array where an object is required.
    const char* malformed[] = {
        R"({"version":1,"sessionID":"a","sequence":1})",
        R"({"version":1,"sessionID":"a","sequence":1.5,"publishedAt":1})",
        R"({"version":1,"sessionID":"a","sequence":1,"publishedAt":1,"handoff":{"text":"x"}})",
        R"([1])",
    };
    for (const char* m : malformed)
        EXPECT_EQ(StateSnapshot::decode(m), std::unexpected(SnapshotDecodeError::malformed())) << m;
    // A default QDateTime is invalid and has no JSON form, so encoding yields none.
    EXPECT_FALSE(StateSnapshot("a", 1, QDateTime()).encoded().has_value());
}

TEST(DictationHandoff, Conversions) {
    const FinalTranscript final("Hola", LanguageTag("es"), LanguageTag("en"), QString("Hi"), true);
    const DictationHandoff h(final);
    EXPECT_EQ(h, DictationHandoff("Hola", "es"));
    // Only "Hola" and "es" survive the handoff, so the rebuilt transcript equals one made from
    // those two alone, without the other constructor arguments.
    EXPECT_EQ(h.finalTranscript(), FinalTranscript("Hola", LanguageTag("es")));
    EXPECT_EQ(h.insertableResult(SourceFlow::selectToAct), InsertableResult("Hola", LanguageTag("es"), SourceFlow::selectToAct));
}

TEST(SharedStateCapability, ChannelsAndResolve) {
    // Each flag governs its own channel and its own denial reason.
    const SharedStateCapability none(false, false);
    EXPECT_EQ(none.access(SharedStateChannel::appGroup),
              ChannelAccess::denied(SharedStateUnavailableReason::fullAccessNotGranted));
    EXPECT_EQ(none.access(SharedStateChannel::sharedKeychain),
              ChannelAccess::denied(SharedStateUnavailableReason::sharedKeychainUnreachable));
    CapabilityContext context = CapabilityContext::unrestricted();
    const SharedStateCapability fromContext(context, false);
    EXPECT_TRUE(fromContext.access(SharedStateChannel::appGroup).isGranted());
    EXPECT_FALSE(fromContext.access(SharedStateChannel::sharedKeychain).isGranted());

    // The counter shows whether the factory ran: it stays 0 on the denied channel, so the granted
    // call is the first and returns 1.
    int made = 0;
    auto denied = SharedState<int>::resolve(fromContext, SharedStateChannel::sharedKeychain, [&] { return ++made; });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(denied.unavailableReason(), SharedStateUnavailableReason::sharedKeychainUnreachable);
    auto granted = SharedState<int>::resolve(fromContext, SharedStateChannel::appGroup, [&] { return ++made; });
    ASSERT_TRUE(granted.isAvailable());
    EXPECT_EQ(*granted.available(), 1);
}
