#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>
#include <optional>

namespace orvelle::identity {

// The browser sign-in providers, in this order.
enum class SocialProvider { apple, google };

inline constexpr std::array<SocialProvider, 2> allSocialProviders{SocialProvider::apple, SocialProvider::google};

// "apple" or "google".
QString toString(SocialProvider provider);
// Exactly "apple" or "google" (no case folding).
std::optional<SocialProvider> enumFromString(QStringView text, std::type_identity<SocialProvider>);

}  // namespace orvelle::identity
