#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <vector>

namespace orvelle {

// The meeting point between a flow that sent the user to the browser (sign-in, connecting an account) and
// the URL handler that receives the browser's return. A flow waits under a kind with a timeout and a
// predicate; each returning URL goes to the oldest waiter whose predicate accepts it, whatever its kind.
// URLs travel as the text that arrived: a QUrl would lower-case the scheme and host, which the
// predicates compare as written (see UrlText).
//
// Lives on one thread (the main thread for the application's instance); call it from that thread. Completions run
// queued on the waiter's context thread, never inside a call of this object, and never after the context
// is gone.
class BrowserReturn : public QObject {
    Q_OBJECT
public:
    enum class WaitError { cancelled, replaced, timedOut };
    using Result = std::expected<QString, WaitError>;
    using Predicate = std::function<bool(const QString& url)>;
    using Completion = std::function<void(Result)>;

    // One pending wait, as its caller holds it. cancel() ends the wait with `cancelled` (the caller's own
    // cancellation); so does destroying the handle while the wait is still registered.
    class Wait {
    public:
        Wait() = default;
        Wait(Wait&& other) noexcept : owner_(std::move(other.owner_)), id_(other.id_) { other.owner_.clear(); }
        Wait& operator=(Wait&& other) noexcept;
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        ~Wait() { cancel(); }

        void cancel();
        QUuid id() const { return id_; }

    private:
        friend class BrowserReturn;
        Wait(BrowserReturn* owner, QUuid id) : owner_(owner), id_(id) {}
        QPointer<BrowserReturn> owner_;
        QUuid id_;
    };

    // Timeouts run on `clock`. The application keeps one instance on the main thread.
    explicit BrowserReturn(Clock& clock, QObject* parent = nullptr);
    ~BrowserReturn() override;

    // Registers a wait; earlier waits of the same kind end with `replaced` first. The wait ends exactly once:
    // with the URL, or replaced, timed out (after `timeout` on the clock) or cancelled.
    [[nodiscard]] Wait wait(const QString& kind, Duration timeout, Predicate accepts, QObject* context, Completion done);
    // Hands a returning URL to the oldest waiter that accepts it; false when none does (the URL is dropped).
    bool deliver(const QString& url);
    // Every waiter of the kind ends with `cancelled`.
    void cancel(const QString& kind) { fail(kind, WaitError::cancelled); }
    bool isWaiting(const QString& kind) const;
    // Every waiter of the kind ends with the error, in registration order.
    void fail(const QString& kind, WaitError error);
    // The one waiter with this id, if still registered, ends with the error.
    void expire(const QUuid& id, WaitError error);

private:
    struct Waiter {
        QUuid id;
        QString kind;
        Predicate accepts;
        QPointer<QObject> context;
        bool hasContext = false;
        Completion done;
        TimerHandle timeout;
    };
    void resume(Waiter waiter, Result result);

    Clock& clock_;
    std::vector<Waiter> waiters_;
};

QString toString(BrowserReturn::WaitError error);

}  // namespace orvelle
