#include "identity/SocialProvider.h"

namespace orvelle {

QString toString(SocialProvider provider) {
    return provider == SocialProvider::apple ? QStringLiteral("apple") : QStringLiteral("google");
}

template <>
std::optional<SocialProvider> fromString<SocialProvider>(QStringView text) {
    for (SocialProvider p : allSocialProviders)
        if (text == toString(p)) return p;
    return std::nullopt;
}

}  // namespace orvelle
