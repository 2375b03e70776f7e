/*
 * Cuts a URL's text apart at its delimiters alone, without decoding. The results are views into
 * the caller's text, which must outlive them.
 */
#include "core/UrlText.h"

namespace orvelle::UrlText {

namespace {

// The text after "<scheme>://", or none.
std::optional<QStringView> authorityAndRest(QStringView url) {
    const auto s = scheme(url);
    if (!s) return std::nullopt;
    const QStringView rest = url.mid(s->size() + 1);
    if (!rest.startsWith(QLatin1String("//"))) return std::nullopt;
    return rest.mid(2);
}

// Index of the first '/', '?' or '#', or the full length when the authority runs to the end.
qsizetype authorityEnd(QStringView rest) {
    for (qsizetype i = 0; i < rest.size(); ++i)
        if (rest[i] == u'/' || rest[i] == u'?' || rest[i] == u'#') return i;
    return rest.size();
}

}  // namespace

std::optional<QStringView> scheme(QStringView url) {
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0) return std::nullopt;
    return url.left(colon);
}

std::optional<QStringView> host(QStringView url) {
    const auto rest = authorityAndRest(url);
    if (!rest) return std::nullopt;
    QStringView authority = rest->left(authorityEnd(*rest));
    // The last '@' counts, so "a@b@host" gives "host".
    if (const auto at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);
    // An IPv6 address has colons of its own, so it returns before the port is cut: "[::1]:80"
    // gives "[::1]".
    if (authority.startsWith(u'[')) {
        if (const auto close = authority.indexOf(u']'); close >= 0) return authority.left(close + 1);
        return authority;
    }
    if (const auto port = authority.lastIndexOf(u':'); port >= 0) authority = authority.left(port);
    return authority;
}

QStringView afterAuthority(QStringView url) {
    // Without "//", "mailto:x" gives "x"; without a scheme the whole text comes back.
    if (const auto rest = authorityAndRest(url)) return rest->mid(authorityEnd(*rest));
    const auto s = scheme(url);
    return s ? url.mid(s->size() + 1) : url;
}

}  // namespace orvelle::UrlText
