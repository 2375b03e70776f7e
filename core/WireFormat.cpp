/*
 * Converts numbers, times and ids to text, and times back from it, independent of the user's
 * locale. The time parser scans strictly from left to right with a cursor, checks ranges
 * afterwards and returns UTC.
 */
#include "core/WireFormat.h"



#include <charconv>
#include <cmath>

namespace orvelle::wire {

QString formatFixed(double value, int decimals) {
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals. When the text does not fit, QString::number takes over.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::max(0, decimals));
    if (r.ec != std::errc()) return QString::number(value, 'f', decimals);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Gives the fewest digits that read back as the same double, so 0.1 stays "0.1".
QString formatShortest(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, r.ptr - buf);
}

namespace {

struct Cursor {
    QStringView s;
    qsizetype i = 0;
    // Reads exactly count digits; on failure neither the position nor out changes.
    bool digits(int count, int& out) {
        if (i + count > s.size()) return false;
        int v = 0;
        for (int k = 0; k < count; ++k) {
            const char16_t c = s[i + k].unicode();
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        i += count;
        out = v;
        return true;
    }
    bool literal(char16_t c) {
        if (i < s.size() && s[i].unicode() == c) {
            ++i;
            return true;
        }
        return false;
    }
};

}  // namespace

std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction) {
    Cursor c{text};
    int y, mo, d, h, mi, se;
    if (!c.digits(4, y) || !c.literal('-') || !c.digits(2, mo) || !c.literal('-') || !c.digits(2, d)) return std::nullopt;
    if (!c.literal('T') || !c.digits(2, h) || !c.literal(':') || !c.digits(2, mi) || !c.literal(':') || !c.digits(2, se))
        return std::nullopt;
    int ms = 0;
    if (c.literal('.')) {
        if (fraction == Fraction::forbidden) return std::nullopt;
        int count = 0;
        double frac = 0, scale = 0.1;
        while (c.i < text.size() && text[c.i].unicode() >= '0' && text[c.i].unicode() <= '9') {
            frac += (text[c.i].unicode() - '0') * scale;
            scale /= 10;
            ++c.i;
            ++count;
        }
        if (count == 0) return std::nullopt;
        // Digits past milliseconds are cut: ".1239" gives 123. The small addend makes up for error
        // in the binary sum, and the cap keeps ".9999999999" at 999 instead of 1000.
        ms = std::min(999, int(std::floor(frac * 1000 + 1e-6)));
    } else if (fraction == Fraction::required) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (c.literal('Z')) {
    } else if (c.i < text.size() && (text[c.i] == u'+' || text[c.i] == u'-')) {
        const int sign = text[c.i] == u'-' ? -1 : 1;
        ++c.i;
        int oh, om;
        if (!c.digits(2, oh) || !c.literal(':') || !c.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
        // "12:00:00+02:00" has an offset of 7200 seconds and becomes 10:00 UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    // Text left over after the zone makes the whole time invalid.
    if (c.i != text.size()) return std::nullopt;
    const QDate date(y, mo, d);
    // QDate refuses days such as 30 February; a leap second, 60, is refused too.
    if (!date.isValid() || h > 23 || mi > 59 || se > 59) return std::nullopt;
    const QDateTime local(date, QTime(h, mi, se, ms), Qt::OffsetFromUTC, offsetSeconds);
    if (!local.isValid()) return std::nullopt;
    return local.toUTC();
}

// QUuid writes lower-case hex digits, hence the conversion.
QString uuidString(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace orvelle::wire
