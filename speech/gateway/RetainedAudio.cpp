/*
 * Holds one utterance's audio at a time, with the moment it was stored, under a mutex. Both reads
 * and the notice check run the expiry rule first, so stale audio is dropped and turned into a
 * notice before the caller sees a result.
 */
#include "speech/gateway/RetainedAudio.h"

namespace orvelle::speech {

qint64 RetainedAudio::Held::byteCount() const {
    qint64 total = 0;
    for (const auto& c : chunks) total += c.size();
    return total;
}

void RetainedAudio::store(const QString& utteranceID, const QList<QByteArray>& chunks) {
    if (chunks.isEmpty()) return;
    std::lock_guard lock(mutex_);
    held_ = Held{utteranceID, chunks};
    storedAt_ = clock_.now();
}

void RetainedAudio::expireIfStale() {
    if (!held_ || !storedAt_) return;
    // Equal to the ttl, or a clock set back, keeps the audio.
    if (clock_.now() - *storedAt_ > ttl_) {
        held_.reset();
        storedAt_.reset();
        // Stays set until takeExpiredNotice reads it. Neither store nor clear resets it, so it can
        // outlive a newer utterance.
        expiredUnread_ = true;
    }
}

std::optional<RetainedAudio::Held> RetainedAudio::heldUtterance() {
    std::lock_guard lock(mutex_);
    expireIfStale();
    return held_;
}

bool RetainedAudio::takeExpiredNotice() {
    std::lock_guard lock(mutex_);
    expireIfStale();
    return std::exchange(expiredUnread_, false);
}

std::optional<RetainedAudio::Held> RetainedAudio::take() {
    std::lock_guard lock(mutex_);
    // Must come before storedAt_ is reset, since the rule needs that time.
    expireIfStale();
    storedAt_.reset();
    return std::exchange(held_, std::nullopt);
}

void RetainedAudio::clear() {
    std::lock_guard lock(mutex_);
    held_.reset();
    storedAt_.reset();
}

}  // namespace orvelle::speech
