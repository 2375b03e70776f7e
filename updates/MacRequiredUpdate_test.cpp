/*
 * Checks that blocking follows the last noted decision, and that the refusal sentence follows the
 * current stage.
 */
#include "updates/MacRequiredUpdate.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;

TEST(MacRequiredUpdateBlocking, FollowsTheLastDecisionAndWordsTheRefusal) {
    MacRequiredUpdate model;
    const UpdateOffer offer{"2.4", 812, ""};
    EXPECT_FALSE(model.isBlocking());
    model.noteDecision(UpdateDecision::required(offer));
    EXPECT_TRUE(model.isBlocking());

    const QString needs = "Orvelle needs an update. Choose Check for updates in the menu.";
    const QString downloading = "Orvelle is downloading a required update.";
    // The decision stays required throughout the loop, so only the stage changes the sentence.
    // Stages that wait for the user name the step to take, download to install share one sentence,
    // and idle, checking and up to date point to the menu.
    const std::vector<std::pair<UpdateStage, QString>> cases = {
        {UpdateStage::found(offer, true), "Open Orvelle to install the required update."},
        {UpdateStage::failed("x", offer, true), "Open Orvelle to install the required update."},
        {UpdateStage::readyToRelaunch(offer, true), "Restart Orvelle to install the required update."},
        {UpdateStage::downloading(1, 2), downloading},
        {UpdateStage::extracting(0.5), downloading},
        {UpdateStage::installing(), downloading},
        {UpdateStage::idle(), needs},
        {UpdateStage::checking(), needs},
        {UpdateStage::upToDate(), needs}};
    for (const auto& [stage, sentence] : cases) {
        model.setStage(stage, {});
        EXPECT_EQ(model.refusalMessage(), sentence) << toString(stage).toStdString();
    }

    // A stage that says required does not block by itself.
    model.noteDecision(UpdateDecision::available(offer));
    // The stage's own required flag is true here, yet the last decision was merely available, so
    // dictation is not blocked on its account.
    model.setStage(UpdateStage::found(offer, true), {});
    EXPECT_FALSE(model.isBlocking());
    model.noteDecision(UpdateDecision::none());
    EXPECT_FALSE(model.isBlocking());
}
