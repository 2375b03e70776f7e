#include "speech/gateway/RandomSource.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace orvelle::speech {

double RandomSource::unitClosed() {
    constexpr std::uint64_t top = std::uint64_t(1) << 53;
    // 2^53 + 1 outcomes: take 54 bits and draw again above the range, so every outcome is equally likely.
    for (;;) {
        const std::uint64_t v = next64() & ((top << 1) - 1);
        if (v <= top) return double(v) / double(top);
    }
}

std::uint64_t CryptoRandomSource::next64() {
    std::uint64_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) std::abort();  // no entropy: nothing safe to do
    return v;
}

}  // namespace orvelle::speech
