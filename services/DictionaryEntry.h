#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvelle::services {

// One word of the user's custom dictionary as the service lists it.
struct DictionaryEntry {
    QString id;
    QString word;
    std::optional<QString> replacement;
    QString kind;
    std::optional<QString> heardAs;
    QString source;
    qint64 timesUsed = 0;
    std::optional<QString> lastUsedAt;
    bool sentToSpeechModel = false;

    // lastUsedAt as an internet date-time (with or without fractional seconds); absent otherwise.
    std::optional<QDateTime> lastUsedDate() const;

    static std::optional<DictionaryEntry> fromJson(const QJsonValue& v);
    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

struct DictionaryPage {
    QList<DictionaryEntry> words;
    qint64 total = 0;
    std::optional<QString> nextCursor;

    static std::optional<DictionaryPage> fromJson(const QJsonValue& v);
    friend bool operator==(const DictionaryPage&, const DictionaryPage&) = default;
};

struct DictionaryProfile {
    QString persona;

    static std::optional<DictionaryProfile> fromJson(const QJsonValue& v);
    friend bool operator==(const DictionaryProfile&, const DictionaryProfile&) = default;
};

}  // namespace orvelle::services
