/*
 * Maps a privacy anchor to a pane, the pane to a settings program for the current desktop, and
 * starts that program. The desktop name and the launcher are passed in, so command() can be asked
 * what would run without starting anything. Each failure along the way ends in a log line, not an
 * error for the caller.
 */
#include "settingsmodels/PrivacySettingsOpener.h"

#include "settingsmodels/ProfileLog.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace orvelle::settingsmodels {

PrivacySettingsOpener::PrivacySettingsOpener(QString desktop, Launch launch)
    : desktop_(std::move(desktop)), launch_(std::move(launch)) {}

PrivacySettingsOpener PrivacySettingsOpener::forThisSession() {
    // An unset variable gives an empty string, which command() splits into no desktops and answers
    // with none.
    return PrivacySettingsOpener(QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP")),
                                 [](const QString& program, const QStringList& arguments) {
                                     // Detached, so the settings window stays open when this
                                     // program quits.
                                     return QProcess::startDetached(program, arguments);
                                 });
}

std::optional<PrivacySettingsOpener::Pane> PrivacySettingsOpener::paneForAnchor(const QString& anchor) {
    if (anchor == u"Privacy_Microphone") return Pane::microphone;
    if (anchor == u"Privacy_Accessibility") return Pane::accessibility;
    return std::nullopt;
}

std::optional<PrivacySettingsOpener::Command> PrivacySettingsOpener::command(Pane pane) const {
    // "ubuntu:GNOME" becomes ubuntu and gnome. They are tried in that order and the first known
    // name decides.
    const QStringList desktops = desktop_.toLower().split(u':', Qt::SkipEmptyParts);
    const bool microphone = pane == Pane::microphone;
    for (const QString& d : desktops) {
        if (d == u"gnome" || d == u"ubuntu" || d == u"unity")
            return Command{QStringLiteral("gnome-control-center"),
                           {microphone ? QStringLiteral("privacy") : QStringLiteral("universal-access")}};
        if (d == u"kde")
            return Command{QStringLiteral("systemsettings"),
                           {microphone ? QStringLiteral("kcm_pulseaudio") : QStringLiteral("kcm_access")}};
        if (d == u"xfce" && microphone) return Command{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}};
        // Reached only for accessibility, since the line above has already returned for the
        // microphone.
        if (d == u"xfce") return Command{QStringLiteral("xfce4-accessibility-settings"), {}};
    }
    return std::nullopt;
}

void PrivacySettingsOpener::open(const QString& anchor) const {
    const auto pane = paneForAnchor(anchor);
    // An unknown anchor and an unknown desktop both leave this empty and share one message.
    const auto cmd = pane ? command(*pane) : std::nullopt;
    if (!cmd) {
        ORV_LOG(profile) << "no settings application known for " << anchor << " on this desktop";
        return;
    }
    // A missing launcher is logged like a failed start.
    if (!launch_ || !launch_(cmd->program, cmd->arguments))
        ORV_LOG(profile) << "could not start " << cmd->program << " for " << anchor;
}

}  // namespace orvelle::settingsmodels
