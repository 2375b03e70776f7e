/*
 * Builds a desktop entry and a mimeapps.list text as plain strings, then compares each with what
 * is on disk and writes only those that differ. A second run with the same binary path therefore
 * finds nothing to write and returns false.
 */
#include "app/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace orvelle::app::DesktopEntry {

namespace {

QString quoted(const QString& path) {
    // Desktop-entry quoting: the path as one argument, with the reserved characters escaped.
    QString escaped = path;
    // Backslashes go first: later they would double the ones added for the other characters. A
    // path a$b ends as "a\$b".
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'`', QStringLiteral("\\`"))
        .replace(u'$', QStringLiteral("\\$"));
    return u'"' + escaped + u'"';
}

QString read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool write(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file stays in place until commit() succeeds; a failed write makes commit() return
    // false.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    return f.commit();
}

}  // namespace

QString entryText(const QString& binaryPath) {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Orvelle\nComment=Returns from the browser to Orvelle\n"
                          "Exec=%1 %u\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/orvelle;\n")
        .arg(quoted(binaryPath));
}

QString withDefaultHandler(const QString& mimeapps) {
    const QString line = mimeType + u'=' + fileName;
    QStringList lines = mimeapps.split(u'\n');
    // Drops the empty piece after a final newline, since each return adds one back; otherwise
    // every run would grow the file.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    int section = -1;
    for (int i = 0; i < lines.size(); ++i) {
        // With a repeated header the last one wins.
        if (lines[i].trimmed() == QLatin1String("[Default Applications]")) section = i;
    }
    if (section < 0) {
        if (!lines.isEmpty()) lines << QString();
        lines << QStringLiteral("[Default Applications]") << line;
        return lines.join(u'\n') + u'\n';
    }
    int end = section + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(u'[')) {
        if (lines[end].startsWith(mimeType + u'=')) {
            lines[end] = line;
            return lines.join(u'\n') + u'\n';
        }
        ++end;
    }
    // No line for the type before the next header, so it goes directly under this one.
    lines.insert(section + 1, line);
    return lines.join(u'\n') + u'\n';
}

bool registerUrlHandler(const QString& binaryPath, const QString& dataHome, const QString& configHome) {
    bool wrote = false;
    const QString entryPath = QDir(dataHome).filePath(QStringLiteral("applications/") + fileName);
    const QString wanted = entryText(binaryPath);
    if (read(entryPath) != wanted) wrote = write(entryPath, wanted) || wrote;
    const QString listPath = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
    const QString list = read(listPath);
    const QString updated = withDefaultHandler(list);
    // write() stands before || so that it still runs when the entry was already written.
    if (updated != list) wrote = write(listPath, updated) || wrote;
    return wrote;
}

}  // namespace orvelle::app::DesktopEntry
