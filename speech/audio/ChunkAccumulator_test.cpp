/*
 * Feeds a chunk accumulator through append and finish, then compares the two ends of the pair that
 * makeStream returns: the chunks a collector gathers from the stream, and the counts the
 * accumulator keeps itself. Where a collector is used, it is attached before the first append and
 * read only after it has seen the end. Together the tests pin down where the cuts fall, what
 * becomes of the leftover bytes, and that counts and deliveries agree even when two threads race.
 */
#include "speech/audio/ChunkAccumulator.h"

#include "speech/audio/testsupport/ChunkCollector.h"
#include "testing/EventLoop.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvelle::speech {
namespace {

QByteArray bytes(qsizetype n, char fill = 'a') { return QByteArray(n, fill); }

TEST(ChunkAccumulator, CutsWholeChunksAndDeliversTheTailOnFinish) {
    auto [stream, accumulator] = ChunkAccumulator::makeStream(3200);
    testing::ChunkCollector got(stream);

    accumulator->append(QByteArrayView());
    accumulator->append(bytes(1000, 'x'));
    EXPECT_EQ(accumulator->emittedChunkCount(), 0);
    // 1000 + 2500 bytes make 3500, so one cut at 3200 spans both appends (1000 x, 2200 y) and
    // leaves 300 y waiting for the finish.
    accumulator->append(bytes(2500, 'y'));
    EXPECT_EQ(accumulator->emittedChunkCount(), 1);
    accumulator->finish();
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));

    ASSERT_EQ(got.chunks.size(), 2u);
    EXPECT_EQ(got.chunks[0], bytes(1000, 'x') + bytes(2200, 'y'));
    EXPECT_EQ(got.chunks[1], bytes(300, 'y'));
    EXPECT_FALSE(got.error);
    // The tail counts like any other chunk: finish raises the count from 1 to 2 and the bytes from
    // 3200 to 3500.
    EXPECT_EQ(accumulator->emittedChunkCount(), 2);
    EXPECT_EQ(accumulator->emittedByteCount(), 3500);

    // Nothing more is accepted or counted.
    accumulator->append(bytes(6400));
    accumulator->finish(CaptureError::captureWindowExpired());
    EXPECT_EQ(accumulator->emittedChunkCount(), 2);
    EXPECT_EQ(accumulator->emittedByteCount(), 3500);
}

TEST(ChunkAccumulator, AnErrorEndsTheStreamAfterTheWholeChunksAndDropsTheTail) {
    auto [stream, accumulator] = ChunkAccumulator::makeStream(3200);
    testing::ChunkCollector got(stream);

    accumulator->append(bytes(3500));
    // The 300 bytes past the cut must show up neither at the consumer nor in the counts.
    accumulator->finish(CaptureError::captureWindowExpired());
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    ASSERT_EQ(got.chunks.size(), 1u);
    EXPECT_EQ(got.chunks[0].size(), 3200);
    EXPECT_EQ(got.error, CaptureError::captureWindowExpired());
    EXPECT_EQ(accumulator->emittedChunkCount(), 1);
    EXPECT_EQ(accumulator->emittedByteCount(), 3200);
}

TEST(ChunkAccumulator, SeveralChunksAtOnceAndNoEmptyTail) {
    auto [stream, accumulator] = ChunkAccumulator::makeStream(3200);
    testing::ChunkCollector got(stream);
    QByteArray audio;
    // 251 does not divide 3200, so the pattern starts each chunk at another value (0, 188, 125); a
    // swapped or repeated chunk would fail the comparison.
    for (int i = 0; i < 9600; ++i) audio.append(char(i % 251));
    accumulator->append(audio);
    // 9600 is exactly three times 3200, so nothing is left over and the finish must not add a
    // fourth chunk.
    accumulator->finish();
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    ASSERT_EQ(got.chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.chunks[i], audio.mid(i * 3200, 3200));
    // Each chunk is its own buffer, not a view into the accumulator.
    EXPECT_NE(got.chunks[0].constData(), got.chunks[1].constData());
}

TEST(ChunkAccumulator, AThresholdBelowOneIsOne) {
    for (std::int64_t threshold : {0, -5}) {
        auto [stream, accumulator] = ChunkAccumulator::makeStream(threshold);
        // With a threshold of 1 each byte is a chunk of its own, and append alone raises the
        // count: no finish is needed.
        accumulator->append(bytes(3));
        EXPECT_EQ(accumulator->thresholdBytes(), 1);
        EXPECT_EQ(accumulator->emittedChunkCount(), 3);
    }
    EXPECT_EQ(ChunkAccumulator::defaultThresholdBytes(), 3200);
}

// An append on the audio thread racing the finish from another thread: every chunk the accumulator counted
// reaches the consumer before the end, whichever way the race goes.
TEST(ChunkAccumulator, NoCutChunkIsLostToAConcurrentFinish) {
    for (int round = 0; round < 200; ++round) {
        auto [stream, accumulator] = ChunkAccumulator::makeStream(320);
        testing::ChunkCollector got(stream);
        std::atomic<bool> go{false};
        std::thread audio([&, accumulator = accumulator] {
            // Spinning on the flag keeps the thread's start-up time from deciding the race.
            while (!go.load()) {}
            // Up to 35000 bytes: if the finish comes last, 109 chunks of 320 and a tail of 120.
            for (int i = 0; i < 50; ++i) accumulator->append(QByteArray(700, char(i)));
        });
        go = true;
        std::this_thread::yield();
        accumulator->finish();
        // The counts may still move until the audio thread has ended, so they are compared only
        // after the join.
        audio.join();
        ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
        qint64 delivered = 0;
        for (const auto& chunk : got.chunks) delivered += chunk.size();
        // No fixed number can be expected here, since it depends on where the finish falls; only
        // the agreement of both sides is checked.
        ASSERT_EQ(qint64(got.chunks.size()), accumulator->emittedChunkCount()) << "round " << round;
        ASSERT_EQ(delivered, accumulator->emittedByteCount()) << "round " << round;
    }
}

}  // namespace
}  // namespace orvelle::speech
