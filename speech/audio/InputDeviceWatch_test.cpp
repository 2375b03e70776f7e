/*
 * Runs the watch against a test sound server, once with its real sources and once with a scripted
 * device list. The first test follows a source as it appears and vanishes; the second makes the
 * server send notifications while the scripted list decides whether anything changed. Handlers run
 * on another thread, so the tests wait with a time limit before they check.
 */
#include "speech/audio/InputDeviceWatch.h"

#include "speech/audio/testsupport/PulseTestServer.h"
#include "speech/audio/testsupport/ScriptedReads.h"
#include "testing/LogCapture.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

namespace orvelle::speech {
namespace {

// Waits on a condition set from the notification thread.
template <typename Pred>
bool waitFor(std::mutex& m, std::condition_variable& cv, Pred pred) {
    // The predicate is tested under the lock before sleeping, so a change that came before the
    // call is not missed. After ten seconds the result is the predicate's last value.
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), pred);
}

bool contains(const std::vector<AudioInputDevice>& list, const QString& uid) {
    return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.uid == uid; });
}

TEST(InputDeviceWatch, FollowsSourcesComingAndGoing) {
    // What the handler touches outlives the server's notifications.
    std::mutex m;
    std::condition_variable cv;
    std::vector<AudioInputDevice> last;
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    testing::LogCapture log;
    auto watch = InputDeviceWatch::create(server.context(), server.reads());
    watch->setOnChange([&](const std::vector<AudioInputDevice>& devices) {
        std::lock_guard lock(m);
        last = devices;
        cv.notify_all();
    });
    watch->startListening();
    // The second call must find the watch already listening and add nothing.
    watch->startListening();

    auto mic = server.addSine("watched", 48000, "device.bus=usb device.class=sound device.description=\"Watched Mic\"");
    ASSERT_TRUE(mic);
    ASSERT_TRUE(waitFor(m, cv, [&] { return contains(last, mic->uid); }));
    // The watch stores the new list before it calls the handler, so what the handler has seen is
    // already in `devices()`.
    EXPECT_TRUE(contains(watch->devices(), mic->uid));
    const auto lines = log.messages("VoiceAudio.InputDeviceWatch");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("MIC: devices now — "));
    EXPECT_TRUE(lines.last().contains("Watched Mic"));

    ASSERT_TRUE(server.remove(*mic));
    ASSERT_TRUE(waitFor(m, cv, [&] { return !contains(last, mic->uid); }));
    EXPECT_FALSE(contains(watch->devices(), mic->uid));
}

using testing::ScriptedReads;

TEST(InputDeviceWatch, AnUnchangedListNeitherLogsNorCallsTheHandler) {
    // What the watch and its handler touch outlives the server's notifications.
    ScriptedReads reads;
    // Atomic because the handler counts on the notification thread while the test reads it here.
    std::atomic<int> calls{0};
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    reads.list = {{7, "a", "A", AudioInputDevice::Kind::external, false}};
    auto watch = InputDeviceWatch::create(server.context(), reads);
    EXPECT_EQ(watch->devices(), reads.list);
    watch->setOnChange([&](const auto&) { ++calls; });
    watch->startListening();
    testing::LogCapture log;

    // A change of the server that leaves the listed devices as they were.
    const int before = reads.listings;
    auto extra = server.addNull("noise");
    ASSERT_TRUE(extra);
    // One deadline serves all three waiting loops below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reads.listings == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Without a further listing, a count of 0 would prove nothing: the watch might not have looked
    // yet.
    ASSERT_GT(reads.listings, before);
    EXPECT_EQ(calls, 0);

    // A new list calls the handler once, however many notifications find it.
    {
        // The notification thread may be reading the list at this moment.
        std::lock_guard lock(reads.mutex);
        reads.list.push_back({8, "b", "B", AudioInputDevice::Kind::builtIn, false});
    }
    ASSERT_TRUE(server.remove(*extra));
    auto another = server.addNull("more");
    ASSERT_TRUE(another && server.remove(*another));
    const int settled = reads.listings;
    while (reads.listings == settled && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    while (calls == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The first rescan that finds two devices stores them; later ones compare equal and stop
    // before the handler.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.messages("VoiceAudio.InputDeviceWatch"), QStringList{"MIC: devices now — A | B"});
}

}  // namespace
}  // namespace orvelle::speech
