/*
 * Plays the updater and the user against the driver and compares the stages it produces with the
 * answers it sends back. The first test covers pure conversions; the fixture tests each run a
 * session from a report to its end. Recorded choices count replies to offers, while acks counts
 * confirmed messages, so a test can tell an answered question from one that is only shown.
 */
#include "updates/OrvelleUserDriver.h"

#include "testing/LogCapture.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;
using namespace orvelle::platform;

namespace {

// The reply and ack functions write into the fixture, so each call the driver makes can be checked
// after the step that should cause it.
struct DriverFixture : ::testing::Test {
    std::vector<UpdateStage> stages;
    // Declared after stages because the handler appends to that vector: members are built in order
    // and destroyed in reverse, so the vector outlives the driver.
    OrvelleUserDriver driver{[this](const UpdateStage& s) { stages.push_back(s); }};
    std::vector<UpdateUserChoice> choices;
    int acks = 0;
    UpdateFeedItem item{"812", "2.4", QString("Notes"), {}, false, QUrl("https://x/a.tar.gz"), 10, {}};
    const UpdateOffer offer{"2.4", 812, "Notes"};

    std::function<void(UpdateUserChoice)> reply() {
        return [this](UpdateUserChoice c) { choices.push_back(c); };
    }
    std::function<void()> ack() {
        return [this] { ++acks; };
    }
};

}  // namespace

TEST(UserDriverValues, OfferProgressAndFailureSentences) {
    UpdateFeedItem item;
    item.displayVersion = "2.4";
    // A build number must be a whole integer: "1.4" yields 0 and is not cut down to 1, while
    // "+812" below is accepted as 812.
    item.version = "1.4";
    EXPECT_EQ(OrvelleUserDriver::offer(item), (UpdateOffer{"2.4", 0, ""}));
    item.version = "+812";
    EXPECT_EQ(OrvelleUserDriver::offer(item).buildNumber, 812);

    EXPECT_EQ(UpdateStage::downloading(0, 0).progress(), std::nullopt);
    EXPECT_EQ(UpdateStage::downloading(50, 200).progress(), 0.25);
    // Receiving more than was announced is capped: 300 of 200 would be 1.5 but gives 1.0. A total
    // of 0 gives no progress at all, which avoids a division by zero.
    EXPECT_EQ(UpdateStage::downloading(300, 200).progress(), 1.0);
    EXPECT_EQ(UpdateStage::extracting(1.5).progress(), 1.0);
    // NaN fails every ordered comparison, so a plain clamp would pass it through; it has to become
    // 0.0 explicitly.
    EXPECT_EQ(UpdateStage::extracting(std::nan("")).progress(), 0.0);
    EXPECT_EQ(UpdateStage::idle().progress(), std::nullopt);

    const std::vector<std::pair<int, QString>> sentences = {
        {640, "There is not enough disk space to install the update."},
        {-1009, "The update could not be downloaded. Check your connection and try again."},
        {-1005, "The update could not be downloaded. Check your connection and try again."},
        {-1001, "The download timed out. Try again."},
        {42, "Own words."}};
    // The code picks the sentence and the unknown domain does not matter. Code 42 has no sentence
    // of its own, so the error's text is used.
    for (const auto& [code, sentence] : sentences)
        EXPECT_EQ(OrvelleUserDriver::failureMessage({code, "any.domain", "Own words."}), sentence);
}

TEST_F(DriverFixture, UserCheckThatFindsAndInstalls) {
    driver.userInitiatedCheckStarted([] {});
    driver.updateFound(item, UpdateItemState::notDownloaded, reply());
    EXPECT_EQ(driver.stage(), UpdateStage::found(offer, false));
    driver.perform(UpdateAction::install);  // answers, stage unchanged
    EXPECT_EQ(choices, std::vector{UpdateUserChoice::install});
    EXPECT_EQ(driver.stage(), UpdateStage::found(offer, false));

    driver.downloadStarted([] {});
    // The largest quint64 does not fit the signed field and is clamped; the next report of 200
    // replaces it, so 50 received is then measured against 200.
    driver.downloadExpectedLength(std::numeric_limits<quint64>::max());
    EXPECT_EQ(driver.expectedLength(), std::numeric_limits<qint64>::max());
    driver.downloadExpectedLength(200);
    driver.downloadReceived(50);
    EXPECT_EQ(driver.stage(), UpdateStage::downloading(50, 200));
    driver.extractionStarted();
    driver.extractionProgress(0.5);
    const auto before = stages.size();
    {
        orvelle::testing::LogCapture log;
        driver.extractionProgress(0.5);  // the same stage again: nothing
        EXPECT_TRUE(log.messages("OrvelleMac.updates").isEmpty());
    }
    EXPECT_EQ(stages.size(), before);
    // This report has no item; the offer in the expected stage is the one remembered from
    // updateFound.
    driver.readyToInstallAndRelaunch(reply());
    EXPECT_EQ(driver.stage(), UpdateStage::readyToRelaunch(offer, false));
    driver.perform(UpdateAction::install);
    EXPECT_TRUE(driver.relaunchWasRequested());
    EXPECT_EQ(choices.back(), UpdateUserChoice::install);
    driver.installing(false, [] {});
    // The acknowledgement is called at once, without a user action, and the stage returns to idle.
    // The relaunch flag is checked only after dismissInstallation.
    driver.installedAndRelaunched(true, ack());
    EXPECT_EQ(acks, 1);
    EXPECT_EQ(driver.stage(), UpdateStage::idle());
    driver.dismissInstallation();
    EXPECT_FALSE(driver.relaunchWasRequested());
}

TEST_F(DriverFixture, LaterAnswersAndNothingFound) {
    driver.updateFound(item, UpdateItemState::notDownloaded, reply());
    driver.perform(UpdateAction::later);
    EXPECT_EQ(choices, std::vector{UpdateUserChoice::dismiss});

    // An item that is already downloaded skips the found stage and goes straight to the restart
    // question.
    driver.updateFound(item, UpdateItemState::downloaded, reply());
    EXPECT_EQ(driver.stage(), UpdateStage::readyToRelaunch(offer, false));

    driver.dismissInstallation();
    driver.updateNotFound({}, ack());  // background check: answered at once
    EXPECT_EQ(acks, 1);
    EXPECT_EQ(driver.stage(), UpdateStage::idle());

    // Only a check started by the user shows upToDate, and its acknowledgement then waits: acks
    // stays at 1 until the user answers.
    driver.userInitiatedCheckStarted([] {});
    driver.updateNotFound({}, ack());
    EXPECT_EQ(driver.stage(), UpdateStage::upToDate());
    EXPECT_EQ(acks, 1);
    // Install means nothing when the app is up to date, so neither the stage nor the
    // acknowledgement moves; later is the action that closes the message.
    driver.perform(UpdateAction::install);
    EXPECT_EQ(driver.stage(), UpdateStage::upToDate());
    driver.perform(UpdateAction::later);
    EXPECT_EQ(acks, 2);
    EXPECT_EQ(driver.stage(), UpdateStage::idle());
}

TEST_F(DriverFixture, BackgroundDownloadWaitsForRestart) {
    int installs = 0;
    driver.readyToInstall(offer, true, [&] { ++installs; });
    EXPECT_EQ(driver.stage(), UpdateStage::readyToRelaunch(offer, true));
    // Later leaves the prepared install in place, so the user can still restart into it
    // afterwards.
    driver.perform(UpdateAction::later);
    EXPECT_EQ(driver.stage(), UpdateStage::readyToRelaunch(offer, true));
    EXPECT_EQ(installs, 0);
    // Here install runs the stored function directly. No reply was handed over, so the driver sets
    // the installing stage itself.
    driver.perform(UpdateAction::install);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(driver.relaunchWasRequested());
    EXPECT_EQ(driver.stage(), UpdateStage::installing());
    EXPECT_TRUE(driver.hasReadyInstall());
    driver.dismissInstallation();
    EXPECT_FALSE(driver.hasReadyInstall());
    EXPECT_FALSE(driver.relaunchWasRequested());
    EXPECT_EQ(driver.stage(), UpdateStage::idle());
}

TEST_F(DriverFixture, FailureCarriesTheOfferAndRetries) {
    int retries = 0;
    driver.setOnRetry([&] { ++retries; });
    driver.updaterFailed({7, "x", "Broken."}, ack());  // no context: no offer, not required
    EXPECT_EQ(driver.stage(), UpdateStage::failed("Broken.", std::nullopt, false));

    // The critical mark on the feed item becomes the required flag of the stage, and the failure
    // below still carries it.
    item.critical = true;
    driver.updateFound(item, UpdateItemState::notDownloaded, reply());
    driver.updaterFailed({640, "x", "disk"}, ack());
    EXPECT_EQ(driver.stage(),
              UpdateStage::failed("There is not enough disk space to install the update.", offer, true));
    // On a failed stage install means try again: the failure is acknowledged, the retry handler
    // runs and the stage goes back to idle.
    driver.perform(UpdateAction::install);
    EXPECT_EQ(acks, 1);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(driver.stage(), UpdateStage::idle());
    EXPECT_TRUE(choices.empty());  // the failure dropped the open choice
}
