/*
 * Provides PrintTo overloads that gtest picks up when it prints a value; QRect goes through the
 * QRectF overload.
 */
#pragma once

// Readable gtest failure output for Qt strings and rectangles (instead of raw bytes).
#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>

// Argument-dependent lookup searches the namespace of the Qt types, so the overloads must sit
// there.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    // A list of a and b prints as ["a", "b"].
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QRect& r, std::ostream* os) { PrintTo(QRectF(r), os); }
QT_END_NAMESPACE
