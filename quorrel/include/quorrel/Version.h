#pragma once

#include "quorrel/Export.h"

namespace quorrel {

// The library's version, "major.minor.patch".
QUORREL_EXPORT const char* libraryVersion() noexcept;

}  // namespace quorrel
