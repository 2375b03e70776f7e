#include "identity/UrlSchemeChannel.h"

#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::testing;
using namespace std::chrono_literals;

TEST(UrlSchemeChannel, ASecondLaunchForwardsItsUrlToTheRunningInstanceOnly) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("url.socket");
    EXPECT_FALSE(UrlSchemeChannel::forward("orvelle://x?code=1", path)) << "no instance runs";

    ManualClock clock;
    UrlSchemeChannel running("orvelle", clock);
    ASSERT_TRUE(running.listen(path));
    const QFileInfo socket(path);
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions()) << "owner only";
    UrlSchemeChannel second("orvelle", clock);
    EXPECT_FALSE(second.listen(path)) << "one instance listens";

    QStringList arrived;
    QObject::connect(&running, &UrlSchemeChannel::urlArrived, [&](const QString& u) { arrived << u; });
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
    EXPECT_EQ(arrived[0], "orvelle://sign-in?state=s&code=a%2Bb");
}

TEST(UrlSchemeChannel, AStaleSocketIsReplaced) {
    ManualClock clock;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("url.socket");
    {
        auto* crashed = new UrlSchemeChannel("orvelle", clock);
        ASSERT_TRUE(crashed->listen(path));
        // A process that died leaves its socket file behind.
        QFile::copy(path, path + ".keep");
        delete crashed;
    }
    QFile::rename(path + ".keep", path);
    UrlSchemeChannel fresh("orvelle", clock);
    EXPECT_TRUE(fresh.listen(path));
}

namespace {

struct Running {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("url.socket");
    ManualClock clock;
    UrlSchemeChannel channel{"orvelle", clock};
    QStringList arrived;
    Running() {
        QObject::connect(&channel, &UrlSchemeChannel::urlArrived, [this](const QString& u) { arrived << u; });
    }
    // Each text forwarded as a second launch would, then a last link that shows all of them were read.
    QStringList forwardAll(const QStringList& texts) {
        arrived.clear();
        std::thread launch([&] {
            for (const QString& t : texts) UrlSchemeChannel::forward(t, path);
            UrlSchemeChannel::forward("orvelle://done", path);
        });
        const bool done = waitUntil([&] { return arrived.contains("orvelle://done"); });
        launch.join();
        EXPECT_TRUE(done);
        arrived.removeAll("orvelle://done");
        return arrived;
    }
};

}  // namespace

// The link reaches the application as it was written: a host in another letter case or in full-width
// letters is not the screen-link host, and the parser of the URL must not make it one.
TEST(UrlSchemeChannel, HandsOnTheTextAsWrittenAndOnlyWithinTheBound) {
    Running running;
    ASSERT_TRUE(running.channel.listen(running.path));
    const QString longest = "orvelle://x/" + QString(UrlSchemeChannel::maxUrlLength - 12, 'a');
    struct Case {
        QString sent;
        bool arrives;
    };
    const std::vector<Case> cases{
        {"orvelle://OPEN/connectors", true},
        {QString::fromUtf16(u"orvelle://ｏｐｅｎ/connectors"), true},
        {"orvelle://Connected?ok=1", true},
        {"orvelle://sign-in?state=s&code=a%2Bb", true},
        {"Orvelle://open/home", false},
        {longest, true},
        {longest + "a", false},
        {"orvelle://x/" + QString(200000, 'a'), false},
    };
    for (const Case& c : cases) {
        const QStringList arrived = running.forwardAll({c.sent});
        EXPECT_EQ(arrived, c.arrives ? QStringList{c.sent} : QStringList{}) << c.sent.left(40).toStdString() << " of "
                                                                           << c.sent.size();
    }
}

TEST(UrlSchemeChannel, APeerThatFallsSilentIsDropped) {
    Running running;
    ASSERT_TRUE(running.channel.listen(running.path));
    // Silent from the start, or silent in the middle of a line after a whole one.
    for (const QByteArray& sent : {QByteArray(), QByteArray("orvelle://open/home\norvelle://open/hom")}) {
        running.arrived.clear();
        QLocalSocket peer;
        peer.connectToServer(running.path);
        ASSERT_TRUE(peer.waitForConnected(2000));
        ASSERT_TRUE(waitUntil([&] { return running.clock.pendingCount() == 1; })) << "accepted";
        if (!sent.isEmpty()) {
            peer.write(sent);
            ASSERT_TRUE(waitUntil([&] { return running.arrived == QStringList{"orvelle://open/home"}; }));
        }
        running.clock.advance(UrlSchemeChannel::idleLimit - 1ms);
        spinFor(20ms);
        EXPECT_EQ(peer.state(), QLocalSocket::ConnectedState) << sent.constData();
        running.clock.advance(1ms);
        EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; })) << sent.constData();
        EXPECT_TRUE(waitUntil([&] { return running.clock.pendingCount() == 0; }));
    }
}
