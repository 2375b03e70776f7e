#pragma once

#include "identity/AuthUser.h"
#include "updates/UpdateNotice.h"

#include <QString>

#include <optional>

namespace orvelle::settingsmodels {

// Every text rule of the profile screen, as plain functions.
namespace ProfileTexts {

// The first and last names that are present and not empty, joined by a space; else the e-mail; "Signed in"
// without a user.
QString displayName(const std::optional<identity::AuthUser>& user);
QString email(const std::optional<identity::AuthUser>& user);
// "Orvelle v" and the version, or an em dash without one.
QString versionLabel(const std::optional<QString>& version);
// "v1.2 ready" / "v1.2 on its way", or the notice's words without a version. A build that cannot update
// itself names the version as available and says where it comes from instead.
QString updateLabel(const updates::UpdateNotice& update, bool canUpdateItself);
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

}  // namespace ProfileTexts

}  // namespace orvelle::settingsmodels
