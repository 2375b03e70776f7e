#include "identity/UrlSchemeChannel.h"

#include "testing/EventLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace orvelle;
using namespace orvelle::testing;

TEST(UrlSchemeChannel, ASecondLaunchForwardsItsUrlToTheRunningInstanceOnly) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("url.socket");
    EXPECT_FALSE(UrlSchemeChannel::forward("orvelle://x?code=1", path)) << "no instance runs";

    UrlSchemeChannel running("orvelle");
    ASSERT_TRUE(running.listen(path));
    const QFileInfo socket(path);
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions()) << "owner only";
    UrlSchemeChannel second("orvelle");
    EXPECT_FALSE(second.listen(path)) << "one instance listens";

    QList<QUrl> arrived;
    QObject::connect(&running, &UrlSchemeChannel::urlArrived, [&](const QUrl& u) { arrived << u; });
    std::thread launch([&] {
        UrlSchemeChannel::forward("Orvelle://sign-in?code=1", path);
        UrlSchemeChannel::forward("https://elsewhere.example/?code=1", path);
        UrlSchemeChannel::forward(QString(UrlSchemeChannel::maxUrlLength + 10, 'a'), path);
        UrlSchemeChannel::forward("orvelle://sign-in?state=s&code=a%2Bb", path);
    });
    launch.join();
    ASSERT_TRUE(waitUntil([&] { return !arrived.isEmpty(); }));
    spinFor(std::chrono::milliseconds(50));
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0], QUrl("orvelle://sign-in?state=s&code=a%2Bb"));
}

TEST(UrlSchemeChannel, AStaleSocketIsReplaced) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("url.socket");
    {
        auto* crashed = new UrlSchemeChannel("orvelle");
        ASSERT_TRUE(crashed->listen(path));
        // A process that died leaves its socket file behind.
        QFile::copy(path, path + ".keep");
        delete crashed;
    }
    QFile::rename(path + ".keep", path);
    UrlSchemeChannel fresh("orvelle");
    EXPECT_TRUE(fresh.listen(path));
}
