#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>

namespace orvelle {

// The process-wide place where failed service calls are reported in one shape, for one optional observer
// (the sink). Without a sink a report is dropped at once.
namespace APIErrorLog {

struct Entry {
    QUuid id;         // fresh per entry
    QString source;   // which service or area failed ("Control plane")
    QString summary;  // a short classification
    QString detail;   // free text: the path, the error's description
    QDateTime date;   // when the entry was made (UTC)

    // A fresh id; `date` is the reporter's clock's wall time.
    Entry(QString source, QString summary, QString detail, QDateTime date);
};

using Sink = std::function<void(const Entry&)>;

// Installs the sink, replacing any earlier one; an empty function removes it.
void setSink(Sink sink);
// Reports one failure from any thread. The sink runs on the reporter's thread, outside the log's lock,
// so it may report again or replace itself.
void record(const QString& source, const QString& summary, const QString& detail, const QDateTime& date);

}  // namespace APIErrorLog

}  // namespace orvelle
