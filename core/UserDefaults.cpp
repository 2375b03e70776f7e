/*
 * Gives typed access to settings over three raw operations that a backend supplies. A typed getter
 * fetches the stored QVariant through raw(), picks a conversion by its type id and returns none
 * when no conversion fits. Setters pass through store() and removals through remove(), and both
 * emit changed only after the backend has been altered. The file-backed store tries to narrow the
 * permissions of its file and folder while it is constructed, before a value can be written.
 */
#include "core/UserDefaults.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace orvelle {

namespace {

// After trimming and lower-casing, the text must be one of four words or a whole number: " YES "
// and "2" read as true, "0" as false, "2.5" and "maybe" as none.
std::optional<bool> boolFromString(const QString& s) {
    const QString t = s.trimmed().toLower();
    if (t == u"yes" || t == u"true") return true;
    if (t == u"no" || t == u"false") return false;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok) return n != 0;
    return std::nullopt;
}

// Bool is left out on purpose of the callers: integer() and doubleValue() turn it into 1 or 0
// themselves, while string() gives none for it.
bool holdsNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

}  // namespace

UserDefaults::~UserDefaults() = default;

void UserDefaults::store(const QString& key, const QVariant& value) {
    writeRaw(key, value);
    // Emitted after the write, so a slot that reads the key gets the new value. It is emitted even
    // when the value equals the old one.
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    // Removing an absent key stays silent, so listeners hear only of removals that had something
    // to remove.
    if (!contains(key)) return;
    removeRaw(key);
    emit changed(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const auto v = raw(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::QString) return v->toString();
    // Numbers are rendered as text, 42 as "42"; a stored bool, byte array, date or list gives
    // none.
    if (holdsNumber(*v)) return v->toString();
    return std::nullopt;
}

std::optional<bool> UserDefaults::optionalBoolean(const QString& key) const {
    const auto v = raw(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::Bool) return v->toBool();
    if (holdsNumber(*v)) return v->toDouble() != 0.0;
    if (v->typeId() == QMetaType::QString) return boolFromString(v->toString());
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    const auto v = raw(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::Bool) return v->toBool() ? 1 : 0;
    // Fractions are cut towards zero, 2.75 to 2 and -2.75 to -2. This has to come before the
    // general number case, because QVariant's own conversion to an integer rounds and would give
    // 3.
    if (v->typeId() == QMetaType::Double || v->typeId() == QMetaType::Float) {
        const double d = v->toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (holdsNumber(*v)) return v->toLongLong();
    if (v->typeId() == QMetaType::QString) {
        bool ok = false;
        const QString s = v->toString().trimmed();
        // The integer parse comes first because a double cannot hold every integer above 2^53:
        // "9007199254740993" would lose its last digit. Text such as "2.75" fails here and is then
        // read as a double and cut to 2.
        const qint64 n = s.toLongLong(&ok);
        if (ok) return n;
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d)) return static_cast<qint64>(std::trunc(d));
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
    const auto v = raw(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::Bool) return v->toBool() ? 1.0 : 0.0;
    if (holdsNumber(*v)) return v->toDouble();
    if (v->typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v->toString().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
    const auto v = raw(key);
    // Only a stored date counts; text that looks like one is not parsed. The result is in UTC
    // whatever zone the value was stored with.
    if (!v || v->typeId() != QMetaType::QDateTime) return std::nullopt;
    const QDateTime d = v->toDateTime();
    if (!d.isValid()) return std::nullopt;
    return d.toUTC();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const auto v = raw(key);
    // Text is not turned into bytes, so a stored string reads as none.
    if (!v || v->typeId() != QMetaType::QByteArray) return std::nullopt;
    return v->toByteArray();
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const {
    const auto v = raw(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::QStringList) return v->toStringList();
    if (v->typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v->toList()) {
            // One item that is not a string makes the whole list read as none, rather than a
            // shortened list.
            if (item.typeId() != QMetaType::QString) return std::nullopt;
            out << item.toString();
        }
        return out;
    }
    // A one-element list read back from a text file comes back as a plain string.
    if (v->typeId() == QMetaType::QString) return QStringList{v->toString()};
    return std::nullopt;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
    const auto v = raw(key);
    if (!v || v->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return v->toMap();
}

std::optional<QVariant> InMemoryUserDefaults::raw(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

namespace {

ORV_DEFINE_LOG(defaults, "VoiceCore.defaults")

// The settings hold the user's e-mail address and id: the file is the user's alone. Each write replaces
// the file through a temporary file that takes the permissions of the one it replaces, so a file made
// (or narrowed) owner-only before the first write stays so. A file that is a link (dotfile managers make
// them) is written where it points, so that is the file made owner-only. The folder is the user's alone
// too, whether made here or found open to others.
void keepOwnerOnly(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat st{};
    // An existing folder is changed only when this process's effective user owns it and group or
    // others hold some permission: 0755 & 077 leaves 055, so it is narrowed, while 0700 leaves 0.
    // A failure is logged and the file is still dealt with.
    if (!QFileInfo::exists(folder)) {
        if (QDir().mkpath(folder)) (void)::chmod(folderName.constData(), 0700);
    } else if (::stat(folderName.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 077) != 0 && ::chmod(folderName.constData(), 0700) != 0) {
        ORV_LOG_WARN(defaults) << "the settings folder " << folder << " stays open to others: " << strerror(errno);
    }
    // Non-blocking, so that a link to a pipe cannot hold the start; only a regular file is narrowed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    // Failure here only logs: the store stays usable without the narrowed permissions.
    if (fd < 0) {
        ORV_LOG_WARN(defaults) << "the settings file " << path << " could not be made private: " << strerror(errno);
        return;
    }
    // The mode given to open counts only for a file it creates, so an existing 0644 file is
    // narrowed here. Working on the descriptor checks and changes the very file that was opened,
    // even if the path is switched meanwhile. The mask 07777 takes in the set-id and sticky bits,
    // so those are cleared too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ORV_LOG_WARN(defaults) << "the settings file " << path << " is not a regular file, so it was not made private";
    } else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
        ORV_LOG_WARN(defaults) << "the settings file " << path << " could not be made private: " << strerror(errno);
    }
    ::close(fd);
}

}  // namespace

// Both constructors ask QSettings for the file name, since the native format chooses its own path.
// The member is built before the constructor body runs, so the name is known by then.
struct QSettingsUserDefaults::Impl {
    QSettings settings;
    Impl() : settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvelle"),
                      QStringLiteral("Orvelle")) {
        keepOwnerOnly(settings.fileName());
    }
    explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) { keepOwnerOnly(settings.fileName()); }
};

QSettingsUserDefaults::QSettingsUserDefaults(QObject* parent)
    : UserDefaults(parent), impl_(std::make_unique<Impl>()) {}

QSettingsUserDefaults::QSettingsUserDefaults(const QString& iniPath, QObject* parent)
    : UserDefaults(parent), impl_(std::make_unique<Impl>(iniPath)) {}

// Defined here because unique_ptr needs the complete Impl to delete it; the header only declares
// that type.
QSettingsUserDefaults::~QSettingsUserDefaults() = default;

QStringList QSettingsUserDefaults::keys() const { return impl_->settings.allKeys(); }

// Writes pending changes out and takes in those other processes made to the file. Keys altered
// that way emit no changed signal.
void QSettingsUserDefaults::sync() { impl_->settings.sync(); }

std::optional<QVariant> QSettingsUserDefaults::raw(const QString& key) const {
    // value() returns an invalid QVariant for a missing key, so absence is tested first and
    // reported as none.
    if (!impl_->settings.contains(key)) return std::nullopt;
    return impl_->settings.value(key);
}

void QSettingsUserDefaults::writeRaw(const QString& key, const QVariant& value) {
    impl_->settings.setValue(key, value);
}

// QSettings drops the keys below this one too: when "a" and "a/b" both hold values, removing "a"
// takes "a/b" with it, and changed names only "a". The in-memory store removes just the one key.
void QSettingsUserDefaults::removeRaw(const QString& key) { impl_->settings.remove(key); }

}  // namespace orvelle
