#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <ostream>

// Readable GoogleTest output for Qt values (found by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << "bytes(" << b.size() << ") " << b.left(64).toHex().toStdString(); }
inline void PrintTo(const QUuid& u, std::ostream* os) { *os << u.toString().toStdString(); }
