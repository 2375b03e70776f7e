#pragma once

#include "core/Clock.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace orvelle::testing {

// A clock that only moves when a test says so. advance(d) fires every timer that falls due, in time
// order (ties in the order they were scheduled), including timers scheduled by the callbacks it fires.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    Instant now() const override { return now_; }
    QDateTime wallNow() const override { return wall_; }
    TimerHandle after(Duration delay, QObject* context, std::function<void()> fn) override;
    TimerHandle every(Duration interval, QObject* context, std::function<void()> fn) override;

    void advance(Duration d);
    void setWallNow(const QDateTime& utc) { wall_ = utc.toUTC(); }
    // Timers still waiting to fire.
    std::size_t pendingCount() const;
    // When the earliest of them falls due; none without any.
    std::optional<Instant> nextDue() const;

private:
    struct Entry;
    void moveTo(Instant t);
    TimerHandle schedule(Duration delay, Duration interval, QObject* context, std::function<void()> fn);

    Instant now_;
    QDateTime wall_;
    std::uint64_t nextSeq_ = 0;
    // Keyed by (due time, scheduling order).
    std::map<std::pair<Instant, std::uint64_t>, std::shared_ptr<Entry>> queue_;
};

}  // namespace orvelle::testing
