/*
 * Supplies the literal base names from which the header's methods build the notification names,
 * storage keys and keychain accounts.
 */
#include "storage/SharedIdentifiers.h"

namespace orvelle::storage {

SharedIdentifiers SharedIdentifiers::application() {
    return {QStringLiteral("Q7RM2XK4TB.group.com.tarnwick.orvelle"), QStringLiteral("Q7RM2XK4TB.com.tarnwick.orvelle.shared"),
            QStringLiteral("com.tarnwick.orvelle.stateChanged"), QStringLiteral("orvelle.state")};
}

}  // namespace orvelle::storage
