/*
 * Carries usage figures between JSON and the texts shown or spoken for them. fromJson fills the
 * optional fields, the text methods format one field each, and toJson writes the fields back under
 * the same keys. Absence is kept apart from zero throughout: an unset field gives no text and no
 * key.
 */
#include "services/UsageStats.h"

#include "services/JsonReader.h"

#include <QLocale>

#include "core/WireFormat.h"

namespace orvelle::services {

namespace {
const QString kTimeSaved = QStringLiteral("time_saved_ms");
const QString kWords = QStringLiteral("words");
const QString kMultiplier = QStringLiteral("multiplier");
const QString kMinutesWeek = QStringLiteral("minutes_this_week");
const QString kWordsWeek = QStringLiteral("words_this_week");
const QString kWordsMonth = QStringLiteral("words_this_month");
const QString kTypingWPM = QStringLiteral("typing_wpm");

// Adds "s" for every count but 1, so 0 gives "0 minutes". The unit is passed in the singular.
QString plural(qint64 n, const char* unit) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
}
}  // namespace

QString groupedNumber(qint64 n) { return QLocale().toString(n); }

QString multiplierFormat(double m) { return wire::formatFixed(m, 1) + QChar(0x00D7); }

// Tests whether fields are set, not their values: a words count of 0 still makes the stats
// non-empty.
bool UsageStats::isEmpty() const {
    return !timeSavedMS && !words && !multiplier && !minutesThisWeek && !wordsThisMonth;
}

std::optional<QString> UsageStats::timeSavedText() const {
    // Zero or a negative saving gives no text at all, unlike the word counts below, which show 0.
    if (!timeSavedMS || *timeSavedMS <= 0) return std::nullopt;
    const qint64 ms = *timeSavedMS;
    const qint64 minutes = ms / 60000;
    // Division drops the part minute: 2700000 ms gives "45m" and 59999 ms gives "0m".
    if (ms < 3600000) return QStringLiteral("%1m").arg(minutes);
    // For 5400000 ms the whole hours are 1 and the minutes 90, of which 90 % 60 = 30 remain: "1h
    // 30m". A full hour keeps its zero, "1h 0m".
    return QStringLiteral("%1h %2m").arg(ms / 3600000).arg(minutes % 60);
}

std::optional<QString> UsageStats::spokenTimeSavedText() const {
    if (!timeSavedMS || *timeSavedMS <= 0) return std::nullopt;
    const qint64 ms = *timeSavedMS;
    const qint64 minutes = ms / 60000;
    if (ms < 3600000) return plural(minutes, "minute");
    QString text = plural(ms / 3600000, "hour");
    // The spoken form leaves out zero minutes: 3600000 ms gives "1 hour", 3660000 ms gives "1 hour
    // 1 minute".
    if (const qint64 rest = minutes % 60; rest != 0) text += u' ' + plural(rest, "minute");
    return text;
}

std::optional<QString> UsageStats::wordsText() const {
    if (!words) return std::nullopt;
    return groupedNumber(*words);
}

std::optional<QString> UsageStats::multiplierText() const {
    if (!multiplier) return std::nullopt;
    return multiplierFormat(*multiplier);
}

std::optional<QString> UsageStats::minutesThisWeekText() const {
    if (!minutesThisWeek) return std::nullopt;
    return QString::number(*minutesThisWeek) + QStringLiteral(" min");
}

std::optional<QString> UsageStats::wordsThisWeekText() const {
    if (!wordsThisWeek) return std::nullopt;
    return groupedNumber(*wordsThisWeek);
}

std::optional<QString> UsageStats::wordsThisMonthText() const {
    if (!wordsThisMonth) return std::nullopt;
    return groupedNumber(*wordsThisMonth);
}

std::optional<UsageStats> UsageStats::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    UsageStats s;
    s.timeSavedMS = r.optInteger(kTimeSaved);
    s.words = r.optInteger(kWords);
    s.multiplier = r.optNumber(kMultiplier);
    s.minutesThisWeek = r.optInteger(kMinutesWeek);
    s.wordsThisWeek = r.optInteger(kWordsWeek);
    s.wordsThisMonth = r.optInteger(kWordsMonth);
    s.typingWPM = r.optInteger(kTypingWPM);
    // Asked once after all the reads, so one failure rejects the whole object instead of giving
    // partly filled stats.
    if (!r.ok()) return std::nullopt;
    return s;
}

QJsonObject UsageStats::toJson() const {
    QJsonObject o;
    // A generic lambda, because the fields hold both qint64 and double. It tests presence only, so
    // a stored 0 is written.
    auto put = [&o](const QString& key, const auto& value) {
        if (value) o.insert(key, *value);
    };
    put(kTimeSaved, timeSavedMS);
    put(kWords, words);
    put(kMultiplier, multiplier);
    put(kMinutesWeek, minutesThisWeek);
    put(kWordsWeek, wordsThisWeek);
    put(kWordsMonth, wordsThisMonth);
    put(kTypingWPM, typingWPM);
    return o;
}

}  // namespace orvelle::services
