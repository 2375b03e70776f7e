/*
 * Lets the user's processes share one dictation command, one state snapshot and named JSON values
 * through a common backend, and tells listeners after a successful publish. The `...Now` methods
 * do the work on the caller's thread; their counterparts copy the store into a pool job and bring
 * the result back through `ContextHandoff`. Both stores publish through `publishBytes`, while
 * reads turn raw bytes into a result that names the reason when nothing usable is there. Age is
 * judged when reading, so an expired value stays in the backend until overwritten. The cache uses
 * the same backend but neither checks the capability nor signals.
 */
#include "storage/AppGroupStores.h"

#include "platform/CrashReporter.h"

#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>

#include <mutex>

namespace orvelle::storage {

namespace {

using platform::SnapshotBackendResult;

// The way back from a worker thread to a context object of another thread. The worker never looks at
// the context itself: the context's own destruction (on its thread) closes the way under the lock the
// worker posts under, and a result posted before that is dropped with the context's pending events.
class ContextHandoff {
public:
    // Must run on a thread where the context is still known to be alive. With a null context the
    // way stays closed, so the work still runs but its result is dropped.
    explicit ContextHandoff(QObject* context) : way_(std::make_shared<Way>()) {
        if (!context) return;
        way_->context = context;
        // The lambda holds its own share of the `Way`, so the mutex still exists if the context
        // dies after the worker has finished with its handoff.
        way_->closer = QObject::connect(context, &QObject::destroyed, [way = way_] {
            std::lock_guard lock(way->mutex);
            way->context = nullptr;
        });
    }

    // From any thread, once.
    void post(std::function<void()> fn) const {
        {
            // Held across `invokeMethod`: a context being destroyed on its own thread has to wait
            // here, so the pointer stays valid until the event is queued.
            std::lock_guard lock(way_->mutex);
            if (way_->context) QMetaObject::invokeMethod(way_->context, std::move(fn), Qt::QueuedConnection);
        }
        // Without this a long-lived context would gather one connection, and one retained `Way`,
        // per call. For a null context the connection is empty and this does nothing.
        QObject::disconnect(way_->closer);
    }

private:
    // `mutex` guards `context` only. `closer` is set in the constructor, before the handoff
    // reaches the worker, and is not written again.
    struct Way {
        std::mutex mutex;
        QObject* context = nullptr;
        QMetaObject::Connection closer;
    };
    std::shared_ptr<Way> way_;
};

// Runs `work` on the shared background pool and hands its result to `done` on the context's thread;
// nothing is handed back once the context is destroyed.
template <typename R>
void inBackground(QObject* context, std::function<R()> work, std::function<void(R)> done) {
    // The handoff is built here on the calling thread, before the job starts. Pool jobs may
    // overlap and finish in another order, so a caller that needs one step after another starts
    // the second from `done`.
    QThreadPool::globalInstance()->start([back = ContextHandoff(context), work = std::move(work), done = std::move(done)] {
        platform::CrashReporter::protectThisThread();
        R result = work();
        // Both are copied into the closure because it runs later on the context's thread, when
        // this job and its captures may be gone.
        back.post([done, result] { done(result); });
    });
}

// An empty result means the write succeeded, so callers can test for a failure with a plain `if`.
std::optional<SharedStateWriteFailure> failureOf(SnapshotBackendResult result) {
    switch (result) {
    case SnapshotBackendResult::written: return std::nullopt;
    case SnapshotBackendResult::permissionDenied: return SharedStateWriteFailure::permissionDenied;
    case SnapshotBackendResult::storeUnavailable: return SharedStateWriteFailure::storeUnavailable;
    }
    // Reached only by a value outside the named enumerators; it counts as a failure, not as a
    // successful write.
    return SharedStateWriteFailure::storeUnavailable;
}

// Encode, write, then tell the other processes: the shared publish of both stores.
SharedStateWriteOutcome publishBytes(const SharedStateCapability& capability, const std::optional<QByteArray>& bytes,
                                     SnapshotBackend& backend, const QString& key, SignalSource& signalSource) {
    // A denied channel is answered before the backend is touched, although the caller has already
    // encoded the value as an argument.
    if (auto reason = capability.appGroup.deniedReason()) return SharedStateWrite::Refused{*reason};
    if (!bytes) return SharedStateWrite::Failed{SharedStateWriteFailure::encodingFailed};
    if (auto failure = failureOf(backend.write(*bytes, key))) return SharedStateWrite::Failed{*failure};
    // Posted after the write, so a listener that reads on the signal finds the new bytes. The
    // earlier returns post nothing.
    signalSource.post();
    return SharedStateWrite::AcceptedLocally{};
}

// Negative when `to` is earlier. A gap of 120500 ms gives 120.5, so fractions of a second count in
// the age checks.
double secondsBetween(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }

}  // namespace

std::shared_ptr<SnapshotBackend> makeAppGroupBackend(const SharedIdentifiers& identifiers) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty base is passed on as an empty path, for which writes report `storeUnavailable`.
    // `QDir` would take it as the current directory and place the files there.
    return std::make_shared<platform::FileSnapshotBackend>(base.isEmpty() ? QString() : QDir(base).filePath(identifiers.appGroupID));
}

std::optional<DictationCommand> CommandRead::command() const {
    if (auto* fresh = std::get_if<Fresh>(&value)) return fresh->command;
    return std::nullopt;
}

// Neither pointer may be null: publishing and reading dereference them unchecked.
AppGroupCommandStore::AppGroupCommandStore(SharedStateCapability capability, SharedIdentifiers identifiers,
                                           std::shared_ptr<SnapshotBackend> backend,
                                           std::shared_ptr<SignalSource> signalSource)
    : capability_(capability), identifiers_(std::move(identifiers)), backend_(std::move(backend)),
      signals_(std::move(signalSource)) {}

AppGroupCommandStore::AppGroupCommandStore(SharedStateCapability capability, SharedIdentifiers identifiers,
                                           std::shared_ptr<SnapshotBackend> backend)
    : AppGroupCommandStore(capability, identifiers, std::move(backend),
                           platform::makeSessionBusSignalSource(identifiers.commandNotificationName())) {}

SharedStateWriteOutcome AppGroupCommandStore::publishNow(const DictationCommand& command) const {
    return publishBytes(capability_, command.encoded(), *backend_, identifiers_.commandKey(), *signals_);
}

CommandRead AppGroupCommandStore::readNow(const QDateTime& now) const {
    if (auto reason = capability_.appGroup.deniedReason()) return {CommandRead::Unavailable{*reason}};
    auto bytes = backend_->read(identifiers_.commandKey());
    // A backend without a usable folder also ends here, since its read yields no bytes just as an
    // empty store does.
    if (!bytes) return {CommandRead::Absent{SharedStateAbsence::NothingPublished{}}};
    auto command = DictationCommand::decode(*bytes);
    if (!command) return {CommandRead::Absent{SharedStateAbsence::Undecodable{command.error()}}};
    const double age = secondsBetween(command->issuedAt, now);
    // An issue time even slightly after `now` is rejected. The upper limit is inclusive: with a
    // limit of 120 s, an age of 120 is fresh and 120.5 is stale.
    if (age < 0) return {CommandRead::Absent{SharedStateAbsence::FutureTimestamp{}}};
    if (age > SharedStateTTL::command) return {CommandRead::Absent{SharedStateAbsence::Stale{age}}};
    return {CommandRead::Fresh{*command}};
}

void AppGroupCommandStore::publish(const DictationCommand& command, QObject* context,
                                   std::function<void(SharedStateWriteOutcome)> done) const {
    // The job owns copies of the store and the command, so the caller may drop both at once; the
    // shared pointers keep backend and signal source alive.
    inBackground<SharedStateWriteOutcome>(context, [self = *this, command] { return self.publishNow(command); },
                                          std::move(done));
}

void AppGroupCommandStore::read(const QDateTime& now, QObject* context, std::function<void(CommandRead)> done) const {
    // `now` is fixed by the caller, so time spent waiting in the pool does not add to the
    // command's age.
    inBackground<CommandRead>(context, [self = *this, now] { return self.readNow(now); }, std::move(done));
}

AppGroupSnapshotStore::AppGroupSnapshotStore(SharedStateCapability capability, SharedIdentifiers identifiers,
                                             std::shared_ptr<SnapshotBackend> backend,
                                             std::shared_ptr<SignalSource> signalSource)
    : capability_(capability), identifiers_(std::move(identifiers)), backend_(std::move(backend)),
      signals_(std::move(signalSource)) {}

SharedStateRead AppGroupSnapshotStore::readNow(const QDateTime& now) const {
    // Denial and an empty store both arrive as no bytes, so the reader also gets the channel
    // access to tell them apart.
    const auto bytes = capability_.appGroup.isGranted() ? backend_->read(identifiers_.snapshotKey()) : std::nullopt;
    return SharedStateReader::read(bytes, capability_.appGroup, now, SharedStateTTL::snapshot);
}

SharedStateWriteOutcome AppGroupSnapshotStore::publishNow(const StateSnapshot& snapshot) const {
    return publishBytes(capability_, snapshot.encoded(), *backend_, identifiers_.snapshotKey(), *signals_);
}

SharedStateWriteOutcome AppGroupSnapshotStore::publishIfNewerNow(const StateSnapshot& snapshot, const QDateTime& now) const {
    if (auto reason = capability_.appGroup.deniedReason()) return SharedStateWrite::Refused{*reason};
    // Access was checked above, hence the plain `granted()`. An expired snapshot counts as none:
    // sequence 5 from 121 s ago does not block sequence 1 issued now.
    const SharedStateRead current = SharedStateReader::read(backend_->read(identifiers_.snapshotKey()),
                                                            ChannelAccess::granted(), now, SharedStateTTL::snapshot);
    if (snapshot.isNewer(current.snapshot())) return publishNow(snapshot);
    // A snapshot that is not newer is also reported as accepted, though nothing is written or
    // posted. The outcome therefore does not tell whether the store changed.
    return SharedStateWrite::AcceptedLocally{};
}

void AppGroupSnapshotStore::read(const QDateTime& now, QObject* context, std::function<void(SharedStateRead)> done) {
    AppGroupSnapshotStore self = *this;
    inBackground<SharedStateRead>(context, [self, now] { return self.readNow(now); }, std::move(done));
}

void AppGroupSnapshotStore::publish(const StateSnapshot& snapshot, QObject* context,
                                    std::function<void(SharedStateWriteOutcome)> done) {
    AppGroupSnapshotStore self = *this;
    inBackground<SharedStateWriteOutcome>(context, [self, snapshot] { return self.publishNow(snapshot); }, std::move(done));
}

void AppGroupSnapshotStore::publishIfNewer(const StateSnapshot& snapshot, const QDateTime& now, QObject* context,
                                           std::function<void(SharedStateWriteOutcome)> done) {
    AppGroupSnapshotStore self = *this;
    // Comparison and write run in one job, against the `now` of the call.
    inBackground<SharedStateWriteOutcome>(context, [self, snapshot, now] { return self.publishIfNewerNow(snapshot, now); },
                                          std::move(done));
}

AsyncStream<SharedStateChangeSignal>::Ptr AppGroupSnapshotStore::changes() { return signals_->subscribe(); }

CodableCacheResult CodableCache::store(const QJsonDocument& value, const QString& name) const {
    // Only a null document is refused here, before the backend is asked; an empty object or array
    // is a valid value.
    if (value.isNull()) return {SharedStateWriteFailure::encodingFailed};
    return {failureOf(backend_->write(value.toJson(QJsonDocument::Compact), identifiers_.cacheKey(name)))};
}

std::optional<QJsonDocument> CodableCache::load(const QString& name) const {
    auto bytes = backend_->read(identifiers_.cacheKey(name));
    if (!bytes) return std::nullopt;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    // Damaged bytes look the same to the caller as a missing entry, and they are left in the
    // store.
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return doc;
}

void CodableCache::remove(const QString& name) const { backend_->remove(identifiers_.cacheKey(name)); }

}  // namespace orvelle::storage
