#pragma once

#include "quorrel/Transport.h"

#include <optional>
#include <string>

namespace quorrel::detail {

// The request to send next when the answer `status` to `sent` points at `target` (an absolute URL), or none
// when the answer is to be delivered as it is. Only a request that sends nothing (GET or HEAD) may leave its
// origin, and then without "Authorization"; nothing goes from https to http.
std::optional<QUORHttpRequest> followRedirect(const QUORHttpRequest& sent, int status, const std::string& target);

}  // namespace quorrel::detail
