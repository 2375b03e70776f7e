#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvelle::services {

// The user's usage figures as the service counts them; every field may be absent.
struct UsageStats {
    std::optional<qint64> timeSavedMS;
    std::optional<qint64> words;
    std::optional<double> multiplier;
    std::optional<qint64> minutesThisWeek;
    std::optional<qint64> wordsThisWeek;
    std::optional<qint64> wordsThisMonth;
    std::optional<qint64> typingWPM;

    // Nothing worth a tile: the week's words and the typing speed do not count.
    bool isEmpty() const;

    std::optional<QString> timeSavedText() const;        // "1h 30m", "45m"
    std::optional<QString> spokenTimeSavedText() const;  // "1 hour 1 minute"
    std::optional<QString> wordsText() const;            // grouped in the current locale
    std::optional<QString> multiplierText() const;       // "3.2×" whatever the locale
    std::optional<QString> minutesThisWeekText() const;  // "12 min"
    std::optional<QString> wordsThisWeekText() const;
    std::optional<QString> wordsThisMonthText() const;

    static std::optional<UsageStats> fromJson(const QJsonValue& v);
    QJsonObject toJson() const;  // absent fields are left out

    friend bool operator==(const UsageStats&, const UsageStats&) = default;
};

// A count with the grouping of the user's current locale.
QString groupedNumber(qint64 n);
// One decimal with a point, then the multiplication sign.
QString multiplierFormat(double m);

}  // namespace orvelle::services
