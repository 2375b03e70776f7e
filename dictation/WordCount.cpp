/*
 * Counts words in one pass over the code points, adding one at each word's first character.
 */
#include "dictation/WordCount.h"

#include "core/Text.h"

#include <QList>

namespace orvelle::dictation {

qint64 wordCount(const QString& text) {
    qint64 count = 0;
    bool inWord = false;
    for (char32_t scalar : text.toUcs4()) {
        // The Unicode line and paragraph separators also end a word.
        const bool separator = text::isWhiteSpace(scalar) || scalar == 0x2028 || scalar == 0x2029;
        if (separator) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

}  // namespace orvelle::dictation
