/*
 * Lays out a temporary folder tree for a spawned program and fills its settings file before
 * launch. The environment redirects the XDG folders into that same tree, so a setting must be
 * written under config to be found by the child. Sign-in goes through a repository in this process
 * instead, in two steps where the second needs the first one's result.
 */
#include "app/testsupport/ProgramHome.h"

#include "core/BrowserReturn.h"
#include "identity/QuorrelRepository.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <optional>

namespace orvelle::testing {

ProgramHome::ProgramHome() {
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void ProgramHome::setSetting(const QString& key, const QVariant& value) const {
    QSettings settings(filePath("config/Orvelle/Orvelle.conf"), QSettings::IniFormat);
    settings.setValue(key, value);
    // Writes the value to disk now, so a program started next reads it.
    settings.sync();
}

QProcessEnvironment ProgramHome::environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", filePath("config"));
    env.insert("XDG_DATA_HOME", filePath("data"));
    env.insert("XDG_CACHE_HOME", filePath("cache"));
    // The session's sound server is found through its own runtime folder, not the program's.
    if (!env.contains("PULSE_SERVER") && env.contains("XDG_RUNTIME_DIR"))
        env.insert("PULSE_SERVER", "unix:" + env.value("XDG_RUNTIME_DIR") + "/pulse/native");
    // Must follow the sound server lookup, which needs the session's own value of this variable.
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    return env;
}

bool signInAsBefore(const identity::AuthConfig& config) {
    ManualClock clock;
    clock.setWallNow(QDateTime::currentDateTimeUtc());
    BrowserReturn inbox(clock);
    auto repo = identity::QuorrelRepository::makeDefault(config, inbox, clock);
    QObject context;
    std::optional<QString> verification;
    repo->startEmailCode("ada@example.com", &context,
                         [&](identity::RepositoryResult<QString> r) { verification = r.value_or(QString()); });
    // An unset value means no answer yet, while an empty one means the request failed, so failure
    // ends the wait early.
    if (!waitUntil([&] { return verification.has_value(); }) || verification->isEmpty()) return false;
    bool done = false;
    repo->completeEmailCode(*verification, "123456", &context,
                            [&](identity::RepositoryResult<identity::SignInOutcome> r) { done = r.has_value(); });
    return waitUntil([&] { return done; });
}

}  // namespace orvelle::testing
