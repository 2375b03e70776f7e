#pragma once

#include <QMap>
#include <QString>

namespace orvelle::testing {

struct ChildResult {
    int exitCode = -1;
    QString output;
};

// Runs one test of this test executable again in a child process with extra environment variables, for
// cases that need a process-wide condition (no session bus, say). The child sees ORVELLE_CHILD_TEST=1.
ChildResult runTestInChild(const QString& gtestFilter, const QMap<QString, QString>& environment);

// The same inside a private D-Bus session with a Secret Service of its own, unlocked with a throwaway
// password, so that the test may lock or stop that service without disturbing the tests beside it.
ChildResult runTestWithPrivateSecretService(const QString& gtestFilter);
// The same with a home folder that outlives the child: the Secret Service keeps its keyring there, so
// the next child given that home (a computer started again) finds what the last one stored.
ChildResult runTestWithPrivateSecretService(const QString& gtestFilter, const QString& home,
                                            const QMap<QString, QString>& environment = {});

// The same on an X server and a D-Bus session of its own, where nothing can be started on request: no
// accessibility bus until the test starts its launcher, as a desktop does when its Accessibility switch
// is turned on. Settings written there stay in memory.
ChildResult runTestInPrivateDesktop(const QString& gtestFilter);

// Writes the configuration of a session bus on which nothing is started on request, for dbus-daemon.
bool writeBareSessionBusConfig(const QString& path);

inline bool isChildTest() { return qEnvironmentVariableIsSet("ORVELLE_CHILD_TEST"); }

// For a test that reads this process's windows from the accessibility bus, which needs the xcb platform
// with accessibility on: in the child it returns true and the test goes on there; in the parent it runs the
// running test again as that child, fails the test when the child fails or there is no X server, and
// returns false.
bool inAccessibleChild();

// For a test of what a user other than root meets (root passes every permission check). Run by root, it
// runs the running test again in a child that drops to the user `nobody`, fails the test when the child
// fails, and returns false; in that child, or for any other user, it returns true and the test goes on.
// The child's temporary folder is one of its own.
bool asUnprivilegedUser();

}  // namespace orvelle::testing
