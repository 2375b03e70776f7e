#include "app/DashboardModels.h"

#include "app/testsupport/ModelParts.h"
#include "screens/HomeScreenModel.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;

namespace {

struct DashboardModelsTest : ::testing::Test, orvelle::testing::ModelParts {
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(dependencies());
};

// The session's models come without a window, and both screens that list the history run the shell's
// split of an old history file before their first load.
TEST_F(DashboardModelsTest, BuiltWithoutAWidgetAndHistoryWaitsForTheShellsMigration) {
    signIn(*model);
    const auto widgetsBefore = QApplication::allWidgets().size();
    DashboardModels models(*model);
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
    EXPECT_EQ(legacyMigrations, 0);
    models.home().appear();
    EXPECT_EQ(legacyMigrations, 1) << "the home card's recent dictations";
    models.history().prepareModel();
    EXPECT_EQ(legacyMigrations, 2) << "the history screen's list";
    ASSERT_NE(models.history().model(), nullptr);
    models.history().prepareModel();
    EXPECT_EQ(legacyMigrations, 2) << "only before the first load";
}

// A decision that arrives after the models are built reaches the profile's footer and bar as well as
// the home screen's, through one notice computed afresh.
TEST_F(DashboardModelsTest, TheUpdateNoticeFollowsTheLatestDecision) {
    DashboardModels models(*model);
    EXPECT_FALSE(models.profileInputs({}).update.has_value());
    QSignalSpy changed(&models, &DashboardModels::updateNoticeChanged);
    model->applyUpdateDecision(updates::UpdateDecision::available({"9.9.9", 99999, ""}));
    EXPECT_GE(changed.count(), 1);
    const auto notice = models.updateNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->version, "9.9.9");
    EXPECT_EQ(models.profileInputs({}).update, notice);
}

}  // namespace
