#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace orvelle::testing {

// Captures every log line written while it lives, from any thread, so a test can assert an exact line.
// A capture made inside another takes the lines until it ends, then hands them back to the outer one.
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
    QList<Line> lines_;
    LogCapture* outer_ = nullptr;  // the capture this one was made inside, if any
    QtMessageHandler previous_ = nullptr;
};

}  // namespace orvelle::testing
