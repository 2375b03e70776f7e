#include "ui/TextUnits.h"

#include <QTextBoundaryFinder>

namespace orvelle::TextUnits {

QStringList characters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

qsizetype characterCount(const QString& text) { return characters(text).size(); }

bool hasCharacterSuffix(const QString& text, const QString& suffix) {
    const QStringList a = characters(text);
    const QStringList b = characters(suffix);
    if (b.size() > a.size()) return false;
    const qsizetype offset = a.size() - b.size();
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (a[offset + i].normalized(QString::NormalizationForm_C) != b[i].normalized(QString::NormalizationForm_C))
            return false;
    }
    return true;
}

QString dropCharacterSuffix(const QString& text, const QString& suffix) {
    QStringList a = characters(text);
    const qsizetype n = std::min(a.size(), characterCount(suffix));
    a.resize(a.size() - n);
    return a.join(QString());
}

QString trimSpacesAndTabs(const QString& text) {
    auto trimmable = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && trimmable(text[start])) ++start;
    while (end > start && trimmable(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}  // namespace orvelle::TextUnits
