/*
 * Reads facts about the machine and the build, then turns them into the base properties sent with
 * telemetry. current gathers raw values and leaves a fact unset when its source gives nothing;
 * base does the lowercasing, number parsing and "unknown" fallbacks, so tests can feed it made-up
 * facts.
 */
#include "telemetry/DeviceFacts.h"

#include "core/Text.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace orvelle::telemetry {

namespace {
std::optional<QString> readText(const QString& path) {
    auto bytes = platform::readWholeFile(path);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}
}  // namespace

// Takes the first VERSION_ID line; mid(11) skips the 11 characters of the key and its equals sign.
// Quotes go only as a matching pair, so "12" in quotes gives 12. Without such a line the result is
// empty.
QString DeviceFacts::osReleaseVersionID(const QString& osRelease) {
    for (const QString& line : osRelease.split(u'\n')) {
        if (!line.startsWith(u"VERSION_ID=")) continue;
        QString value = line.mid(11).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// A part that is missing or not a number counts as 0, so the result has at least major and minor:
// "12" gives "12.0".
QString DeviceFacts::osVersion(const QString& versionID) {
    const QStringList parts = versionID.split(u'.');
    auto number = [&](int i) {
        if (i >= parts.size()) return qint64(0);
        return parseBuildNumber(parts[i]).value_or(0);
    };
    QString out = QString::number(number(0)) + u'.' + QString::number(number(1));
    if (number(2) != 0) out += u'.' + QString::number(number(2));
    return out;
}

DeviceFacts DeviceFacts::current() {
    DeviceFacts f;
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) f.appVersion = version;
    if (const QString build = QStringLiteral(ORVELLE_BUILD_NUMBER); !build.isEmpty()) f.appBuild = build;
    // The second path is tried only when the first cannot be read, not when it lacks a VERSION_ID.
    f.osVersionID = osReleaseVersionID(readText(QStringLiteral("/etc/os-release"))
                                           .value_or(readText(QStringLiteral("/usr/lib/os-release")).value_or(QString())));
    if (auto name = readText(QStringLiteral("/sys/class/dmi/id/product_name"))) {
        const QString trimmed = text::trimmed(*name);
        if (!trimmed.isEmpty()) f.model = trimmed;
    }
    const QLocale locale = QLocale::system();
    if (locale.territory() != QLocale::AnyTerritory) f.region = QLocale::territoryToCode(locale.territory());
    f.timezoneID = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    f.preferredLanguages = locale.uiLanguages();
    return f;
}

TelemetryBase DeviceFacts::base(bool isLoggedIn) const {
    const QString unknown = QStringLiteral("unknown");
    TelemetryBase b;
    b.appVersion = appVersion.value_or(unknown);
    // Text that does not parse leaves the build unset, since the property is a number and cannot
    // say "unknown".
    b.appBuild = appBuild ? parseBuildNumber(*appBuild) : std::nullopt;
    b.osVersion = osVersion(osVersionID);
    b.country = region && !region->isEmpty() ? text::lowercased(*region) : unknown;
    b.deviceModel = model && !model->isEmpty() ? text::lowercased(*model) : unknown;
    b.timezone = text::lowercased(timezoneID);
    if (preferredLanguages.isEmpty()) {
        b.deviceLanguage = unknown;
    } else {
        QString first = preferredLanguages.first();
        // Both separators occur in language names: "de_DE" and "de-DE" are each cut to "de".
        const qsizetype cut = first.indexOf(QRegularExpression(QStringLiteral("[-_]")));
        if (cut >= 0) first.truncate(cut);
        b.deviceLanguage = text::lowercased(first);
    }
    b.isLoggedIn = isLoggedIn;
    b.platform = TelemetryPlatform::desktop;
    return b;
}

}  // namespace orvelle::telemetry
