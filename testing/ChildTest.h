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

inline bool isChildTest() { return qEnvironmentVariableIsSet("ORVELLE_CHILD_TEST"); }

}  // namespace orvelle::testing
