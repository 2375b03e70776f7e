#include "app/AccountDeletion.h"

#include "app/AppModel.h"
#include "app/testsupport/ModelParts.h"
#include "core/Endpoints.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "storage/HistoryStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;

namespace {

// A signed-in model whose control plane is a loopback server and whose history lives in a folder here.
struct AccountDeletionTest : ::testing::Test, ModelParts {
    QTemporaryDir historyDir;
    ControlPlaneFixture cp;
    storage::testsupport::SealingFixture keys;
    std::shared_ptr<storage::HistoryStore> store =
        std::make_shared<storage::HistoryStore>(QDir(historyDir.path()).filePath("history-user-1.json"), keys.sealing);
    QStringList storesAskedFor;
    std::unique_ptr<AppModel> model;

    AccountDeletionTest() {
        defaults.setString(Endpoints::controlPlaneOverrideKey, cp.server.baseUrl());
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        historyStores = [this](const QString& userID) {
            storesAskedFor << userID;
            return store;
        };
        model = std::make_unique<AppModel>(dependencies());
        signIn(*model);
        EXPECT_TRUE(store->save(storage::testsupport::makeRecord("user-1", 1000, "hello")).has_value());
    }

    // Runs a deletion through the profile's side and gives what it answered.
    std::optional<std::pair<bool, QString>> deleteAccount() {
        std::optional<std::pair<bool, QString>> answer;
        auto deletion = settingsmodels::ProfileModel::Deletion::over(model->deleteEverything());
        deletion.deleteEverything({services::DeletionReason::notUsing, {}, "linux"},
                                  [&](bool ok, QString text) { answer.emplace(ok, std::move(text)); });
        waitUntil([&] {
            while (!repo.tokens.pending.empty()) repo.tokens.answer(QStringLiteral("token-1"));
            return answer.has_value();
        });
        return answer;
    }
};

TEST_F(AccountDeletionTest, ADeletedAccountTakesThisMachinesHistoryAndSignsOutAndRelaunches) {
    cp.server.enqueue("DELETE", "/api/v1/persona/me", HttpReply::text(204, {}));
    const auto answer = deleteAccount();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    // No sync folder is chosen: there is no synced copy to report as out of reach.
    EXPECT_EQ(answer->second, settingsmodels::DeleteEverythingModel::doneText(true, true));
    const HttpRequest sent = cp.onlyRequest();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.path, "/api/v1/persona/me");
    EXPECT_FALSE(sent.body.isEmpty());  // the survey answer
    EXPECT_EQ(QSet<QString>(storesAskedFor.begin(), storesAskedFor.end()), QSet<QString>{"user-1"});
    EXPECT_FALSE(QFileInfo::exists(store->fileURL()));
    // The profile reads the sentence; the model is ready for another time.
    EXPECT_EQ(model->deleteEverything().phase(), settingsmodels::DeleteEverythingModel::Phase::idle());

    settingsmodels::ProfileModel::Deletion::over(model->deleteEverything()).finish();
    ASSERT_EQ(repo.signOuts.count, 1);
    repo.signOuts.answer(std::monostate{});
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(defaults.contains(QStringLiteral("mac.onboarding.complete")));
}

// The program quits while the result is still up: the session on this machine ends all the same and the
// next start runs onboarding; nothing relaunches. (A child process: it runs the application's loop to
// its end.)
TEST_F(AccountDeletionTest, QuittingBeforeTheResultIsReadStillSignsOut) {
    if (!isChildTest()) {
        const auto child = runTestInChild("AccountDeletionTest.QuittingBeforeTheResultIsReadStillSignsOut", {});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    cp.server.enqueue("DELETE", "/api/v1/persona/me", HttpReply::text(204, {}));
    const auto answer = deleteAccount();
    ASSERT_TRUE(answer && answer->first);
    EXPECT_EQ(repo.discards, 0);
    EXPECT_EQ(repo.signOuts.count, 0);
    EXPECT_EQ(model->auth().state().kind, identity::AuthStore::State::Kind::signedIn);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(repo.discards, 1);
    EXPECT_EQ(model->auth().state().kind, identity::AuthStore::State::Kind::signedOut);
    EXPECT_FALSE(defaults.contains(QStringLiteral("mac.onboarding.complete")));
    EXPECT_EQ(relaunches + quits, 0);
}

TEST_F(AccountDeletionTest, ARefusalRemovesNothing) {
    cp.server.enqueue("DELETE", "/api/v1/persona/me", HttpReply::json(500, R"({"error":"boom"})"));
    const auto answer = deleteAccount();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, settingsmodels::DeleteEverythingModel::refusedText);
    EXPECT_TRUE(storesAskedFor.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(store->fileURL()));
    EXPECT_EQ(repo.signOuts.count, 0);
    EXPECT_EQ(relaunches + quits, 0);
}

}  // namespace
