/*
 * Tests the usage figures from decoding to display: their JSON and texts, the request that fetches
 * them, the saved copy per account, and the model that joins these. Model tests use a fixture
 * whose server replies are set by answer() before each request, then wait on the returned future
 * before looking at the phase. Tests that check grouped numbers fix the default locale first,
 * since the expected separators depend on it.
 */
#include "services/StatsModel.h"

#include "services/testsupport/ServiceTestSupport.h"
#include "testing/LogCapture.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

UsageStats figures(std::optional<qint64> words, std::optional<double> multiplier = std::nullopt) {
    UsageStats s;
    s.words = words;
    s.multiplier = multiplier;
    return s;
}

// The default locale is shared by the whole process, so it is put back on leaving the scope. The
// old one is captured in the initialiser list, before the body replaces it.
struct ScopedLocale {
    explicit ScopedLocale(const QLocale& l) : previous(QLocale()) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

}  // namespace

TEST(UsageStats, DecodesStrictlyAndKeepsAbsentFieldsAbsent) {
    const auto empty = json::decodeValue<UsageStats>("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    // These two fields do not count as figures to show, so an answer holding nothing else is still
    // empty.
    EXPECT_TRUE(json::decodeValue<UsageStats>(R"({"words_this_week":5,"typing_wpm":40})")->isEmpty());
    // A string or a fraction in a whole-number field fails the entire decode rather than leaving
    // that field absent.
    EXPECT_FALSE(json::decodeValue<UsageStats>(R"({"words":"12"})").has_value());
    EXPECT_FALSE(json::decodeValue<UsageStats>(R"({"words":1.5})").has_value());
    // An integer is accepted for the fractional multiplier, and an explicit null reads the same as
    // a missing key.
    const auto full = json::decodeValue<UsageStats>(R"({"words":3,"multiplier":2,"time_saved_ms":null})");
    EXPECT_EQ(full->multiplier, 2.0);
    EXPECT_EQ(full->timeSavedMS, std::nullopt);
}

TEST(UsageStats, Texts) {
    UsageStats s;
    // Minutes are cut off, not rounded: 3599999 ms is one millisecond short of an hour and gives
    // "59m". Hours do not roll over into days, so 90000000 ms is "25h 0m".
    const QList<std::pair<qint64, const char*>> times = {{1, "0m"}, {3599999, "59m"}, {3600000, "1h 0m"},
                                                          {5430000, "1h 30m"}, {90000000, "25h 0m"}};
    for (const auto& [ms, text] : times) {
        s.timeSavedMS = ms;
        EXPECT_EQ(s.timeSavedText(), QString(text)) << ms;
    }
    // The spoken form drops a zero minutes part after hours and uses the singular for 1: 3660000
    // ms is 61 minutes, hence "1 hour 1 minute".
    const QList<std::pair<qint64, const char*>> spoken = {{60000, "1 minute"}, {179999, "2 minutes"}, {59999, "0 minutes"},
                                                           {7200000, "2 hours"}, {3660000, "1 hour 1 minute"}};
    for (const auto& [ms, text] : spoken) {
        s.timeSavedMS = ms;
        EXPECT_EQ(s.spokenTimeSavedText(), QString(text)) << ms;
    }
    // Zero and negative times give no text at all, whereas 1 ms above still gives "0m".
    for (qint64 ms : {0, -5}) {
        s.timeSavedMS = ms;
        EXPECT_EQ(s.timeSavedText(), std::nullopt);
        EXPECT_EQ(s.spokenTimeSavedText(), std::nullopt);
    }
    s.multiplier = 2.25;
    s.minutesThisWeek = 12345;
    // 2.25 is exact in binary and so a true tie between 2.2 and 2.3; the text settles on 2.2.
    EXPECT_EQ(s.multiplierText(), "2.2\u00D7");
    EXPECT_EQ(s.minutesThisWeekText(), "12345 min");
    {
        ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        s.words = 12345;
        EXPECT_EQ(s.wordsText(), "12.345");
        // The word count follows the German locale, but the multiplier keeps its decimal point.
        EXPECT_EQ(s.multiplierText(), "2.2\u00D7");
    }
    ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(s.wordsText(), "12,345");
}

TEST(StatsClient, SendsTheTimeZoneAsAQuery) {
    EXPECT_EQ(StatsClient::path(""), "/api/v1/stats?tz=UTC");
    EXPECT_EQ(StatsClient::path("Europe/Berlin"), "/api/v1/stats?tz=Europe/Berlin");
    EXPECT_EQ(StatsClient::path("Etc/GMT+5"), "/api/v1/stats?tz=Etc/GMT+5");
    // The space is encoded, while the "/" and "+" in the names above pass through unchanged.
    EXPECT_EQ(StatsClient::path("Odd Zone"), "/api/v1/stats?tz=Odd%20Zone");

    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, R"({"words":7})"); });
    StatsClient client(f.transport);
    auto r = await(client.stats(QTimeZone("America/Argentina/Buenos_Aires")));
    EXPECT_EQ(r->words, 7);
    EXPECT_EQ(f.onlyRequest().query, "tz=America/Argentina/Buenos_Aires");
}

TEST(DefaultsStatsSnapshot, KeepsOneEntryPerAccount) {
    InMemoryUserDefaults defaults;
    DefaultsStatsSnapshot store(defaults);
    EXPECT_EQ(store.load("a"), std::nullopt);
    store.save(figures(5), "a");
    store.save(figures(std::nullopt, 2.5), "b");
    EXPECT_EQ(store.load("a"), figures(5));
    EXPECT_EQ(store.load("b"), figures(std::nullopt, 2.5));
    // The absent word count is left out of the entry rather than stored as null or zero.
    EXPECT_EQ(*defaults.data("stats.lastAnswer.b"), R"({"multiplier":2.5})");
    store.clear("a");
    // Clearing an account that has no entry must not disturb the others.
    store.clear("nobody");
    EXPECT_EQ(store.load("a"), std::nullopt);
    EXPECT_TRUE(store.load("b").has_value());
    defaults.setData("stats.lastAnswer.c", "not json");
    EXPECT_EQ(store.load("c"), std::nullopt);
}

namespace {

// Members are built in the order declared: the store needs the defaults, and the model needs the
// transport and the store. Reordering them would hand the model or the store something not yet
// constructed.
struct StatsFixture {
    ControlPlaneFixture f;
    InMemoryUserDefaults defaults;
    std::shared_ptr<DefaultsStatsSnapshot> snapshots = std::make_shared<DefaultsStatsSnapshot>(defaults);
    StatsModel model{f.transport, QTimeZone("Europe/Berlin"), snapshots};
    // Replaces the handler for later requests until called again. The arguments are captured by
    // copy because the handler outlives this call.
    void answer(int status, const QByteArray& body, std::chrono::milliseconds delay = {}) {
        f.server.setHandler([=](const HttpRequest&) {
            HttpReply r = HttpReply::json(status, body);
            r.delay = delay;
            return r;
        });
    }
};

}  // namespace

TEST(StatsModel, ShowsSavedFiguresThenReplacesThemWithFreshOnes) {
    StatsFixture s;
    s.snapshots->save(figures(10), "acct");
    s.model.setAccount("acct");
    EXPECT_EQ(s.model.stats(), figures(10));
    EXPECT_TRUE(s.model.showingSaved());
    const qint64 generation = s.model.generation();
    s.model.setAccount("acct");
    EXPECT_EQ(s.model.generation(), generation);

    // A failed refresh keeps both the old figures and the showingSaved flag, which is why the
    // second refreshIfNeeded below asks the server again.
    s.answer(500, "{}");
    await(s.model.refreshIfNeeded());
    EXPECT_EQ(s.model.stats(), figures(10));
    EXPECT_TRUE(s.model.showingSaved());

    s.answer(200, R"({"words":12})");
    await(s.model.refreshIfNeeded());
    EXPECT_EQ(s.model.stats(), figures(12));
    EXPECT_FALSE(s.model.showingSaved());
    EXPECT_EQ(s.snapshots->load("acct"), figures(12));
    EXPECT_EQ(s.f.server.requests().last().query, "tz=Europe/Berlin");
}

TEST(StatsModel, ALoadFallsBackToSavedFiguresOrSaysTheyAreUnavailable) {
    LogCapture log;
    StatsFixture s;
    s.model.setAccount("new");
    // Nothing is saved for this account, so it starts idle and refreshIfNeeded takes the load
    // path.
    EXPECT_EQ(s.model.phase(), StatsModel::Phase::idle());
    EXPECT_EQ(s.model.placeholderText(), "Working it out\u2026");
    s.answer(503, "{}");
    await(s.model.refreshIfNeeded());
    EXPECT_TRUE(s.model.isUnavailable());
    EXPECT_EQ(s.model.placeholderText(), "Your figures are unavailable right now.");
    EXPECT_TRUE(log.contains("VoiceNetworking.stats", "stats could not be read — the tile says so rather than showing zeroes"));

    s.snapshots->save(figures(3), "new");
    // The server still answers 503, so the 3 can only come from the copy saved just above.
    await(s.model.load());
    EXPECT_EQ(s.model.stats(), figures(3));
    EXPECT_FALSE(s.model.showingSaved());
    await(s.model.refreshIfNeeded());  // loaded and not showing saved: nothing to do
    // One request came from the first refreshIfNeeded and one from load; the last call sent none.
    EXPECT_EQ(s.f.server.requestCount(), 2);
}

TEST(StatsModel, AResetDropsTheAnswerOnItsWayAndForgetsTheSavedCopy) {
    StatsFixture s;
    s.snapshots->save(figures(1), "acct");
    s.model.setAccount("acct");
    // The delay keeps the answer in flight while reset runs. Without it the answer might arrive
    // first and the test would not exercise the generation check.
    s.answer(200, R"({"words":99})", 200ms);
    auto pending = s.model.refresh();
    s.model.reset();
    // Finishes even though the answer is dropped, because the future is resolved either way.
    await(pending);
    EXPECT_EQ(s.model.phase(), StatsModel::Phase::idle());
    EXPECT_EQ(s.model.account(), std::nullopt);
    // Also shows that the late 99 was not written back after the entry was cleared.
    EXPECT_EQ(s.snapshots->load("acct"), std::nullopt);
}

TEST(StatsModel, PlaceholderAndSummaryTexts) {
    ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    StatsFixture s;
    // An answer without usable figures still counts as loaded, so the tile invites the user to
    // dictate instead of reporting a failure.
    s.answer(200, R"({"typing_wpm":50})");
    await(s.model.load());
    EXPECT_TRUE(s.model.hasNoFigures());
    EXPECT_EQ(s.model.placeholderText(), "Dictate something and this fills in.");
    EXPECT_EQ(s.model.summaryText(), std::nullopt);

    s.answer(200, R"({"words":12345,"multiplier":2.5,"minutes_this_week":7,"words_this_month":1200})");
    await(s.model.refresh());
    EXPECT_EQ(s.model.placeholderText(), "");
    EXPECT_EQ(s.model.summaryText(), "12,345 words - you speak 2.5\u00D7 faster than you type");
    EXPECT_EQ(s.model.minutesThisWeekText(), "7 min this week");
    EXPECT_EQ(s.model.wordsThisMonthText(), "1,200 words this month");

    // With no word count the separator goes too, and a whole multiplier is still shown with one
    // decimal.
    s.answer(200, R"({"multiplier":3})");
    await(s.model.refresh());
    EXPECT_EQ(s.model.summaryText(), "you speak 3.0\u00D7 faster than you type");
}
