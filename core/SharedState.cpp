/*
 * Turns state snapshots into versioned JSON and back, and decides whether a published one may
 * still be used. A read passes through channel access, presence of data, decoding and age in that
 * order, and the first check that fails decides the result. Decoding refuses a snapshot with any
 * broken part, so callers get a complete one or a reason.
 */
#include "core/SharedState.h"

#include "core/Json.h"
#include "core/Text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle {

// Uses text::equal, as the snapshot comparison does for session IDs, so both operators agree on
// which texts are equal.
bool operator==(const DictationHandoff& a, const DictationHandoff& b) {
    return text::equal(a.text, b.text) && text::equal(a.language, b.language);
}

// The version is judged before any other field is looked at, so data in another format is reported
// as unsupported and not as malformed. With 1 supported, {"version":2} gives unsupportedVersion(2,
// 1), while {"version":"1"} is malformed because the string is not converted.
std::expected<QJsonObject, SnapshotDecodeError> decodeVersionedObject(const QByteArray& data, std::int64_t supported) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::unexpected(SnapshotDecodeError::malformed());
    const QJsonObject o = doc.object();
    const auto version = json::integer(o.value(QStringLiteral("version")));
    if (!version) return std::unexpected(SnapshotDecodeError::malformed());
    if (*version != supported) return std::unexpected(SnapshotDecodeError::unsupportedVersion(*version, supported));
    return o;
}

// Sequence numbers are compared only within one session; across sessions the publishing time
// decides. In the same session 5 replaces 4 even if its time is earlier. A tie is not newer, so
// publishing the same snapshot twice does not replace the current one.
bool StateSnapshot::isNewer(const std::optional<StateSnapshot>& current) const {
    if (!current) return true;
    if (current->sessionID == sessionID) return current->sequence < sequence;
    return publishedAt > current->publishedAt;
}

QJsonObject StateSnapshot::toJson() const {
    QJsonObject o{
        {QStringLiteral("version"), QJsonValue(qint64(version))},
        {QStringLiteral("sessionID"), sessionID},
        {QStringLiteral("sequence"), QJsonValue(qint64(sequence))},
        {QStringLiteral("publishedAt"), json::fromSecondsSince1970(publishedAt)},
    };
    // The key is left out when there is no handoff, which fromJson reads back as none.
    if (handoff)
        o.insert(QStringLiteral("handoff"),
                 QJsonObject{{QStringLiteral("text"), handoff->text}, {QStringLiteral("language"), handoff->language}});
    return o;
}

// Keeps the version it finds without judging it; decodeVersionedObject is the place that compares
// it with the supported one.
std::optional<StateSnapshot> StateSnapshot::fromJson(const QJsonObject& o) {
    const auto version = json::integer(o.value(QStringLiteral("version")));
    const auto session = json::string(o.value(QStringLiteral("sessionID")));
    const auto sequence = json::integer(o.value(QStringLiteral("sequence")));
    const auto published = json::secondsSince1970(o.value(QStringLiteral("publishedAt")));
    if (!version || !session || !sequence || !published) return std::nullopt;
    StateSnapshot s(*session, *sequence, *published);
    s.version = *version;
    const QJsonValue h = o.value(QStringLiteral("handoff"));
    if (!h.isUndefined() && !h.isNull()) {
        if (!h.isObject()) return std::nullopt;
        const auto text = json::string(h.toObject().value(QStringLiteral("text")));
        const auto language = json::string(h.toObject().value(QStringLiteral("language")));
        // A damaged handoff rejects the whole snapshot, so it cannot pass for one that never had a
        // handoff.
        if (!text || !language) return std::nullopt;
        s.handoff = DictationHandoff(*text, *language);
    }
    return s;
}

// The caller states through `writable` whether the object's values can be represented.
std::optional<QByteArray> encodeCompact(const QJsonObject& object, bool writable) {
    if (!writable) return std::nullopt;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An invalid date has no meaningful count of milliseconds, so such a snapshot is not encoded at
// all.
std::optional<QByteArray> StateSnapshot::encoded() const { return encodeCompact(toJson(), publishedAt.isValid()); }

std::expected<StateSnapshot, SnapshotDecodeError> StateSnapshot::decode(const QByteArray& data) {
    return decodeVersioned<StateSnapshot>(data);
}

bool operator==(const StateSnapshot& a, const StateSnapshot& b) {
    return a.version == b.version && text::equal(a.sessionID, b.sessionID) && a.sequence == b.sequence &&
           a.publishedAt == b.publishedAt && a.handoff == b.handoff;
}

// Every value but the first falls to the second name, so a reason added to the enumeration needs a
// branch of its own.
QString toString(SharedStateUnavailableReason reason) {
    return reason == SharedStateUnavailableReason::fullAccessNotGranted ? QStringLiteral("fullAccessNotGranted")
                                                                        : QStringLiteral("sharedKeychainUnreachable");
}

QString toString(SharedStateChannel channel) {
    return channel == SharedStateChannel::appGroup ? QStringLiteral("appGroup") : QStringLiteral("sharedKeychain");
}

// The two channels are judged independently: without full access the app group is denied while the
// keychain may still be granted.
SharedStateCapability::SharedStateCapability(bool hasFullAccess, bool sharedKeychainReachable)
    : appGroup(hasFullAccess ? ChannelAccess::granted()
                             : ChannelAccess::denied(SharedStateUnavailableReason::fullAccessNotGranted)),
      sharedKeychain(sharedKeychainReachable ? ChannelAccess::granted()
                                             : ChannelAccess::denied(SharedStateUnavailableReason::sharedKeychainUnreachable)) {}

// Gives a copy for a fresh read only; for the other outcomes the reason has to be taken from
// `value`.
std::optional<StateSnapshot> SharedStateRead::snapshot() const {
    if (auto fresh = std::get_if<Fresh>(&value)) return fresh->snapshot;
    return std::nullopt;
}

SharedStateRead SharedStateReader::read(const std::optional<QByteArray>& data, const ChannelAccess& access,
                                        const QDateTime& now, double ttl) {
    // Comes before the data check, so that a denied channel is not mistaken for one where nothing
    // was published.
    if (auto reason = access.deniedReason()) return SharedStateRead::Unavailable{*reason};
    if (!data) return SharedStateRead::Absent{SharedStateAbsence::NothingPublished{}};
    auto snapshot = StateSnapshot::decode(*data);
    if (!snapshot) return SharedStateRead::Absent{SharedStateAbsence::Undecodable{snapshot.error()}};
    // Positive when the snapshot was published before `now`; 1500 ms gives an age of 1.5 seconds,
    // the unit of `ttl`.
    const double age = double(snapshot->publishedAt.msecsTo(now)) / 1000.0;
    // Without this check a time ahead of the reader's clock would have a negative age and pass the
    // staleness test for any positive `ttl`.
    if (age < 0) return SharedStateRead::Absent{SharedStateAbsence::FutureTimestamp{}};
    // An age equal to the limit is still fresh: with a `ttl` of 60, 60.000 passes and 60.001 is
    // stale.
    if (age > ttl) return SharedStateRead::Absent{SharedStateAbsence::Stale{age}};
    return SharedStateRead::Fresh{std::move(*snapshot)};
}

}  // namespace orvelle
