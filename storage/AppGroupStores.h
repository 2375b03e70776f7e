#pragma once

#include "core/DictationCommand.h"
#include "core/SharedState.h"
#include "platform/SignalSource.h"
#include "platform/SnapshotBackend.h"
#include "storage/SharedIdentifiers.h"

#include <QJsonDocument>

#include <memory>

namespace orvelle::storage {

using platform::SignalSource;
using platform::SnapshotBackend;

// The application group's shared store: files of the user's own in "<user data>/<appGroupID>".
std::shared_ptr<SnapshotBackend> makeAppGroupBackend(const SharedIdentifiers& identifiers);

// The result of reading the shared command.
struct CommandRead {
    struct Unavailable {
        SharedStateUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Absent {
        SharedStateAbsence::Value absence;
        bool operator==(const Absent&) const = default;
    };
    struct Fresh {
        DictationCommand command;
        bool operator==(const Fresh&) const = default;
    };
    std::variant<Unavailable, Absent, Fresh> value;
    std::optional<DictationCommand> command() const;
    bool operator==(const CommandRead&) const = default;
};

// The latest dictation command, shared between the user's processes. The work runs on a background
// thread; completions come back on the context's thread.
class AppGroupCommandStore {
public:
    AppGroupCommandStore(SharedStateCapability capability, SharedIdentifiers identifiers,
                         std::shared_ptr<SnapshotBackend> backend, std::shared_ptr<SignalSource> signalSource);
    // Its signal is the command notification of the identifiers, on the session bus.
    AppGroupCommandStore(SharedStateCapability capability, SharedIdentifiers identifiers,
                         std::shared_ptr<SnapshotBackend> backend);

    void publish(const DictationCommand& command, QObject* context, std::function<void(SharedStateWriteOutcome)> done) const;
    void read(const QDateTime& now, QObject* context, std::function<void(CommandRead)> done) const;
    AsyncStream<SharedStateChangeSignal>::Ptr changes() const { return signals_->subscribe(); }

    // The same steps on the caller's thread.
    SharedStateWriteOutcome publishNow(const DictationCommand& command) const;
    CommandRead readNow(const QDateTime& now) const;

private:
    SharedStateCapability capability_;
    SharedIdentifiers identifiers_;
    std::shared_ptr<SnapshotBackend> backend_;
    std::shared_ptr<SignalSource> signals_;
};

// The latest published dictation state.
class AppGroupSnapshotStore final : public SharedStateStore {
public:
    AppGroupSnapshotStore(SharedStateCapability capability, SharedIdentifiers identifiers,
                          std::shared_ptr<SnapshotBackend> backend, std::shared_ptr<SignalSource> signalSource);

    SharedStateCapability capability() const override { return capability_; }
    void read(const QDateTime& now, QObject* context, std::function<void(SharedStateRead)> done) override;
    void publish(const StateSnapshot& snapshot, QObject* context, std::function<void(SharedStateWriteOutcome)> done) override;
    AsyncStream<SharedStateChangeSignal>::Ptr changes() override;
    void publishIfNewer(const StateSnapshot& snapshot, const QDateTime& now, QObject* context,
                        std::function<void(SharedStateWriteOutcome)> done);

    SharedStateRead readNow(const QDateTime& now) const;
    SharedStateWriteOutcome publishNow(const StateSnapshot& snapshot) const;
    SharedStateWriteOutcome publishIfNewerNow(const StateSnapshot& snapshot, const QDateTime& now) const;

private:
    SharedStateCapability capability_;
    SharedIdentifiers identifiers_;
    std::shared_ptr<SnapshotBackend> backend_;
    std::shared_ptr<SignalSource> signals_;
};

struct CodableCacheResult {
    std::optional<SharedStateWriteFailure> failure;  // none: stored
    bool isStored() const { return !failure; }
    bool operator==(const CodableCacheResult&) const = default;
};

// Named JSON values in the shared store (no capability check, no notification).
class CodableCache {
public:
    CodableCache(std::shared_ptr<SnapshotBackend> backend, SharedIdentifiers identifiers)
        : backend_(std::move(backend)), identifiers_(std::move(identifiers)) {}

    CodableCacheResult store(const QJsonDocument& value, const QString& name) const;
    std::optional<QJsonDocument> load(const QString& name) const;
    void remove(const QString& name) const;

    // Values with `QJsonObject toJson() const` and `static std::optional<T> fromJson(const QJsonObject&)`.
    template <typename T>
    CodableCacheResult store(const T& value, const QString& name) const {
        return store(QJsonDocument(value.toJson()), name);
    }
    template <typename T>
    std::optional<T> load(const QString& name) const {
        auto doc = load(name);
        if (!doc || !doc->isObject()) return std::nullopt;
        return T::fromJson(doc->object());
    }

private:
    std::shared_ptr<SnapshotBackend> backend_;
    SharedIdentifiers identifiers_;
};

}  // namespace orvelle::storage
