/*
 * Extracts download tokens from file names with one pattern anchored at both ends; the list form
 * cuts each path down to its last component first and drops repeats.
 */
#include "services/DownloadToken.h"

#include <QRegularExpression>

namespace orvelle::services::DownloadToken {

// "Orvelle-1.2-abcd2345 (2).dmg" gives "abcd2345". The token class leaves out 0, 1, i, l, o, u and
// capitals, so a name using them gives nothing.
std::optional<QString> token(const QString& fileName) {
    // Unicode properties on: "\d" in the copy suffix takes any script's decimal digits.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^Orvelle-[0-9][0-9.]*-([2-9a-hjkmnp-tv-z]{8})(?: \(\d+\)|-\d+)?\.dmg$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(fileName);
    if (!match.hasMatch() || match.capturedLength(1) == 0) return std::nullopt;
    return match.captured(1);
}

QStringList tokens(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths) {
        if (out.size() >= 3) break;
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = slash < 0 ? path : path.mid(slash + 1);
        if (auto t = token(name); t && !out.contains(*t)) out.append(*t);
    }
    return out;
}

}  // namespace orvelle::services::DownloadToken
