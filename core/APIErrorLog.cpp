/*
 * Keeps one process-wide sink behind a mutex and passes it each reported failure: record() copies
 * the shared pointer under the lock and calls through its copy afterwards, so a sink replaced
 * meanwhile lives until the running call returns.
 */
#include "core/APIErrorLog.h"

#include <memory>
#include <mutex>

namespace orvelle::APIErrorLog {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const Sink> sink;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

Entry::Entry(QString source, QString summary, QString detail, QDateTime date)
    : id(QUuid::createUuid()),
      source(std::move(source)),
      summary(std::move(summary)),
      detail(std::move(detail)),
      date(std::move(date)) {}

void setSink(Sink sink) {
    // An empty function is stored as a null pointer, which is what record() tests before building
    // an Entry.
    std::shared_ptr<const Sink> next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    {
        std::lock_guard lock(state().mutex);
        state().sink.swap(next);
    }
    // `next` now holds the old sink and lets it go here, outside the lock.
}

void record(const QString& source, const QString& summary, const QString& detail, const QDateTime& date) {
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(state().mutex);
        sink = state().sink;
    }
    if (!sink) return;
    (*sink)(Entry(source, summary, detail, date));
}

}  // namespace orvelle::APIErrorLog
