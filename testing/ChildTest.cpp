/*
 * Runs single tests of this executable again in child processes whose environment, user, bus or
 * display differs from the parent's. The helpers prepare what the child needs, then hand a command
 * to one blocking runner, so their scratch folders and servers outlive the child that uses them.
 * The helpers called from inside a test return true where its body should go on, and false where
 * it should end because a child has run it or a failure has been reported.
 */
#include "testing/ChildTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvelle::testing {

namespace {

// Waits up to 60 seconds for the program. An exit code of -1 stands for a run without a usable
// code: time ran out, the program could not start, or it crashed.
ChildResult run(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVELLE_CHILD_TEST"), QStringLiteral("1"));
    // The caller's variables go in last, so they win over inherited ones of the same name.
    for (auto it = environment.begin(); it != environment.end(); ++it) env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return {-1, QStringLiteral("child test timed out")};
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, QString::fromLocal8Bit(child.readAll())};
}

// The filter that picks the running test alone.
QString runningTest() {
    // This is null outside a running test, so callers must be inside one. Test opens of suite
    // Folder gives "Folder.opens".
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
}

constexpr const char* unprivilegedVariable = "ORVELLE_CHILD_UNPRIVILEGED";

// Gives up root for good: every group and user id becomes the unprivileged user's.
bool dropToNobody() {
    const passwd* user = ::getpwnam("nobody");
    if (!user) return false;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    // The order matters: the groups go first and the user id last, because a process that has
    // given up root may no longer change its groups. Real, effective and saved ids are all set, so
    // none is left to switch back with.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) return false;
    // A process that changed its ids cannot read its own /proc entries unless it says it may.
    ::prctl(PR_SET_DUMPABLE, 1);
    // The last condition tries to become root again and must fail; success would mean the drop was
    // not final.
    return ::geteuid() == uid && ::getegid() == gid && ::setresuid(0, 0, 0) != 0;
}

}  // namespace

bool inAccessibleChild() {
    // The child runs the same test and comes to this line again; without the check it would start
    // a child of its own, and so on without end.
    if (isChildTest()) return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        ADD_FAILURE() << "no X server";
        return false;
    }
    // Qt picks its platform when the application object is created, so these settings need a new
    // process.
    const auto child = runTestInChild(runningTest(),
                                      {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                       {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")},
                                       {QStringLiteral("QT_NO_GLIB"), QStringLiteral("1")}});
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    return false;
}

bool asUnprivilegedUser() {
    if (::geteuid() != 0) return true;
    // The child starts as root too and drops here, inside the test. The second variable tells it
    // from a root child of another helper, which goes on below and starts a child of its own.
    if (isChildTest() && qEnvironmentVariableIsSet(unprivilegedVariable)) {
        if (dropToNobody()) return true;
        ADD_FAILURE() << "could not drop to the user nobody";
        return false;
    }
    const passwd* user = ::getpwnam("nobody");
    if (!user) {
        ADD_FAILURE() << "there is no user nobody to run the test as";
        return false;
    }
    QTemporaryDir scratch;
    // QTemporaryDir gives access to its owner alone, so the folder must change hands before the
    // child can write in it.
    if (!scratch.isValid() || ::chown(QFile::encodeName(scratch.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
        ADD_FAILURE() << "no temporary folder for the user nobody";
        return false;
    }
    const auto child = runTestInChild(runningTest(),
                                      {{QString::fromLatin1(unprivilegedVariable), QStringLiteral("1")},
                                       {QStringLiteral("TMPDIR"), scratch.path()}});
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    return false;
}

ChildResult runTestInChild(const QString& gtestFilter, const QMap<QString, QString>& environment) {
    return run(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter}, environment);
}

ChildResult runTestWithPrivateSecretService(const QString& gtestFilter) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) return {-1, QStringLiteral("no scratch folder")};
    // The home folder goes with scratch on return, so nothing stored reaches a later child.
    return runTestWithPrivateSecretService(gtestFilter, scratch.filePath(QStringLiteral("home")));
}

ChildResult runTestWithPrivateSecretService(const QString& gtestFilter, const QString& home,
                                            const QMap<QString, QString>& extra) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) return {-1, QStringLiteral("no scratch folder")};
    const QString runtime = scratch.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The keyring's files live in the home folder and its control socket in the scratch folder, apart
    // from the parent's keyring.
    QMap<QString, QString> environment{
        {QStringLiteral("HOME"), home},
        {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
        {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
        {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
        {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
    };
    // These go in last and so can replace any of the folders above.
    environment.insert(extra);
    // sh takes the first argument after the script as $0, here the test executable, and the rest
    // as $@. The eval brings the variables the daemon prints into the shell; exec then puts the
    // test in the shell's place, so the exit code passed on is the test's.
    const QString script = QStringLiteral(
        "eval \"$(printf 'orvelle-child\\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)\" || exit 70\n"
        "exec \"$0\" \"$@\"\n");
    return run(QStringLiteral("dbus-run-session"),
               {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + gtestFilter},
               environment);
}

bool writeBareSessionBusConfig(const QString& path) {
    // The standard session configuration without its service folders: no name is activatable.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Writes are buffered, so it is the flush that tells whether the text reached the file.
    return file.flush();
}

ChildResult runTestInPrivateDesktop(const QString& gtestFilter) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) return {-1, QStringLiteral("no scratch folder")};
    const QString config = scratch.filePath(QStringLiteral("session.conf"));
    if (!writeBareSessionBusConfig(config)) return {-1, QStringLiteral("cannot write the bus configuration")};

    // The X server picks a free display itself and writes its number to its standard output.
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    // The number may arrive in pieces, so only the line break shows that it is complete. The
    // output "99\n" becomes DISPLAY=:99 below.
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(10000)) display += server.readAllStandardOutput();
    if (!display.contains('\n')) {
        server.kill();
        server.waitForFinished();
        return {-1, QStringLiteral("the private X server did not start")};
    }
    const ChildResult result =
        run(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--config-file=") + config, QStringLiteral("--"), QCoreApplication::applicationFilePath(),
             QStringLiteral("--gtest_filter=") + gtestFilter},
            {{QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed())},
             {QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory")}});
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
    return result;
}

}  // namespace orvelle::testing
