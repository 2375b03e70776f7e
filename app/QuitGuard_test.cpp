// Quitting with the required-update window up: the window refuses to close, and the process ends anyway.
#include "app/QuitGuard.h"
#include "app/QuitOnSignal.h"

#include "testing/ChildTest.h"
#include "ui/MotionSettings.h"
#include "ui/TextButton.h"
#include "updates/BlockingWindow.h"
#include "updates/UpdateView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace orvelle::app {
namespace {

using namespace std::chrono_literals;
using updates::UpdateDecision;
using updates::UpdateStage;

// The update window as a failed install of a required update leaves it: blocking, "Quit Orvelle" its only
// way out.
struct BlockedByARequiredUpdate {
    updates::RequiredUpdate model;
    ui::MotionSettings motion;
    std::shared_ptr<updates::BlockingWindowHost> host = std::make_shared<updates::BlockingWindowHost>(model, motion);

    BlockedByARequiredUpdate() {
        const updates::UpdateOffer offer{"2.5", 900, ""};
        model.setWindowHost(host);
        model.noteDecision(UpdateDecision::required(offer));
        model.attach();
        model.setStage(UpdateStage::failed("The update could not be installed.", offer, true), [](updates::UpdateAction) {});
    }
    ~BlockedByARequiredUpdate() { host->close(); }
    ui::TextButton* quitButton() const { return host->window()->content()->secondButton(); }
};

// Runs the application's event loop until something ends it; `bound` later ends it with 2 in its place.
int execWithin(std::chrono::milliseconds bound, const std::function<void()>& first) {
    QTimer::singleShot(0, qApp, first);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    limit.start(bound);
    return QApplication::exec();
}

TEST(QuitGuard, EveryQuitEndsTheLoopWhileTheUpdateWindowBlocks) {
    BlockedByARequiredUpdate blocked;
    ASSERT_TRUE(blocked.host->isVisible());
    ASSERT_NE(blocked.quitButton(), nullptr);
    ASSERT_EQ(blocked.quitButton()->label().text, "Quit Orvelle");
    QuitGuard guard(*qApp);

    const std::vector<std::pair<const char*, std::function<void()>>> quits{
        {"a click on Quit Orvelle", [&] { blocked.quitButton()->click(); }},
        {"Quit Orvelle's accessible action",
         [&] {
             QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(blocked.quitButton());
             ASSERT_NE(a11y, nullptr);
             a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
        {"the menus' Quit", [] { QCoreApplication::quit(); }},
        {"the session ending", [] {
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(qApp, &quit);
         }},
    };
    for (const auto& [how, quit] : quits) {
        SCOPED_TRACE(how);
        EXPECT_EQ(execWithin(10s, quit), 0);
        // The window refused to close and stayed: the loop ended all the same.
        EXPECT_TRUE(blocked.host->isVisible());
    }
}

// SIGTERM (twice, as a session's end may send it) ends the program's loop with the update window up,
// in a process of its own: the signal handlers are the program's.
TEST(QuitGuard, TerminationSignalEndsTheLoopWhileTheUpdateWindowBlocks) {
    if (!testing::isChildTest()) {
        // On the test session's X server when there is one, as the program runs.
        const QString platform = qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb";
        const auto child = testing::runTestInChild("QuitGuard.TerminationSignalEndsTheLoopWhileTheUpdateWindowBlocks",
                                                   {{"QT_QPA_PLATFORM", platform}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    BlockedByARequiredUpdate blocked;
    ASSERT_TRUE(blocked.host->isVisible());
    QuitGuard guard(*qApp);
    quitOnTerminationSignals();
    EXPECT_EQ(execWithin(10s, [] { ::kill(::getpid(), SIGTERM); }), 0);
    EXPECT_EQ(execWithin(10s, [] { ::kill(::getpid(), SIGTERM); }), 0);
}

}  // namespace
}  // namespace orvelle::app
