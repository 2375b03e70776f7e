#include "core/TypedText.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>

namespace orvelle {

namespace {

bool inRightToLeftRange(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }

// Calls fn for each scalar (lone surrogates as themselves); fn returns false to stop.
template <typename Fn>
void forEachScalar(const QString& s, Fn fn) {
    const auto n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            ++i;
        }
        if (!fn(c)) return;
    }
}

}  // namespace

bool TypedDirection::containsRightToLeft(const QString& text) {
    bool found = false;
    forEachScalar(text, [&](char32_t c) {
        found = inRightToLeftRange(c) && isAlphabetic(c);
        return !found;
    });
    return found;
}

bool TypedDirection::isRightToLeftLine(const QString& line) {
    int rtl = 0, ltr = 0;
    int firstDirection = 0;  // +1 right to left, -1 left to right
    forEachScalar(line, [&](char32_t c) {
        if (!isAlphabetic(c)) return true;
        if (inRightToLeftRange(c)) {
            ++rtl;
            if (!firstDirection) firstDirection = 1;
        } else {
            ++ltr;
            if (!firstDirection) firstDirection = -1;
        }
        return true;
    });
    return rtl > ltr || (rtl == ltr && rtl > 0 && firstDirection == 1);
}

QString TypedText::wrapRightToLeftLines(const QString& text) {
    if (!TypedDirection::containsRightToLeft(text)) return text;
    // A line ends at a line feed that is a character of its own: one right after a carriage return
    // forms a single character with it and does not end the line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && !(i > 0 && text.at(i - 1) == u'\r')) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    for (QString& line : lines) {
        if (TypedDirection::isRightToLeftLine(line) && !line.startsWith(QChar(0x202B)))
            line = TypedDirection::rightToLeftEmbedding + line + TypedDirection::popDirectionalFormatting;
    }
    return lines.join(u'\n');
}

std::vector<TypedText::Chunk> TypedText::keystrokeChunks(const QString& text, int maxUnits) {
    std::vector<Chunk> chunks;
    const auto* units = reinterpret_cast<const std::uint16_t*>(text.utf16());
    const qsizetype n = text.size();
    const qsizetype limit = std::max(maxUnits, 1);
    qsizetype i = 0;
    while (i < n) {
        if (isSentAlone(units[i])) {
            chunks.push_back({units[i]});
            ++i;
            continue;
        }
        qsizetype end = std::min(i + limit, n);
        for (qsizetype j = i + 1; j < end; ++j)
            if (isSentAlone(units[j])) {
                end = j;
                break;
            }
        if (end < n && (units[end - 1] & 0xFC00) == 0xD800) ++end;  // keep a surrogate pair together
        chunks.emplace_back(units + i, units + end);
        i = end;
    }
    return chunks;
}

}  // namespace orvelle
