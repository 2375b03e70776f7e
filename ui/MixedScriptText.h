#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <optional>

namespace orvelle::ui {

// Text in which every stretch of Arabic-script letters is set at no less than 15 points, so that Arabic
// words stay legible beside Latin text drawn at 14. Characters without letters (spaces, digits,
// punctuation, emoji) join the run they stand in.
struct ScriptRun {
    qsizetype start = 0;   // UTF-16 offset into the text
    qsizetype length = 0;  // UTF-16 units, never 0
    bool arabic = false;
    qreal size = 0;        // points
    bool operator==(const ScriptRun&) const = default;
};

// The first scalar of a character (one extended grapheme cluster) with the Unicode property Alphabetic.
std::optional<char32_t> firstAlphabeticScalar(QStringView character);
// Whether a scalar lies in the Arabic blocks (Arabic, Supplement, Extended-A, Presentation Forms A and B).
bool isArabicScriptScalar(char32_t scalar);

// The runs of `text`: Arabic-script runs at max(15, size), all others at `size`.
QList<ScriptRun> mixedScriptRuns(const QString& text, qreal size);

// The same text with a font per run, ready for TextBlock::setFormats or a QTextLayout.
struct MixedScriptText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
MixedScriptText mixedScriptText(const QString& text, qreal size, QFont::Weight weight);

}  // namespace orvelle::ui
