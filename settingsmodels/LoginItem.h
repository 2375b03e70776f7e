#pragma once

#include <QString>

#include <expected>

namespace orvelle::settingsmodels {

// Launch at login through an XDG autostart entry: <config>/autostart/orvelle.desktop. Registering writes
// the entry for this executable, unregistering removes it; the item is enabled when the entry exists, is
// not hidden, and starts this executable.
class LoginItem {
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    // `configDir` is $XDG_CONFIG_HOME (or ~/.config); `executable` the absolute path of this program.
    LoginItem(QString configDir, QString executable);
    // For the running application: the desktop's config folder and this process's executable.
    static LoginItem forThisApplication();

    QString entryPath() const;
    Status status() const;
    // The failure's description for a person.
    std::expected<void, QString> registerItem() const;
    std::expected<void, QString> unregisterItem() const;

    // The entry's text for an executable (Exec quoted as desktop entries require).
    static QByteArray entryText(const QString& executable);
    // The program an entry's Exec line starts (its first argument, unquoted); empty when unreadable.
    static QString execProgram(const QByteArray& entry);

private:
    QString configDir_;
    QString executable_;
};

}  // namespace orvelle::settingsmodels
