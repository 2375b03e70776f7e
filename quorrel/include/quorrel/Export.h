#pragma once

// Everything in the library is hidden unless marked with QUORREL_EXPORT.
#if defined(QUORREL_BUILDING)
#define QUORREL_EXPORT __attribute__((visibility("default")))
#else
#define QUORREL_EXPORT
#endif

// Members of exported classes that only the library itself can call (they take internal types).
#define QUORREL_INTERNAL __attribute__((visibility("hidden")))
