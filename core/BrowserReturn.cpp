/*
 * Keeps the pending waits in one vector, oldest first, and ends a wait by moving it out of the
 * vector before resume() stops its timer and queues its completion. Delivery, replacement, timeout
 * and cancellation share this route, so whichever comes first removes the entry and a later one
 * finds nothing to end. Handles and timers refer to a wait by id, because positions shift as
 * entries are erased.
 */
#include "core/BrowserReturn.h"

#include <QThread>

#include <algorithm>

namespace orvelle {

BrowserReturn::Wait& BrowserReturn::Wait::operator=(Wait&& other) noexcept {
    if (this != &other) {
        // In `h = r.wait("connect", ...)` over an older "connect" wait, wait() runs first and ends
        // the old one with `replaced`, so this cancel() finds nothing left to end.
        cancel();
        owner_ = std::move(other.owner_);
        // The source's destructor also calls cancel(); with an owner left in it, it would end the
        // wait just moved here.
        other.owner_.clear();
        id_ = other.id_;
    }
    return *this;
}

void BrowserReturn::Wait::cancel() {
    if (!owner_) return;
    BrowserReturn* owner = owner_.data();
    owner_.clear();
    const QUuid id = id_;
    // On the owner's thread the wait is gone when cancel() returns. From another thread it stays
    // registered until the queued call runs, so a URL or the timeout may still end it first.
    if (QThread::currentThread() == owner->thread())
        owner->expire(id, WaitError::cancelled);
    else
        QMetaObject::invokeMethod(owner, [owner, id] { owner->expire(id, WaitError::cancelled); }, Qt::QueuedConnection);
}

BrowserReturn::BrowserReturn(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

BrowserReturn::~BrowserReturn() {
    auto pending = std::move(waiters_);
    waiters_.clear();
    for (auto& w : pending) resume(std::move(w), std::unexpected(WaitError::cancelled));
}

BrowserReturn::Wait BrowserReturn::wait(const QString& kind, Duration timeout, Predicate accepts, QObject* context,
                                        Completion done) {
    Q_ASSERT(QThread::currentThread() == thread());
    const QUuid id = QUuid::createUuid();
    // Must come before push_back, or the new wait would end itself, being of the same kind.
    fail(kind, WaitError::replaced);
    Waiter w;
    w.id = id;
    w.kind = kind;
    w.accepts = std::move(accepts);
    w.context = context;
    // A null QPointer can mean "none given" or "destroyed since"; this flag tells resume() which.
    w.hasContext = context != nullptr;
    w.done = std::move(done);
    w.timeout = clock_.after(timeout, this, [this, id] { expire(id, WaitError::timedOut); });
    waiters_.push_back(std::move(w));
    return Wait(this, id);
}

bool BrowserReturn::deliver(const QString& url) {
    Q_ASSERT(QThread::currentThread() == thread());
    // Predicates run during the iteration, so they must not add or end waits here. A waiter with
    // an empty predicate accepts nothing.
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        if (it->accepts && it->accepts(url)) {
            Waiter w = std::move(*it);
            waiters_.erase(it);
            resume(std::move(w), url);
            return true;
        }
    }
    return false;
}

bool BrowserReturn::isWaiting(const QString& kind) const {
    return std::any_of(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.kind == kind; });
}

void BrowserReturn::fail(const QString& kind, WaitError error) {
    std::vector<Waiter> ended;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (it->kind == kind) {
            ended.push_back(std::move(*it));
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& w : ended) resume(std::move(w), std::unexpected(error));
}

void BrowserReturn::expire(const QUuid& id, WaitError error) {
    auto it = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.id == id; });
    if (it == waiters_.end()) return;  // already ended
    Waiter w = std::move(*it);
    waiters_.erase(it);
    resume(std::move(w), std::unexpected(error));
}

void BrowserReturn::resume(Waiter waiter, Result result) {
    waiter.timeout.cancel();
    if (!waiter.done || (waiter.hasContext && !waiter.context)) return;
    // Queuing on the context makes Qt drop the call if the context is destroyed before it runs.
    QObject* target = waiter.hasContext ? waiter.context.data() : static_cast<QObject*>(this);
    QMetaObject::invokeMethod(
        target, [done = std::move(waiter.done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

QString toString(BrowserReturn::WaitError error) {
    switch (error) {
    case BrowserReturn::WaitError::cancelled: return QStringLiteral("cancelled");
    case BrowserReturn::WaitError::replaced: return QStringLiteral("replaced");
    case BrowserReturn::WaitError::timedOut: return QStringLiteral("timedOut");
    }
    return {};
}

}  // namespace orvelle
