#pragma once

#include <cstdint>

namespace orvelle::speech {

// Random bits for jitter. The product draws from the system's cryptographic source; tests pass a fixed one.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint64_t next64() = 0;

    // Uniform over the closed range 0 to 1: an integer drawn uniformly from 0 to 2^53 inclusive, over 2^53.
    double unitClosed();
};

// OpenSSL's RAND_bytes.
class CryptoRandomSource final : public RandomSource {
public:
    std::uint64_t next64() override;
};

}  // namespace orvelle::speech
