#include "testing/LogCapture.h"

#include <QLoggingCategory>
#include <QStringList>

#include <atomic>

namespace orvelle::testing {

namespace {
std::atomic<LogCapture*> active{nullptr};
}

LogCapture::LogCapture() {
    // Every category at every level, so nothing a test asserts is filtered out.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    active.store(this);
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    active.store(nullptr);
    QLoggingCategory::setFilterRules(QString());
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogCapture* self = active.load();
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    self->lines_.append({type, QString::fromUtf8(context.category ? context.category : "default"), message});
}

QList<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

QStringList LogCapture::messages(const QString& category) const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const Line& l : lines_)
        if (l.category == category) out << l.message;
    return out;
}

bool LogCapture::contains(const QString& category, const QString& message) const {
    return messages(category).contains(message);
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace orvelle::testing
