#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace orvelle::speech {

// Keeps, for `ttl`, the audio of the latest utterance that could not be sent. Expiry is applied only when
// the store is read; there is no timer. Safe to use from any thread.
class RetainedAudio {
public:
    struct Held {
        QString utteranceID;
        QList<QByteArray> chunks;  // capture order, 16 kHz 16-bit mono

        qint64 byteCount() const;
        double duration() const { return double(byteCount()) / 32000.0; }
        friend bool operator==(const Held&, const Held&) = default;
    };

    RetainedAudio(Duration ttl, const Clock& clock) : ttl_(ttl), clock_(clock) {}

    // An empty list keeps what is held; otherwise replaces it.
    void store(const QString& utteranceID, const QList<QByteArray>& chunks);
    std::optional<Held> heldUtterance();
    // Whether an utterance expired before anybody took it; cleared by reading.
    bool takeExpiredNotice();
    std::optional<Held> take();
    // Empties the store without applying expiry (no notice).
    void clear();

private:
    void expireIfStale();  // lock held

    std::mutex mutex_;
    const Duration ttl_;
    const Clock& clock_;
    std::optional<Held> held_;
    std::optional<Instant> storedAt_;
    bool expiredUnread_ = false;
};

}  // namespace orvelle::speech
