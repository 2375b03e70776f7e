/*
 * Subscribes to a chunk stream on construction and gathers its chunks, error and end for a test to
 * inspect.
 */
#pragma once

#include "speech/audio/ChunkAccumulator.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace orvelle::testing {

// Reads a chunk stream on the test's thread and keeps what arrived.
class ChunkCollector {
public:
    explicit ChunkCollector(const speech::ChunkStream::Ptr& stream) {
        // The callbacks hold this, so the collector must stay alive and in place while the stream
        // can still call them.
        stream->consume(
            &context_,
            [this](speech::ChunkStreamItem item) {
                if (item) chunks.push_back(*item);
                else error = item.error();
            },
            [this] { finished = true; });
    }
    qint64 bytes() const {
        qint64 n = 0;
        for (const auto& c : chunks) n += c.size();
        return n;
    }
    QByteArray joined() const {
        QByteArray all;
        for (const auto& c : chunks) all += c;
        return all;
    }

    std::vector<QByteArray> chunks;
    std::optional<speech::CaptureError> error;
    bool finished = false;

private:
    // Declared last and so destroyed first, while the fields the callbacks write to still exist.
    QObject context_;
};

}  // namespace orvelle::testing
