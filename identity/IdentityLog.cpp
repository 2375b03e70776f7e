/*
 * Defines the two log categories of the identity code.
 */
#include "identity/IdentityLog.h"

namespace orvelle::identity {

ORV_DEFINE_LOG(auth, "Orvelle.auth")
ORV_DEFINE_LOG(authTransport, "Orvelle.auth.transport")

}  // namespace orvelle::identity
