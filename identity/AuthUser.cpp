/*
 * Tells guest addresses from others by whether they end in a suffix built from a compile-time
 * domain setting.
 */
#include "identity/AuthUser.h"

#ifndef ORVELLE_IDENTITY_GUEST_DOMAIN
#error "ORVELLE_IDENTITY_GUEST_DOMAIN is a build setting"
#endif

namespace orvelle::identity {

QString guestAddressSuffix() { return QStringLiteral("@" ORVELLE_IDENTITY_GUEST_DOMAIN); }

bool isGuestAddress(const QString& email) { return email.endsWith(guestAddressSuffix(), Qt::CaseSensitive); }

}  // namespace orvelle::identity
