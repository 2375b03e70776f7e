/*
 * Runs the file store against a real temporary folder and the signal source against D-Bus. The
 * store tests cover key encoding, file mode and a folder that cannot be made. The bus tests have
 * to keep the event loop turning, since deliveries arrive on the subscribing thread.
 */
#include "platform/SessionBusSignalSource.h"
#include "platform/SnapshotBackend.h"

#include "testing/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/ChildTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvelle::platform;

TEST(FileSnapshotBackend, PrivateFilesUnderEncodedNames) {
    QTemporaryDir dir;
    FileSnapshotBackend backend(dir.filePath("group"));
    ASSERT_TRUE(backend.isOpen());
    EXPECT_EQ(backend.read("orvelle.state.command.v1"), std::nullopt);
    EXPECT_EQ(backend.write("{}", "orvelle.state.command.v1"), SnapshotBackendResult::written);
    EXPECT_EQ(backend.read("orvelle.state.command.v1"), QByteArray("{}"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(backend.pathFor("orvelle.state.command.v1")).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // As plain file names these keys would lead out of the folder or into a subfolder. Encoded,
    // "../escape" becomes "%2E%2E%2Fescape", a single name directly inside it.
    for (const QString& key : {QString("../escape"), QString(".."), QString("a/b")}) {
        EXPECT_EQ(QFileInfo(backend.pathFor(key)).absolutePath(), QDir(dir.filePath("group")).absolutePath()) << key.toStdString();
        EXPECT_EQ(backend.write("x", key), SnapshotBackendResult::written);
        EXPECT_EQ(backend.read(key), QByteArray("x"));
    }
    backend.remove("orvelle.state.command.v1");
    EXPECT_EQ(backend.read("orvelle.state.command.v1"), std::nullopt);
}

TEST(FileSnapshotBackend, AStoreThatCannotBeOpened) {
    QTemporaryDir dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    FileSnapshotBackend backend(dir.filePath("file/group"));
    EXPECT_FALSE(backend.isOpen());
    EXPECT_EQ(backend.write("x", "k"), SnapshotBackendResult::storeUnavailable);
    EXPECT_EQ(backend.read("k"), std::nullopt);
}

TEST(SessionBusSignalSource, PostedSignalsReachSubscribersOfTheSameName) {
    if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")) GTEST_SKIP() << "needs scripts/run-tests";
    SessionBusSignalSource source("org.orvelle.test.changed"), other("org.orvelle.test.other");
    QObject context;
    int received = 0, receivedOther = 0;
    auto stream = source.subscribe();
    stream->consume(&context, [&](Signal) { ++received; });
    other.subscribe()->consume(&context, [&](Signal) { ++receivedOther; });
    source.post();
    source.post();
    // Two posts must arrive as two elements, not merged into one.
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return received == 2; }));
    // An absence cannot be waited for, so the loop turns a little longer to let a stray delivery
    // show itself.
    orvelle::testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(receivedOther, 0);
    stream->cancel();
    source.post();
    orvelle::testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(received, 2);
}

TEST(SessionBusSignalSource, NoBusEndsTheStreamAtOnce) {
    // The test runs twice: the parent starts this same test in a child, which takes this branch
    // and returns before it could start another. A separate process is needed because sessionBus()
    // is one connection shared by the whole process.
    if (orvelle::testing::isChildTest()) {
        SessionBusSignalSource source("org.orvelle.test.changed");
        QObject context;
        bool finished = false;
        source.subscribe()->consume(&context, [](Signal) {}, [&] { finished = true; });
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return finished; }, std::chrono::seconds(5)));
        return;
    }
    const auto child = orvelle::testing::runTestInChild(
        "SessionBusSignalSource.NoBusEndsTheStreamAtOnce", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvelle-no-bus"}});
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}
