/*
 * Both links take the build's production host, and each URL is built once, on its first call.
 */
#include "core/LegalLinks.h"

namespace orvelle::legalLinks {

const QUrl& terms() {
    static const QUrl url(QStringLiteral("https://" ORVELLE_PRODUCTION_HOST "/terms.html"));
    return url;
}

const QUrl& privacy() {
    static const QUrl url(QStringLiteral("https://" ORVELLE_PRODUCTION_HOST "/privacy.html"));
    return url;
}

}  // namespace orvelle::legalLinks
