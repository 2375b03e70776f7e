/*
 * Finds application icons by display name and draws them in a small widget, with a window symbol
 * where no icon is known. The widget asks a shared cache; on a miss the cache calls its source
 * function, takes the first entry of that name and keeps the answer. The desktop source walks the
 * desktop entry files, matches them against the programs found in /proc and returns pairs of name
 * and icon. The widget keeps a reference to the cache, so the cache must outlive it.
 */
#include "screens/ApplicationIcon.h"

#include "ui/Glyphs.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace orvelle::screens {

std::optional<QIcon> ApplicationIcons::lookup(const QString& name) {
    if (const auto it = cache_.constFind(name); it != cache_.constEnd()) return *it;
    std::optional<QIcon> found;
    if (source_)
        for (const auto& app : source_())
            if (!app.name.isEmpty() && app.name == name) {
                // A match with a null icon also ends the search and leaves the answer empty; a
                // later entry of the same name is not tried.
                if (!app.icon.isNull()) found = app.icon;
                break;
            }
    cache_.insert(name, found);
    return found;
}

std::optional<ApplicationIcons::DesktopEntry> ApplicationIcons::parseDesktopEntry(const QByteArray& contents) {
    DesktopEntry e;
    bool inMain = false;
    bool hidden = false;
    QString type;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Keys count only inside this group, so the Name or Exec of an action group further
            // down cannot replace the main one.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        // No '=' gives -1 and a leading '=' gives 0; neither line has a key.
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        // The split is at the first '=', so "Exec=env A=1 tool" keeps "env A=1 tool" whole as its
        // value.
        const QString value = QString::fromUtf8(line.mid(eq + 1).trimmed());
        if (key == "Name") e.name = value;
        else if (key == "Icon") e.icon = value;
        else if (key == "Exec") e.exec = value;
        else if (key == "StartupWMClass") e.wmClass = value;
        else if (key == "Type") type = value;
        else if ((key == "NoDisplay" || key == "Hidden") && value == QLatin1String("true")) hidden = true;
    }
    if (type != QLatin1String("Application") || hidden || e.name.isEmpty()) return std::nullopt;
    return e;
}

namespace {

QString programOf(const QString& exec) {
    // The command's first word, without a path; an "env VAR=… program" launcher is skipped.
    const QStringList words = QProcess::splitCommand(exec);
    for (const QString& w : words) {
        if (w == QLatin1String("env") || w.contains(QLatin1Char('='))) continue;
        return QFileInfo(w).fileName();
    }
    // Reached for an empty command too; the caller tests for the empty name before it compares.
    return {};
}

QStringList runningPrograms() {
    QStringList out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric) continue;
        const QString exe = QFileInfo(proc.filePath(pid + QStringLiteral("/exe"))).symLinkTarget();
        // The link reads as empty for processes this user may not inspect. The comm name is added
        // as well, so a script can match by its own name and not just by its interpreter's. One
        // process may thus give two names.
        if (!exe.isEmpty()) out.append(QFileInfo(exe).fileName());
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) out.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return out;
}

QIcon iconFor(const QString& icon) {
    if (icon.isEmpty()) return {};
    // A missing file gives a null icon, which lookup() turns into no icon at all.
    if (QDir::isAbsolutePath(icon)) return QFile::exists(icon) ? QIcon(icon) : QIcon();
    return QIcon::fromTheme(icon);
}

}  // namespace

QList<RunningApplication> ApplicationIcons::desktopApplications() {
    QList<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = QDir(dir).relativeFilePath(path);
            if (seen.contains(id)) continue;  // the first data dir wins, as the desktop does it
            // Marked before the file is read, so a hidden or unreadable entry in an earlier dir
            // still masks the one with the same relative path in a later dir.
            seen.insert(id);
            // Entries are read again only when their file changed: a scan per new name stays cheap.
            static QHash<QString, std::pair<QDateTime, std::optional<DesktopEntry>>> parsed;
            const QDateTime modified = QFileInfo(path).lastModified();
            auto it = parsed.find(path);
            if (it == parsed.end() || it->first != modified) {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly)) continue;
                // A rejected entry is stored as nullopt, so it is not parsed again either until
                // its time stamp changes.
                it = parsed.insert(path, {modified, parseDesktopEntry(f.readAll())});
            }
            if (it->second) entries.append(*it->second);
        }
    }
    QList<RunningApplication> out;
    const QStringList programs = runningPrograms();
    // Programs form the outer loop to keep process order. Two processes of one program give the
    // entry twice, which does no harm to a search that stops at the first match.
    for (const QString& program : programs)
        for (const DesktopEntry& e : entries) {
            const QString exec = programOf(e.exec);
            if ((!exec.isEmpty() && exec == program) || (!e.wmClass.isEmpty() && e.wmClass.compare(program, Qt::CaseInsensitive) == 0))
                out.append({e.name, iconFor(e.icon)});
        }
    return out;
}

ApplicationIcon::ApplicationIcon(const QString& name, ApplicationIcons& icons, QWidget* parent)
    : QWidget(parent), icons_(icons) {
    setName(name);
}

void ApplicationIcon::setName(const QString& name) {
    name_ = name;
    icon_ = icons_.lookup(name);
    update();
}

void ApplicationIcon::paint(QPainter& p, const QRectF& frame, const std::optional<QIcon>& icon) {
    if (icon) {
        const qreal side = std::min(frame.width(), frame.height());
        // The largest centred square: a frame 20 wide and 16 high gives side 16, starting 2 in
        // from the left.
        const QRectF square(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        icon->paint(&p, square.toAlignedRect());
        return;
    }
    const qreal side = ui::Glyphs::symbolSide(12);
    ui::Glyphs::paint(p, QStringLiteral("macwindow"), QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  ui::Theme::inkTertiary);
}

void ApplicationIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), icon_);
}

}  // namespace orvelle::screens
