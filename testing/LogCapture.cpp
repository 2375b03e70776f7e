#include "testing/LogCapture.h"

#include <QLoggingCategory>
#include <QStringList>

namespace orvelle::testing {

namespace {
// Lines come from every thread (a worker's, a folder watch's) and may arrive while a capture ends: the
// capture that takes them is looked up and written under one lock, which its end takes too.
std::mutex& activeMutex() {
    static std::mutex m;
    return m;
}
LogCapture* active = nullptr;
}  // namespace

// Qt is called outside the lock: a line it logs meanwhile comes back through the handler, which takes it.
LogCapture::LogCapture() {
    // Every category at every level, so nothing a test asserts is filtered out.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    {
        std::lock_guard lock(activeMutex());
        outer_ = active;
        active = this;
    }
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    {
        std::lock_guard lock(activeMutex());
        active = outer_;  // a capture made inside another hands the lines back to it
    }
    if (!outer_) QLoggingCategory::setFilterRules(QString());
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(activeMutex());
    if (!active) return;
    active->lines_.append({type, QString::fromUtf8(context.category ? context.category : "default"), message});
}

QList<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(activeMutex());
    return lines_;
}

QStringList LogCapture::messages(const QString& category) const {
    std::lock_guard lock(activeMutex());
    QStringList out;
    for (const Line& l : lines_)
        if (l.category == category) out << l.message;
    return out;
}

bool LogCapture::contains(const QString& category, const QString& message) const {
    return messages(category).contains(message);
}

void LogCapture::clear() {
    std::lock_guard lock(activeMutex());
    lines_.clear();
}

}  // namespace orvelle::testing
