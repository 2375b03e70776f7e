/*
 * Checks the stores and the cache against an in-memory backend, a signal source that counts posts,
 * and a fixed time. Most cases call the `...Now` methods directly, so results and post counts can
 * be compared at once. The two asynchronous cases run the pool and the event loop, and one holds a
 * worker inside the backend while its context is destroyed.
 */
#include "storage/AppGroupStores.h"

#include "testing/EventLoop.h"

#include <QJsonObject>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace orvelle;
using namespace orvelle::storage;
using platform::InMemorySnapshotBackend;
using platform::SnapshotBackendResult;

namespace {

// Counts posts; subscriptions are not needed by these tests.
struct CountingSignals final : platform::SignalSource {
    QString n = "test.signal";
    // Not guarded: the tests that read it publish on their own thread.
    int posts = 0;
    const QString& name() const override { return n; }
    void post() override { ++posts; }
    AsyncStream<SharedStateChangeSignal>::Ptr subscribe() override { return AsyncStream<SharedStateChangeSignal>::create(); }
};

// A fixed time in place of the clock makes ages exact, so both sides of a limit can be tested.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
const SharedStateCapability kGranted(ChannelAccess::granted(), ChannelAccess::granted());
// Only the first channel is denied; the granted second one does not help, since the stores ask for
// the app group alone.
const SharedStateCapability kDenied(ChannelAccess::denied(SharedStateUnavailableReason::fullAccessNotGranted),
                                    ChannelAccess::granted());

// Stores made from one `Stores` share its backend and counter, so a denied store can be tried
// against data that a granted one has written.
struct Stores {
    std::shared_ptr<InMemorySnapshotBackend> backend = std::make_shared<InMemorySnapshotBackend>();
    std::shared_ptr<CountingSignals> signals_ = std::make_shared<CountingSignals>();
    AppGroupCommandStore commands(const SharedStateCapability& c = kGranted) {
        return AppGroupCommandStore(c, SharedIdentifiers::application(), backend, signals_);
    }
    AppGroupSnapshotStore snapshots(const SharedStateCapability& c = kGranted) {
        return AppGroupSnapshotStore(c, SharedIdentifiers::application(), backend, signals_);
    }
};

DictationCommand commandAt(double secondsBeforeNow) {
    // The sign is turned round: 120.5 becomes -120500 ms, before `kNow`, while -1 becomes +1000
    // ms, a command from the future.
    return DictationCommand("req-1", kNow.addMSecs(qint64(-secondsBeforeNow * 1000)), DictationCommand::Start{QString("Formal")});
}

}  // namespace

TEST(AppGroupCommandStore, PublishAndFreshness) {
    Stores s;
    auto store = s.commands();
    EXPECT_EQ(store.readNow(kNow), CommandRead{CommandRead::Absent{SharedStateAbsence::NothingPublished{}}});
    struct Case {
        double before;
        CommandRead expected;
    };
    // The cases sit on both sides of each limit: ages 0 and 120 are fresh, 120.5 is stale, and one
    // second ahead is refused.
    const Case cases[] = {
        {0, {CommandRead::Fresh{commandAt(0)}}},
        {120, {CommandRead::Fresh{commandAt(120)}}},
        {120.5, {CommandRead::Absent{SharedStateAbsence::Stale{120.5}}}},
        {-1, {CommandRead::Absent{SharedStateAbsence::FutureTimestamp{}}}},
    };
    for (const Case& c : cases) {
        // Publishing does not look at the age, so the stale and the future command are accepted
        // too. That is why four posts are expected below.
        EXPECT_EQ(store.publishNow(commandAt(c.before)), SharedStateWriteOutcome(SharedStateWrite::AcceptedLocally{}));
        EXPECT_EQ(store.readNow(kNow), c.expected) << c.before;
    }
    EXPECT_EQ(s.signals_->posts, 4);
    EXPECT_TRUE(s.backend->read("orvelle.state.command.v1"));
    // The last case left a command one second in the future, so there are bytes in the store but
    // no fresh command.
    EXPECT_EQ(store.readNow(kNow).command(), std::nullopt);

    // Written straight to the backend, because `publishNow` would encode the command itself. The
    // expected error carries 2, the version in these bytes.
    s.backend->write(R"({"version":2,"requestID":"r","issuedAt":0,"intent":{"stop":{}}})", "orvelle.state.command.v1");
    EXPECT_EQ(store.readNow(kNow),
              CommandRead{CommandRead::Absent{SharedStateAbsence::Undecodable{SnapshotDecodeError::unsupportedVersion(2, 1)}}});
}

TEST(AppGroupCommandStore, DeniedAndUnavailableStores) {
    Stores s;
    // Puts a fresh command in the shared backend, so the denied read below cannot pass merely
    // because the store is empty. It also accounts for the single expected post.
    s.commands().publishNow(commandAt(0));
    auto denied = s.commands(kDenied);
    EXPECT_EQ(denied.publishNow(commandAt(0)),
              SharedStateWriteOutcome(SharedStateWrite::Refused{SharedStateUnavailableReason::fullAccessNotGranted}));
    EXPECT_EQ(denied.readNow(kNow), CommandRead{CommandRead::Unavailable{SharedStateUnavailableReason::fullAccessNotGranted}});
    EXPECT_EQ(s.signals_->posts, 1);

    // An empty folder path gives a backend that cannot write. Its read has no failure to report
    // and so ends as `NothingPublished`.
    auto closed = std::make_shared<platform::FileSnapshotBackend>(QString());
    AppGroupCommandStore store(kGranted, SharedIdentifiers::application(), closed, s.signals_);
    EXPECT_EQ(store.publishNow(commandAt(0)), SharedStateWriteOutcome(SharedStateWrite::Failed{SharedStateWriteFailure::storeUnavailable}));
    EXPECT_EQ(store.readNow(kNow), CommandRead{CommandRead::Absent{SharedStateAbsence::NothingPublished{}}});
    // The in-memory backend now answers writes with this result, which has to come through as the
    // matching failure.
    s.backend->forcedWrite = SnapshotBackendResult::permissionDenied;
    EXPECT_EQ(s.commands().publishNow(commandAt(0)),
              SharedStateWriteOutcome(SharedStateWrite::Failed{SharedStateWriteFailure::permissionDenied}));
}

TEST(AppGroupSnapshotStore, PublishIfNewer) {
    Stores s;
    auto store = s.snapshots();
    // Just past the snapshot's time limit at 121 s, so its higher sequence 5 must not block
    // sequence 1 of the same session.
    const StateSnapshot old("session-a", 5, kNow.addSecs(-121));
    ASSERT_EQ(store.publishNow(old), SharedStateWriteOutcome(SharedStateWrite::AcceptedLocally{}));
    const StateSnapshot lower("session-a", 1, kNow);
    EXPECT_EQ(store.publishIfNewerNow(lower, kNow), SharedStateWriteOutcome(SharedStateWrite::AcceptedLocally{}));
    EXPECT_EQ(store.readNow(kNow).snapshot(), lower) << "a stale snapshot counts as none";
    // Taken after two successful publishes. The next call offers the same session and sequence
    // again, so the count has to stay where it is.
    const int posts = s.signals_->posts;
    EXPECT_EQ(store.publishIfNewerNow(StateSnapshot("session-a", 1, kNow), kNow),
              SharedStateWriteOutcome(SharedStateWrite::AcceptedLocally{}));
    EXPECT_EQ(s.signals_->posts, posts) << "not newer: nothing written or posted";
    EXPECT_EQ(store.publishIfNewerNow(StateSnapshot("session-a", 2, kNow), kNow),
              SharedStateWriteOutcome(SharedStateWrite::AcceptedLocally{}));
    EXPECT_EQ(store.readNow(kNow).snapshot()->sequence, 2);
    // Another session with a high sequence, so the refusal can only come from the denied channel
    // and not from the comparison.
    EXPECT_EQ(s.snapshots(kDenied).publishIfNewerNow(StateSnapshot("b", 9, kNow), kNow),
              SharedStateWriteOutcome(SharedStateWrite::Refused{SharedStateUnavailableReason::fullAccessNotGranted}));
}

TEST(AppGroupSnapshotStore, AsynchronousCallsAnswerOnTheContextThread) {
    Stores s;
    auto store = s.snapshots();
    QObject context;
    std::optional<SharedStateWriteOutcome> published;
    std::optional<SharedStateRead> read;
    store.publish(StateSnapshot("s", 1, kNow), &context, [&](SharedStateWriteOutcome o) {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        published = o;
        // Started from the publish's own callback, so the snapshot is already written when this
        // read runs. Two calls made side by side on the pool would have no such order.
        store.read(kNow, &context, [&](SharedStateRead r) { read = r; });
    });
    // The answers are queued to this thread and need its event loop to run. The assertion also
    // protects the dereferences below, as `read` is set only after `published`.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return read.has_value(); }));
    EXPECT_EQ(*published, SharedStateWriteOutcome(SharedStateWrite::AcceptedLocally{}));
    EXPECT_EQ(read->snapshot()->sessionID, "s");
}

// A context destroyed while the work runs gets no answer, and the worker never touches it (the way
// back closes when the context goes, on the context's own thread).
TEST(AppGroupSnapshotStore, NoAnswerOnceTheContextIsGone) {
    // Holds a read inside the backend until the test lets it go: `entered` reports that the worker
    // has arrived, `released` opens the gate. Both are guarded by `mutex`.
    struct GatedBackend final : platform::SnapshotBackend {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false;
        platform::SnapshotBackendResult write(const QByteArray&, const QString&) override { return SnapshotBackendResult::written; }
        std::optional<QByteArray> read(const QString&) override {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            // The predicate covers spurious wakeups, and it lets a later read straight through
            // once `released` is set.
            changed.wait(lock, [&] { return released; });
            return std::nullopt;
        }
        void remove(const QString&) override {}
    };
    auto backend = std::make_shared<GatedBackend>();
    AppGroupSnapshotStore store(kGranted, SharedIdentifiers::application(), backend, std::make_shared<CountingSignals>());
    auto context = std::make_unique<QObject>();
    int answers = 0;
    store.read(kNow, context.get(), [&](SharedStateRead) { ++answers; });
    {
        std::unique_lock lock(backend->mutex);
        // Makes sure the worker is inside the read before the context goes. Otherwise the context
        // might be destroyed before the work had begun, which is a different case.
        ASSERT_TRUE(backend->changed.wait_for(lock, std::chrono::seconds(10), [&] { return backend->entered; }));
    }
    context.reset();
    {
        // Set under the lock, so the change cannot fall between the worker's check of the flag and
        // its going to sleep.
        std::lock_guard lock(backend->mutex);
        backend->released = true;
    }
    backend->changed.notify_all();
    // Once the pool is idle, the worker has tried to post its answer. The short spin after it
    // would deliver a wrongly queued one, so a count of 0 means something.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    orvelle::testing::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(answers, 0);

    // A live context still gets its answer.
    QObject live;
    // The gate is still open from before, so this read does not block, and the count goes from 0
    // to 1.
    store.read(kNow, &live, [&](SharedStateRead) { ++answers; });
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return answers == 1; }));
}

TEST(CodableCache, StoreLoadRemove) {
    Stores s;
    CodableCache cache(s.backend, SharedIdentifiers::application());
    EXPECT_EQ(cache.load("tones"), std::nullopt);
    const StateSnapshot value("s", 3, kNow);
    EXPECT_TRUE(cache.store(value, "tones").isStored());
    EXPECT_TRUE(s.backend->read("orvelle.state.cache.tones"));
    // Goes through the template overload, so it covers the way from `toJson` to stored bytes and
    // back through `fromJson`.
    EXPECT_EQ(cache.load<StateSnapshot>("tones"), value);
    cache.store(QJsonDocument(QJsonObject{{"other", 1}}), "tones");
    EXPECT_EQ(cache.load<StateSnapshot>("tones"), std::nullopt) << "another shape reads as none";
    cache.remove("tones");
    EXPECT_EQ(cache.load("tones"), std::nullopt);
    s.backend->forcedWrite = SnapshotBackendResult::storeUnavailable;
    EXPECT_EQ(cache.store(value, "x"), CodableCacheResult{SharedStateWriteFailure::storeUnavailable});
    // Backend writes are still forced to fail with `storeUnavailable`; getting `encodingFailed`
    // shows that the null document is turned away before the backend is reached.
    EXPECT_EQ(cache.store(QJsonDocument(), "x"), CodableCacheResult{SharedStateWriteFailure::encodingFailed});
    EXPECT_EQ(s.signals_->posts, 0) << "the cache posts nothing";
}
