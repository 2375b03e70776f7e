#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace orvelle::testing {

// Captures every log line written while it lives, so a test can assert an exact line.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    // Messages of one category ("OrvelleMac.dictation"), in order.
    QStringList messages(const QString& category) const;
    bool contains(const QString& category, const QString& message) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    mutable std::mutex mutex_;
    QList<Line> lines_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace orvelle::testing
