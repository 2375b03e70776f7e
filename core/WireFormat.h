#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// Numbers, dates and identifiers as they go on the wire and into logs: never through the user's locale.
namespace orvelle::wire {

// Fixed notation with the given number of decimals, always with "." (rounding as printf: half to even
// on the binary value, so 2.25 gives "2.2").
QString formatFixed(double value, int decimals);
// The shortest text that reads back as the same double ("0.1", "2", "1e+300").
QString formatShortest(double value);

// Strict RFC 3339 internet date-time: "2024-05-01T12:30:00Z", "...T12:30:00.123+02:00". The offset needs its
// colon; a date alone fails. Fractional seconds are kept to the millisecond.
enum class Fraction { required, forbidden, optional };
std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction = Fraction::optional);

// A UUID as the system prints it: 8-4-4-4-12 upper-case hexadecimal digits, no braces.
QString uuidString(const QUuid& id);

}  // namespace orvelle::wire
