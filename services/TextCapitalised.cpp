#include "services/TextCapitalised.h"

#include "core/Text.h"

namespace orvelle::services {

QString capitalised(const QString& text) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u' ') {
            out += u' ';
            ++i;
            continue;
        }
        qsizetype end = text.indexOf(u' ', i);
        if (end < 0) end = text.size();
        const QString word = text.mid(i, end - i);
        // The first letter is the first scalar; title case is upper case for every letter in use here.
        const qsizetype firstLength = QChar::isHighSurrogate(word.at(0).unicode()) && word.size() > 1 ? 2 : 1;
        out += text::uppercased(word.left(firstLength)) + text::lowercased(word.mid(firstLength));
        i = end;
    }
    return out;
}

}  // namespace orvelle::services
