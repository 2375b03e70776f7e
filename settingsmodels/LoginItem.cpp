/*
 * Turns launch at login on and off by writing or deleting one desktop entry, and reads the state
 * back from that same file. No flag is kept in memory, so a change made outside the program shows
 * at the next status() call. entryText() and execProgram() are inverses for the program path: a
 * change to the escaping in one needs the matching change in the other, or status() stops
 * recognising the entry that registerItem() wrote.
 */
#include "settingsmodels/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvelle::settingsmodels {

LoginItem::LoginItem(QString configDir, QString executable)
    : configDir_(std::move(configDir)), executable_(std::move(executable)) {}

LoginItem LoginItem::forThisApplication() {
    return LoginItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                     QCoreApplication::applicationFilePath());
}

QString LoginItem::entryPath() const { return QDir(configDir_).filePath(QStringLiteral("autostart/orvelle.desktop")); }

QByteArray LoginItem::entryText(const QString& executable) {
    // Inside a quoted Exec argument, ", `, $ and \ are escaped with a backslash.
    QString quoted;
    // The two escaping passes must stay in this order. For /opt/a$b this loop gives /opt/a\$b, and
    // the replacement below doubles the backslash to /opt/a\\$b, which is what the file holds.
    for (QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    // A second backslash level: the desktop-entry string format unescapes once before Exec parsing.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Orvelle\nExec=\"%1\"\nTerminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoted)
        .toUtf8();
}

QString LoginItem::execProgram(const QByteArray& entry) {
    bool inEntry = false;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // Each group header switches the flag, so an Exec line in another group, such as a desktop
        // action, is passed over.
        if (line.startsWith('[')) inEntry = line == "[Desktop Entry]";
        if (!inEntry || !line.startsWith("Exec=")) continue;
        // The string format's escapes first, then the Exec quoting.
        QString value = QString::fromUtf8(line.mid(5));
        // Undoes the outer level: /opt/a\\$b becomes /opt/a\$b. The loop below then drops the
        // remaining backslash and keeps the character after it.
        value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        // An unquoted program ends at the first space, so its arguments are cut off.
        if (!value.startsWith(u'"')) return value.section(u' ', 0, 0);
        QString program;
        for (qsizetype i = 1; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size()) {
                program += value[++i];
            } else if (value[i] == u'"') {
                return program;
            } else {
                program += value[i];
            }
        }
        // The closing quote is missing, so the line counts as unreadable instead of yielding half
        // a path.
        return {};
    }
    return {};
}

LoginItem::Status LoginItem::status() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return Status::notRegistered;
    const QByteArray entry = file.readAll();
    // The leading newline ties each match to the start of a line, so the same words inside another
    // value do not count.
    const bool hidden = entry.contains("\nHidden=true") || entry.contains("\nX-GNOME-Autostart-enabled=false");
    if (hidden) return Status::notRegistered;
    const QString program = execProgram(entry);
    if (program.isEmpty()) return Status::notRegistered;
    // Canonical paths resolve symbolic links, so an entry that reaches this executable through a
    // link still counts as enabled.
    return QFileInfo(program).canonicalFilePath() == QFileInfo(executable_).canonicalFilePath() ? Status::enabled
                                                                                                 : Status::notRegistered;
}

std::expected<void, QString> LoginItem::registerItem() const {
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(QStringLiteral("The folder %1 could not be created.").arg(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    // The result of the write is not needed here: QSaveFile remembers a write error and commit()
    // then fails. Until commit() succeeds, an earlier entry stays in place untouched.
    file.write(entryText(executable_));
    if (!file.commit()) return std::unexpected(file.errorString());
    return {};
}

std::expected<void, QString> LoginItem::unregisterItem() const {
    QFile file(entryPath());
    // An entry that is already absent is a success, so unregistering twice gives no error.
    if (!file.exists()) return {};
    if (!file.remove()) return std::unexpected(file.errorString());
    return {};
}

}  // namespace orvelle::settingsmodels
