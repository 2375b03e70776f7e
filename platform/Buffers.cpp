/*
 * Lends byte buffers from a process-wide pool of at most four: the constructor takes the roomiest,
 * the destructor gives it back emptied but with its storage. One mutex guards the pool.
 */
#include "platform/Buffers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvelle::platform {

namespace {

constexpr size_t kKept = 4;

std::mutex poolMutex;
// Callers hold `poolMutex` while they use the returned reference.
std::vector<QByteArray>& pool() {
    static std::vector<QByteArray> kept;
    return kept;
}

}  // namespace

ScratchBuffer::ScratchBuffer() {
    std::lock_guard lock(poolMutex);
    auto& kept = pool();
    if (kept.empty()) return;
    // The largest one: the work that needs it most is the one that comes back most often.
    auto largest = std::max_element(kept.begin(), kept.end(),
                                     [](const QByteArray& a, const QByteArray& b) { return a.capacity() < b.capacity(); });
    bytes_ = std::move(*largest);
    kept.erase(largest);
}

ScratchBuffer::~ScratchBuffer() {
    // A buffer whose bytes someone else still shares is not kept, nor one without storage.
    if (!bytes_.isDetached() || bytes_.capacity() == 0) return;
    bytes_.resize(0);
    std::lock_guard lock(poolMutex);
    auto& kept = pool();
    if (kept.size() < kKept) {
        kept.push_back(std::move(bytes_));
        return;
    }
    // Keep the larger ones.
    auto smallest = std::min_element(kept.begin(), kept.end(),
                                     [](const QByteArray& a, const QByteArray& b) { return a.capacity() < b.capacity(); });
    // With 1, 2, 3 and 4 MB kept, a 5 MB buffer replaces the 1 MB one.
    if (smallest->capacity() < bytes_.capacity()) std::swap(*smallest, bytes_);
}

}  // namespace orvelle::platform
