#pragma once

#include "core/TelemetryEvent.h"
#include "core/UserDefaults.h"
#include "settingsmodels/LoginItem.h"
#include "settingsmodels/ProfileModel.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/testsupport/SelectionFakes.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/testsupport/FixedInputDevices.h"
#include "testing/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace orvelle::testing {

// What the profile model's services are built from: defaults in memory, a login entry under a folder of
// its own for an executable that exists there, the spoken and translation languages over fake selections,
// no microphones unless a test gives a source of them, permission grants the test sets, and hooks that
// record what they were asked. A test changes the parts or the answers it is about.
struct ProfileParts {
    explicit ProfileParts(std::shared_ptr<speech::InputDeviceSource> inputDevices = std::make_shared<FixedInputDevices>())
        : microphones(std::move(inputDevices), defaults, clock) {}

    ManualClock clock;
    InMemoryUserDefaults defaults;
    QTemporaryDir dir;
    QString executable = writeFile(dir.filePath(QStringLiteral("bin/orvelle app")), "#!/bin/sh\n");
    settingsmodels::LoginItem loginItem{dir.filePath(QStringLiteral("config")), executable};
    settingsmodels::SpokenLanguages spoken{defaults, clock, [] { return QStringList{QStringLiteral("en-US")}; }};
    FakeSelectionReader selectionReader;
    FakeSelectionTypist selectionTypist;
    settingsmodels::Translation translation{defaults, clock, selectionReader, selectionTypist};
    speech::Microphones microphones;

    QList<TelemetryEvent> events;
    bool mic = false;
    bool accessibility = false;
    QList<std::pair<bool, bool>> observed;  // (mic, accessibility) of each observation
    int forgotten = 0;
    std::function<void()> finishSignOut;  // while a sign-out runs
    std::function<void(bool, QString)> finishDeletion;  // while a deletion runs
    int finished = 0;  // deletions finished

    settingsmodels::ProfileModel::Services services() {
        return settingsmodels::ProfileModel::Services{
            .defaults = defaults,
            .loginItem = loginItem,
            .spokenLanguages = spoken,
            .translation = translation,
            .microphones = microphones,
            .track = [this](const TelemetryEvent& e) { events.append(e); },
            .microphoneGranted = [this] { return mic; },
            .accessibilityGranted = [this] { return accessibility; },
            .observePermissions = [this](bool m, bool a) { observed.append({m, a}); },
            .forgetPermissions = [this] { ++forgotten; },
            .signOut = [this](std::function<void()> done) { finishSignOut = std::move(done); },
            .deletion = settingsmodels::ProfileModel::Deletion{
                .deleteEverything = [this](const services::DeletionFeedback&,
                                           std::function<void(bool, QString)> done) { finishDeletion = std::move(done); },
                .finish = [this] { ++finished; },
            },
        };
    }

    // Writes the file, and the folders it is in; gives its path.
    static QString writeFile(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
};

}  // namespace orvelle::testing
