#include "identity/UrlSchemeChannel.h"

#include "testing/EventLoop.h"
#include "testing/FileMode.h"
#include "testing/ManualClock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstring>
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

// One environment variable set (or unset, when none) for the length of a test.
struct ScopedEnvironment {
    const char* name;
    std::optional<QByteArray> before;
    ScopedEnvironment(const char* n, const std::optional<QByteArray>& value) : name(n) {
        if (qEnvironmentVariableIsSet(name)) before = qgetenv(name);
        set(value);
    }
    ~ScopedEnvironment() { set(before); }
    void set(const std::optional<QByteArray>& value) const {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
};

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

// Without a runtime folder of the user's alone, the socket goes to a folder in the temporary folder that
// only this user may enter. One that others may enter, a link, or one of another user is refused: then
// nothing listens, and the current folder is never used instead.
TEST(UrlSchemeChannel, TheSocketLivesInAFolderOfTheUsersAlone) {
    QTemporaryDir temporary, current, runtime;
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnvironment temp("TMPDIR", QFile::encodeName(temporary.path()));
    struct Back {
        QString folder = QDir::currentPath();
        ~Back() { QDir::setCurrent(folder); }
    } back;
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const QString folder = QDir(temporary.path()).filePath(QString("orvelle-%1").arg(getuid()));

    EXPECT_EQ(UrlSchemeChannel::defaultSocketPath(), folder + "/orvelle-url.socket");
    EXPECT_EQ(fileMode(folder), (FileMode{0700, getuid()}));

    // A runtime folder of the user's alone is taken as it is; one that others may enter is not.
    {
        ScopedEnvironment own("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        EXPECT_EQ(UrlSchemeChannel::defaultSocketPath(), runtime.path() + "/orvelle-url.socket");
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
        EXPECT_EQ(UrlSchemeChannel::defaultSocketPath(), folder + "/orvelle-url.socket");
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    }

    const QByteArray made = QFile::encodeName(folder);
    auto refused = [&](const char* what) {
        EXPECT_EQ(UrlSchemeChannel::defaultSocketPath(), QString()) << what;
        ManualClock clock;
        UrlSchemeChannel channel("orvelle", clock);
        EXPECT_FALSE(channel.listen()) << what;
        EXPECT_FALSE(UrlSchemeChannel::forward("orvelle://open")) << what;
        EXPECT_EQ(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList())
            << what;
    };
    ASSERT_EQ(::chmod(made.constData(), 0711), 0);
    refused("a folder others may enter");
    ASSERT_EQ(::rmdir(made.constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(runtime.path()).constData(), made.constData()), 0);
    refused("a link to a private folder");
    ASSERT_EQ(::unlink(made.constData()), 0);
    if (getuid() == 0) {
        ASSERT_EQ(::mkdir(made.constData(), 0700), 0);
        ASSERT_EQ(::chown(made.constData(), 65534, 65534), 0);
        refused("a folder of another user");
    }
}

// The second launch hands its link only to a listener of its own user: another user listening on the
// path (a socket left in a shared place, say) reads nothing of it.
TEST(UrlSchemeChannel, ASecondLaunchSendsNothingToAnotherUsersListener) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(QDir(dir.path()).filePath("url.socket"));
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The listener: made here, then listening as user nobody, which its peers' credentials show.
        ::alarm(20);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        if (::listen(listener, 1) != 0) ::_exit(4);
        if (::write(ready[1], "r", 1) != 1) ::_exit(5);
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        ssize_t total = 0, n = 0;
        while ((n = ::read(connection, buffer, sizeof buffer)) > 0) total += n;
        if (::write(report[1], &total, sizeof total) != sizeof total) ::_exit(6);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the other user's listener did not start";
    EXPECT_FALSE(UrlSchemeChannel::forward("orvelle://sign-in?code=secret", QFile::decodeName(path)));
    ssize_t total = -1;
    EXPECT_EQ(::read(report[0], &total, sizeof total), ssize_t(sizeof total));
    EXPECT_EQ(total, 0) << "the other user's listener read the link";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(ready[0]);
    ::close(report[0]);
}
