/*
 * Turns a provider into its text and back; parsing compares with toString() of each listed
 * provider, so both directions share one spelling.
 */
#include "identity/SocialProvider.h"

namespace orvelle::identity {

QString toString(SocialProvider provider) {
    return provider == SocialProvider::apple ? QStringLiteral("apple") : QStringLiteral("google");
}

std::optional<SocialProvider> enumFromString(QStringView text, std::type_identity<SocialProvider>) {
    for (SocialProvider p : allSocialProviders)
        if (text == toString(p)) return p;
    return std::nullopt;
}

}  // namespace orvelle::identity
