#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvelle::settingsmodels {

// Linux has no per-application microphone or Accessibility panes. Opening one starts the desktop's own
// settings application on its nearest page (privacy or sound for the microphone, accessibility for
// Accessibility) where the desktop is one we know, and otherwise only logs.
class PrivacySettingsOpener {
public:
    enum class Pane { microphone, accessibility };
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    // Starts a program detached; false when it could not be started.
    using Launch = std::function<bool(const QString& program, const QStringList& arguments)>;

    // `desktop` is $XDG_CURRENT_DESKTOP (a colon-separated list).
    PrivacySettingsOpener(QString desktop, Launch launch);
    static PrivacySettingsOpener forThisSession();

    // The pane an anchor of the design names ("Privacy_Microphone", "Privacy_Accessibility").
    static std::optional<Pane> paneForAnchor(const QString& anchor);
    // What would be started for a pane on this desktop; none on a desktop we do not know.
    std::optional<Command> command(Pane pane) const;
    // Opens the pane; fire and forget.
    void open(const QString& anchor) const;

private:
    QString desktop_;
    Launch launch_;
};

}  // namespace orvelle::settingsmodels
