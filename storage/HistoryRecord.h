#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include "core/TranscriptionTypes.h"

#include <QHash>
#include <QUuid>

#include <optional>
#include <vector>

namespace orvelle::storage {

// Seconds since 2001-01-01 00:00:00 UTC, the history file's own date coding. Kept as the double that
// was read, so that a record compares equal to itself after a round trip through the file.
using ReferenceDate = double;
constexpr double kReferenceDateOffset = 978307200.0;  // 2001-01-01 in seconds since 1970
inline double toUnixSeconds(ReferenceDate d) { return d + kReferenceDateOffset; }
inline ReferenceDate fromUnixSeconds(double s) { return s - kReferenceDateOffset; }

// One entry of a user's dictation history.
struct HistoryRecord {
    enum class Kind { dictation, optimised };

    QUuid id;
    QString userID;
    ReferenceDate timestamp = 0;
    std::optional<QString> application;
    QString response;
    Kind kind = Kind::dictation;
    std::optional<LanguageTag> translatedTo;
    std::optional<QString> original;
    std::optional<LanguageTag> language;

    HistoryRecord() = default;
    HistoryRecord(QUuid id, QString userID, ReferenceDate timestamp, std::optional<QString> application,
                  QString response, Kind kind, std::optional<LanguageTag> translatedTo, std::optional<QString> original,
                  std::optional<LanguageTag> language);

    bool operator==(const HistoryRecord&) const = default;

    QJsonObject toJson() const;
    static std::optional<HistoryRecord> fromJson(const QJsonValue& value);
};

QString toString(HistoryRecord::Kind kind);
std::optional<HistoryRecord::Kind> historyKindFromString(const QString& text);

struct QUuidHash {
    size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
};
struct QStringHash {
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// Upper-case 36-character text of a UUID.
QString uuidText(const QUuid& id);
// Parses the standard 36-character form in either letter case; nothing for anything else.
std::optional<QUuid> parseUuid(const QString& text);
// The same over ASCII bytes.
std::optional<QUuid> parseUuid(QByteArrayView text);

// A list of records as the compact JSON array of the history file, and back (nothing when any
// element fails to decode).
// Nothing when a record cannot be written (a timestamp that is not a finite number).
std::optional<QByteArray> encodeHistory(const std::vector<HistoryRecord>& records);
// The same into `out`, reusing its storage; false when a record cannot be written.
bool encodeHistoryInto(const std::vector<HistoryRecord>& records, QByteArray& out);
std::optional<std::vector<HistoryRecord>> decodeHistory(const QByteArray& json);

}  // namespace orvelle::storage
