/*
 * Compiles QUORREL_VERSION into the library, so callers can read it at run time.
 */
#include "quorrel/Version.h"

namespace quorrel {

const char* libraryVersion() noexcept { return QUORREL_VERSION; }

}  // namespace quorrel
