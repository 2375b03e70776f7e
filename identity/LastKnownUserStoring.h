#pragma once

#include "identity/AuthUser.h"

#include <optional>

namespace orvelle::identity {

// The last user who signed in while the identity service was reachable. Never fails: an unreadable
// record reads as none, a failed save keeps the previous record.
class LastKnownUserStoring {
public:
    virtual ~LastKnownUserStoring() = default;
    virtual std::optional<AuthUser> load() const = 0;
    virtual void save(const AuthUser& user) = 0;
    virtual void clear() = 0;
};

}  // namespace orvelle::identity
