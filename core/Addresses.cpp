/*
 * Decides from the address alone where bearer tokens may be sent and which links may be opened; no
 * name is looked up, so "localhost" is matched as text and any other host counts as loopback just
 * when it parses as a numeric loopback address.
 */
#include "core/Addresses.h"

#include <arpa/inet.h>

#include <cstring>

namespace orvelle::addresses {

bool isLoopbackHost(const QString& host) {
    QString h = host;
    if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
    if (h.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    const QByteArray text = h.toLatin1();
    unsigned char v4[4];
    // The whole 127 block counts, so the first byte decides. A name that merely begins with 127
    // fails to parse here and goes on to the IPv6 test, which refuses it.
    if (inet_pton(AF_INET, text.constData(), v4) == 1) return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.constData(), v6) != 1) return false;
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6, loopback6, 16) == 0) return true;
    return std::memcmp(v6, mapped4, 12) == 0 && v6[12] == 127;
}

bool mayCarryCredentials(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss") return !url.host().isEmpty();
    if (scheme == u"http" || scheme == u"ws") return isLoopbackHost(url.host());
    return false;
}

bool isWebPage(const QUrl& url) {
    // QUrl lowercases the scheme when it parses, so an upper-case HTTPS passes this comparison.
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

}  // namespace orvelle::addresses
