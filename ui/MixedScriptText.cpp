/*
 * Splits text into runs of Arabic and other script and gives each run its own font size.
 * mixedScriptRuns() walks the text character by character, classes each by its first alphabetic
 * scalar and closes a run where the class changes. mixedScriptText() turns those runs into format
 * ranges with one weight.
 */
#include "ui/MixedScriptText.h"

#include "core/Text.h"
#include "ui/Font.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace orvelle::ui {

std::optional<char32_t> firstAlphabeticScalar(QStringView character) {
    for (qsizetype i = 0; i < character.size();) {
        const char32_t scalar = text::firstScalar(character.mid(i));
        // Scalars above U+FFFF take a surrogate pair, two UTF-16 units; stepping by one would land
        // in its middle.
        i += scalar > 0xFFFF ? 2 : 1;
        if (u_hasBinaryProperty(UChar32(scalar), UCHAR_ALPHABETIC)) return scalar;
    }
    return std::nullopt;
}

bool isArabicScriptScalar(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

QList<ScriptRun> mixedScriptRuns(const QString& text, qreal size) {
    QList<ScriptRun> runs;
    bool arabic = false;  // the class of the pending run; text starts as other script
    qsizetype start = 0;
    auto close = [&](qsizetype end) {
        // Empty runs are dropped: text that opens with an Arabic letter closes the initial run at
        // 0 and adds nothing.
        if (end > start) runs.append(ScriptRun{start, end - start, arabic, arabic ? std::max<qreal>(15, size) : size});
        start = end;
    };
    const auto bounds = text::characterBoundaries(text);
    // Each pair of neighbouring boundaries encloses one character, so fewer than two boundaries
    // means no work.
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const auto letter = firstAlphabeticScalar(QStringView(text).mid(bounds[i - 1], bounds[i] - bounds[i - 1]));
        if (!letter) continue;  // no class of its own: stays in the pending run
        const bool isArabic = isArabicScriptScalar(*letter);
        if (isArabic == arabic) continue;
        // The run ends where this character starts, and must be closed before the class flips
        // because close() reads arabic. "a", five Arabic letters and "b" at size 14 give (0, 1,
        // 14), (1, 5, 15) and (6, 1, 14) as start, length and size.
        close(bounds[i - 1]);
        arabic = isArabic;
    }
    // The last run has no change of class after it to end it.
    close(text.size());
    return runs;
}

MixedScriptText mixedScriptText(const QString& text, qreal size, QFont::Weight weight) {
    MixedScriptText out{text, {}};
    for (const ScriptRun& run : mixedScriptRuns(text, size)) {
        QTextCharFormat format;
        format.setFont(Font::system(run.size, weight));
        out.formats.append(QTextLayout::FormatRange{int(run.start), int(run.length), format});
    }
    return out;
}

}  // namespace orvelle::ui
