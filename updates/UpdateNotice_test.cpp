/*
 * Checks the notice's wording, action and version for the update stages, and then the rule that
 * makes it overdue. The tests share a fixed clock and two offers, and keep their defaults in
 * memory, so results depend neither on the real date nor on stored settings.
 */
#include "updates/UpdateNotice.h"

#include "core/UserDefaults.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;

namespace {
const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
// Two versions let a test tell whether the notice took its version from the stage or from the
// pending decision.
const UpdateOffer offer24{"2.4", 812, ""};
const UpdateOffer offer25{"2.5", 900, ""};
}  // namespace

TEST(UpdateNotice, WordsActionAndVersionPerStage) {
    // Nothing is recorded here, so the expected weight is quiet throughout.
    InMemoryUserDefaults defaults;
    const auto available = UpdateDecision::available(offer24);
    const auto required = UpdateDecision::required(offer24);
    using N = UpdateNotice;
    const auto make = [&](const UpdateStage& s, const UpdateDecision& d) { return N::make(s, d, now, defaults); };
    const std::optional<QString> none;
    const QString v24 = "2.4", v25 = "2.5";

    EXPECT_EQ(make(UpdateStage::idle(), available), (N{"Update available", none, N::Weight::quiet, v24}));
    EXPECT_EQ(make(UpdateStage::idle(), UpdateDecision::none()), std::nullopt);
    // These two stages stay silent even when the pending update is required.
    for (const auto& d : {available, required, UpdateDecision::none()}) {
        EXPECT_EQ(make(UpdateStage::checking(), d), std::nullopt);
        EXPECT_EQ(make(UpdateStage::upToDate(), d), std::nullopt);
    }
    // Downloading is given no offer of its own, so with no pending decision the version is absent.
    EXPECT_EQ(make(UpdateStage::downloading(1, 2), UpdateDecision::none()), (N{"Downloading update", none, N::Weight::quiet, none}));
    EXPECT_EQ(make(UpdateStage::extracting(0.5), available), (N{"Downloading update", none, N::Weight::quiet, v24}));
    // The stage's 2.5 wins over the pending 2.4.
    EXPECT_EQ(make(UpdateStage::found(offer25, false), available), (N{"Update available", none, N::Weight::quiet, v25}));
    EXPECT_EQ(make(UpdateStage::readyToRelaunch(offer25, false), available), (N{"Update ready", QString("Restart"), N::Weight::quiet, v25}));
    EXPECT_EQ(make(UpdateStage::failed("x", offer25, false), required), (N{"Update failed", QString("Retry"), N::Weight::quiet, v25}));
    // A failure without an offer falls back to the pending version.
    EXPECT_EQ(make(UpdateStage::failed("x", std::nullopt, false), required), (N{"Update failed", QString("Retry"), N::Weight::quiet, v24}));
    EXPECT_EQ(make(UpdateStage::installing(), required), (N{"Installing update", none, N::Weight::quiet, v24}));
}

TEST(UpdateNotice, OverdueAfterAWeekOfTheSameVersion) {
    InMemoryUserDefaults defaults;
    const auto overdue = [&](qint64 secondsAgo) {
        // Without the removal, recordFirstSeen would see 2.4 already stored and keep the date of
        // the previous call.
        defaults.remove(UpdateNotice::firstSeenVersionKey);
        UpdateNotice::recordFirstSeen("2.4", now.addSecs(-secondsAgo), defaults);
        return UpdateNotice::isOverdue(QString("2.4"), now, defaults);
    };
    EXPECT_TRUE(overdue(8 * 86400));
    EXPECT_FALSE(overdue(6 * 86400));
    // Exactly one week already counts as overdue.
    EXPECT_TRUE(overdue(604800));
    // A negative age puts the first sighting a minute after now.
    EXPECT_FALSE(overdue(-60));
    EXPECT_FALSE(UpdateNotice::isOverdue(std::nullopt, now, defaults));
    // The recorded version is still 2.4, so 2.5 has no age.
    EXPECT_FALSE(UpdateNotice::isOverdue(QString("2.5"), now, defaults));
    // Restores the eight-day age, which the -60 case replaced, for the make call below that reads
    // the same defaults.
    EXPECT_TRUE(overdue(8 * 86400));
    EXPECT_EQ(UpdateNotice::make(UpdateStage::idle(), UpdateDecision::available(offer24), now, defaults)->weight,
              UpdateNotice::Weight::overdue);

    // The same version keeps its first date; another version starts again.
    defaults.remove(UpdateNotice::firstSeenVersionKey);
    UpdateNotice::recordFirstSeen("2.4", now.addSecs(-100), defaults);
    // This call must change nothing, so the date stays 100 seconds back.
    UpdateNotice::recordFirstSeen("2.4", now, defaults);
    EXPECT_EQ(defaults.date(UpdateNotice::firstSeenAtKey), now.addSecs(-100));
    UpdateNotice::recordFirstSeen("2.5", now, defaults);
    EXPECT_EQ(defaults.date(UpdateNotice::firstSeenAtKey), now);

    // A first-seen value that is not a date leaves the notice quiet.
    defaults.setRaw(UpdateNotice::firstSeenAtKey, QString("2020-01-01"));
    // Version 2.5 is the recorded one and 30 days exceed the week, so the unreadable date alone
    // accounts for the result.
    EXPECT_FALSE(UpdateNotice::isOverdue(QString("2.5"), now.addDays(30), defaults));
}
