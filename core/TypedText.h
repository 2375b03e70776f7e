#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace orvelle {

// Direction of letters and lines: a right-to-left letter is an Alphabetic scalar in U+0590-U+08FF,
// U+FB1D-U+FDFF or U+FE70-U+FEFF; an Alphabetic scalar elsewhere is left to right; all else is neutral.
namespace TypedDirection {
inline const QString rightToLeftEmbedding = QString(QChar(0x202B));
inline const QString popDirectionalFormatting = QString(QChar(0x202C));

bool containsRightToLeft(const QString& text);
// More right-to-left letters than left-to-right ones, or a tie (above zero) opened by a right-to-left letter.
bool isRightToLeftLine(const QString& line);
}  // namespace TypedDirection

// What synthetic typing sends.
namespace TypedText {
inline constexpr int maxChunkUnits = 16;
using Chunk = std::vector<std::uint16_t>;

// Wraps every right-to-left line in U+202B ... U+202C so that it shows right to left in any field; line
// ends are kept exactly.
QString wrapRightToLeftLines(const QString& text);
// Cuts the UTF-16 units into keystroke chunks of at most maxUnits (at least 1); tab, line feed and
// carriage return travel alone, and a surrogate pair is never split.
std::vector<Chunk> keystrokeChunks(const QString& text, int maxUnits);
// Tab, line feed, carriage return.
constexpr bool isSentAlone(std::uint16_t unit) { return unit <= 13 && ((0x2600u >> unit) & 1u); }
}  // namespace TypedText

}  // namespace orvelle
