#pragma once

#include "core/Log.h"

namespace orvelle::identity {

// "Orvelle.auth": the store and the repository; "Orvelle.auth.transport": the library's HTTP exchanges.
ORV_DECLARE_LOG(auth);
ORV_DECLARE_LOG(authTransport);

}  // namespace orvelle::identity
