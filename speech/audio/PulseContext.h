#pragma once

#include "speech/audio/PulseSource.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct pa_context;
struct pa_time_event;
struct pa_operation;
struct pa_threaded_mainloop;

namespace orvelle::speech {

// One connection to the sound server on a threaded main loop. Synchronous reads lock the loop, start an
// operation and wait for it; they may run on any thread except the loop's own (callbacks of streams run
// there, and must never wait). Device and server changes reach listeners on a notification thread of the
// context's own, where they may read the server synchronously. When the server goes away (or is not there
// yet) the context connects again every second in the background; reads fail meanwhile, and listeners
// hear of both kinds of change once it is back.
class PulseContext {
public:
    // Connects to the server the environment names (PULSE_SERVER, else the user's); not ready when there is
    // none, and every read then fails.
    explicit PulseContext(const QString& applicationName = QStringLiteral("Orvelle"));
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    bool isReady() const;

    // Holds the main loop's lock for its lifetime.
    class Lock {
    public:
        explicit Lock(const PulseContext& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* mainloop_;
    };
    // With the lock held: waits until the operation is done or the connection dies; drops the operation.
    // False when the operation did not complete.
    bool wait(pa_operation* operation) const;
    // Wakes every waiter; called from callbacks on the loop.
    void signal() const;
    bool inLoopThread() const;
    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    // The server's last error as a status (PA_ERR_*), for log lines.
    int lastError() const;

    // Sources, in the server's order. Failure gives the empty list.
    std::vector<PulseSource> sources() const;
    // One source; the status (0, or PA_ERR_*) says why there is none.
    std::optional<PulseSource> source(std::uint32_t index, int* status = nullptr) const;
    std::optional<PulseSource> source(const QString& name, int* status = nullptr) const;
    // The default source's name; none (with a status, 0 when the server simply has none) otherwise.
    std::optional<QString> defaultSourceName(int* status = nullptr) const;
    // The default source when it is an input: the server falls back to an output's monitor when no input is
    // left, and recording that is recording what plays, so it counts as none (status PA_ERR_NOENTITY).
    std::optional<PulseSource> defaultInputSource(int* status = nullptr) const;
    bool setDefaultSource(const QString& name) const;

    // Loads a server module (the tests build their devices this way); the module's index or none.
    std::optional<std::uint32_t> loadModule(const QString& name, const QString& arguments) const;
    bool unloadModule(std::uint32_t index) const;

    enum class Event { sources, server };
    using Listener = std::function<void(Event)>;
    // Calls `listener` on the notification thread for every change of that kind. Returns 0, or the status
    // of a failed subscription. Listeners stay for the life of the context.
    int addListener(Event kind, Listener listener);

private:
    static constexpr std::uint64_t reconnectDelayUsec = 1'000'000;
    static void contextStateCallback(pa_context* context, void* self);
    static void subscribeCallback(pa_context* context, int type, std::uint32_t index, void* self);
    // With the loop locked.
    void connectLocked();
    void scheduleReconnectLocked();
    void queueEvent(Event event);
    void notifyLoop();
    template <typename Query>
    std::optional<PulseSource> oneSource(Query&& query, int* status) const;

    const QByteArray applicationName_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    // Touched only with the loop locked.
    pa_context* context_ = nullptr;
    bool ready_ = false;
    bool everReady_ = false;
    int subscribeStatus_ = -1;  // -1 while the subscription has not answered
    bool stopping_ = false;
    pa_time_event* reconnectTimer_ = nullptr;

    std::mutex eventsMutex_;
    std::condition_variable eventsChanged_;
    std::deque<Event> events_;
    bool notifierStopping_ = false;
    std::vector<std::pair<Event, Listener>> listeners_;
    std::thread notifier_;
};

}  // namespace orvelle::speech
