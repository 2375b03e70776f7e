#pragma once

#include "identity/AuthUser.h"

#include <QString>

#include <optional>

namespace orvelle {

// What the profile screen shows of a pending update (the shell fills it from the updater's notice).
struct ProfileUpdateNotice {
    QString words;                  // "Update available", "Downloading update", "Update ready"
    std::optional<QString> action;  // "Restart" or "Retry" when there is something to do
    std::optional<QString> version;
    bool operator==(const ProfileUpdateNotice&) const = default;
};

// Every text rule of the profile screen, as plain functions.
namespace MacProfileTexts {

// The first and last names that are present and not empty, joined by a space; else the e-mail; "Signed in"
// without a user.
QString displayName(const std::optional<AuthUser>& user);
QString email(const std::optional<AuthUser>& user);
// "Orvelle v" and the version, or an em dash without one.
QString versionLabel(const std::optional<QString>& version);
// "v1.2 ready" / "v1.2 on its way", or the notice's words without a version.
QString updateLabel(const ProfileUpdateNotice& update);
// The update bar shows only for a notice with an action.
inline bool showsUpdateBar(const std::optional<ProfileUpdateNotice>& update) { return update && update->action.has_value(); }
QString permissionAccessibleName(const QString& name, bool granted);
// The problem text of a failed launch-at-login change; none when nothing went wrong.
QString launchAtLoginFailure(const QString& description);
inline const QString launchAtLoginApproval =
    QStringLiteral("Your desktop is holding this off. Allow Orvelle in your desktop's startup settings.");

struct Section {
    QString title;
    QString hint;
};
Section personalDetails();
Section languages();
Section translation();
Section permissions();
Section shortcut();
Section sounds();
Section microphone();
Section history();

}  // namespace MacProfileTexts

}  // namespace orvelle
