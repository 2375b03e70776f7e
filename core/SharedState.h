#pragma once

#include "core/AsyncStream.h"
#include "core/DictationCapabilities.h"
#include "core/TranscriptionTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace orvelle {

// The result handed from one process to another: only the text and the language code travel.
struct DictationHandoff {
    QString text;
    QString language;

    DictationHandoff() = default;
    DictationHandoff(QString text, QString language) : text(std::move(text)), language(std::move(language)) {}
    explicit DictationHandoff(const FinalTranscript& final) : text(final.text), language(final.language.rawValue) {}

    FinalTranscript finalTranscript() const { return FinalTranscript(text, LanguageTag(language)); }
    InsertableResult insertableResult(SourceFlow sourceFlow) const {
        return InsertableResult(text, LanguageTag(language), sourceFlow);
    }
    friend bool operator==(const DictationHandoff& a, const DictationHandoff& b);
};

// Why versioned shared data could not be read.
struct SnapshotDecodeError {
    enum class Kind { unsupportedVersion, malformed };
    Kind kind = Kind::malformed;
    std::int64_t found = 0;      // unsupportedVersion: the version the data declares
    std::int64_t supported = 0;  // unsupportedVersion: the version this program reads

    static SnapshotDecodeError unsupportedVersion(std::int64_t found, std::int64_t supported) {
        return {Kind::unsupportedVersion, found, supported};
    }
    static SnapshotDecodeError malformed() { return {}; }
    friend bool operator==(const SnapshotDecodeError&, const SnapshotDecodeError&) = default;
};

// Reads the "version" envelope of versioned JSON and checks it against `supported`; on success the
// whole document's object.
std::expected<QJsonObject, SnapshotDecodeError> decodeVersionedObject(const QByteArray& data, std::int64_t supported);

// Versioned JSON of a type with T::currentVersion and T::fromJson: the envelope first, then the whole value.
template <typename T>
std::expected<T, SnapshotDecodeError> decodeVersioned(const QByteArray& data) {
    const auto object = decodeVersionedObject(data, T::currentVersion);
    if (!object) return std::unexpected(object.error());
    auto value = T::fromJson(*object);
    if (!value) return std::unexpected(SnapshotDecodeError::malformed());
    return std::move(*value);
}
// Compact JSON of an object, or none when the value cannot be written (an invalid date).
std::optional<QByteArray> encodeCompact(const QJsonObject& object, bool writable);

// One published state of a dictation.
struct StateSnapshot {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    QString sessionID;
    std::int64_t sequence = 0;
    QDateTime publishedAt;  // seconds since 1970 in JSON
    std::optional<DictationHandoff> handoff;

    StateSnapshot() = default;
    StateSnapshot(QString sessionID, std::int64_t sequence, QDateTime publishedAt,
                  std::optional<DictationHandoff> handoff = std::nullopt)
        : sessionID(std::move(sessionID)), sequence(sequence), publishedAt(std::move(publishedAt)), handoff(std::move(handoff)) {}

    // Whether this candidate supersedes the current snapshot.
    bool isNewer(const std::optional<StateSnapshot>& current) const;
    std::optional<QByteArray> encoded() const;
    static std::expected<StateSnapshot, SnapshotDecodeError> decode(const QByteArray& data);

    QJsonObject toJson() const;
    static std::optional<StateSnapshot> fromJson(const QJsonObject& o);

    friend bool operator==(const StateSnapshot& a, const StateSnapshot& b);
};

// Maximum ages in seconds for published snapshots and commands.
namespace SharedStateTTL {
inline constexpr double snapshot = 120;
inline constexpr double command = 120;
}  // namespace SharedStateTTL

enum class SharedStateUnavailableReason { fullAccessNotGranted, sharedKeychainUnreachable };
enum class SharedStateChannel { appGroup, sharedKeychain };
inline constexpr std::array<SharedStateUnavailableReason, 2> allSharedStateUnavailableReasons{
    SharedStateUnavailableReason::fullAccessNotGranted, SharedStateUnavailableReason::sharedKeychainUnreachable};
inline constexpr std::array<SharedStateChannel, 2> allSharedStateChannels{SharedStateChannel::appGroup,
                                                                        SharedStateChannel::sharedKeychain};
QString toString(SharedStateUnavailableReason reason);
QString toString(SharedStateChannel channel);

// Granted, or denied with a reason.
class ChannelAccess {
public:
    static ChannelAccess granted() { return ChannelAccess(std::nullopt); }
    static ChannelAccess denied(SharedStateUnavailableReason reason) { return ChannelAccess(reason); }
    bool isGranted() const { return !reason_; }
    std::optional<SharedStateUnavailableReason> deniedReason() const { return reason_; }
    friend bool operator==(const ChannelAccess&, const ChannelAccess&) = default;

private:
    explicit ChannelAccess(std::optional<SharedStateUnavailableReason> r) : reason_(r) {}
    std::optional<SharedStateUnavailableReason> reason_;
};

struct SharedStateCapability {
    ChannelAccess appGroup = ChannelAccess::granted();
    ChannelAccess sharedKeychain = ChannelAccess::granted();

    SharedStateCapability(ChannelAccess appGroup, ChannelAccess sharedKeychain)
        : appGroup(appGroup), sharedKeychain(sharedKeychain) {}
    SharedStateCapability(bool hasFullAccess, bool sharedKeychainReachable);
    SharedStateCapability(const CapabilityContext& context, bool sharedKeychainReachable)
        : SharedStateCapability(context.hasFullAccess, sharedKeychainReachable) {}

    ChannelAccess access(SharedStateChannel channel) const {
        return channel == SharedStateChannel::appGroup ? appGroup : sharedKeychain;
    }
    friend bool operator==(const SharedStateCapability&, const SharedStateCapability&) = default;
};

enum class SharedStateWriteFailure { permissionDenied, encodingFailed, storeUnavailable };

namespace SharedStateWrite {
struct Refused {
    SharedStateUnavailableReason reason;
    friend bool operator==(const Refused&, const Refused&) = default;
};
struct Failed {
    SharedStateWriteFailure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct AcceptedLocally {
    friend bool operator==(const AcceptedLocally&, const AcceptedLocally&) = default;
};
}  // namespace SharedStateWrite
using SharedStateWriteOutcome = std::variant<SharedStateWrite::Refused, SharedStateWrite::Failed, SharedStateWrite::AcceptedLocally>;

// Why no usable snapshot was read.
namespace SharedStateAbsence {
struct Stale {
    double age = 0;  // seconds
    friend bool operator==(const Stale&, const Stale&) = default;
};
struct Undecodable {
    SnapshotDecodeError error;
    friend bool operator==(const Undecodable&, const Undecodable&) = default;
};
struct NothingPublished {
    friend bool operator==(const NothingPublished&, const NothingPublished&) = default;
};
struct FutureTimestamp {
    friend bool operator==(const FutureTimestamp&, const FutureTimestamp&) = default;
};
using Value = std::variant<Stale, Undecodable, NothingPublished, FutureTimestamp>;
}  // namespace SharedStateAbsence

// The result of reading the shared state.
class SharedStateRead {
public:
    struct Unavailable {
        SharedStateUnavailableReason reason;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Absent {
        SharedStateAbsence::Value absence;
        friend bool operator==(const Absent&, const Absent&) = default;
    };
    struct Fresh {
        StateSnapshot snapshot;
        friend bool operator==(const Fresh&, const Fresh&) = default;
    };
    using Value = std::variant<Unavailable, Absent, Fresh>;

    SharedStateRead(Unavailable v) : value(std::move(v)) {}
    SharedStateRead(Absent v) : value(std::move(v)) {}
    SharedStateRead(Fresh v) : value(std::move(v)) {}
    Value value;

    // The snapshot of a fresh read.
    std::optional<StateSnapshot> snapshot() const;
    friend bool operator==(const SharedStateRead&, const SharedStateRead&) = default;
};

// A value that exists only where the capability grants its channel.
template <typename T>
struct SharedState {
    std::variant<SharedStateUnavailableReason, T> value;

    bool isAvailable() const { return value.index() == 1; }
    const T* available() const { return std::get_if<T>(&value); }
    std::optional<SharedStateUnavailableReason> unavailableReason() const {
        if (auto r = std::get_if<SharedStateUnavailableReason>(&value)) return *r;
        return std::nullopt;
    }

    // `make` runs only when the channel is granted.
    static SharedState resolve(const SharedStateCapability& capability, SharedStateChannel channel,
                               const std::function<T()>& make) {
        const ChannelAccess access = capability.access(channel);
        if (auto reason = access.deniedReason()) return SharedState{*reason};
        return SharedState{make()};
    }
};

// One notification that the shared state changed.
struct SharedStateChangeSignal {
    friend bool operator==(const SharedStateChangeSignal&, const SharedStateChangeSignal&) = default;
};

namespace SharedStateReader {
// Freshness rules for stored bytes: denied channel, nothing stored, undecodable, from the future, stale
// (older than ttl seconds; exactly ttl is still fresh), else fresh.
SharedStateRead read(const std::optional<QByteArray>& data, const ChannelAccess& access, const QDateTime& now, double ttl);
}  // namespace SharedStateReader

// A store of published snapshots (the shared stores implement it). Completions run on the context's thread.
class SharedStateStore {
public:
    virtual ~SharedStateStore() = default;
    virtual SharedStateCapability capability() const = 0;
    virtual void read(const QDateTime& now, QObject* context, std::function<void(SharedStateRead)> done) = 0;
    virtual void publish(const StateSnapshot& snapshot, QObject* context,
                         std::function<void(SharedStateWriteOutcome)> done) = 0;
    // One element per change the store notices, buffered without bound.
    virtual AsyncStream<SharedStateChangeSignal>::Ptr changes() = 0;
};

}  // namespace orvelle
