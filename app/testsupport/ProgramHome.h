#pragma once

#include "identity/AuthConfig.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace orvelle::testing {

// A scratch home for runs of the real program: its own configuration, data and cache folders, an
// owner-only runtime folder, its settings file, and the environment that points the program at them.
class ProgramHome {
public:
    ProgramHome();

    QString filePath(const QString& name) const { return dir_.filePath(name); }
    QString runtimeDir() const { return dir_.filePath("run"); }
    void setSetting(const QString& key, const QVariant& value) const;
    // The test session's environment with the program's folders in it, on the session's X server and
    // sound server.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir_;
};

// Signs in with a one-time code as an earlier run would have, leaving the tokens in the keychain.
bool signInAsBefore(const identity::AuthConfig& config);

}  // namespace orvelle::testing
