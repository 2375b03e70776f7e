/*
 * Keeps a connection to the sound server and turns PulseAudio's callbacks into blocking queries
 * and listener calls. The loop thread runs the callbacks under the loop lock; a query takes that
 * lock, starts an operation and sleeps until a callback signals. Change events are only queued
 * there, and a second thread runs the listeners, which may therefore make blocking queries
 * themselves. The loop lock guards the connection state, `eventsMutex_` the queue and the
 * listeners. After a failure a timer replaces the context.
 */
#include "speech/audio/PulseContext.h"

#include "platform/CrashReporter.h"

#include <pulse/pulseaudio.h>

namespace orvelle::speech {

namespace {

QString property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Copies every string, because PulseAudio's structure is valid only during the callback. Missing
// strings become empty ones.
PulseSource toSource(const pa_source_info& info) {
    PulseSource s;
    s.index = info.index;
    s.name = QString::fromUtf8(info.name ? info.name : "");
    s.description = QString::fromUtf8(info.description ? info.description : "");
    s.channelCount = info.sample_spec.channels;
    s.sampleRate = info.sample_spec.rate;
    s.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    s.driver = QString::fromUtf8(info.driver ? info.driver : "");
    s.deviceClass = property(info.proplist, PA_PROP_DEVICE_CLASS);
    s.bus = property(info.proplist, PA_PROP_DEVICE_BUS);
    s.formFactor = property(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    s.masterDevice = property(info.proplist, PA_PROP_DEVICE_MASTER_DEVICE);
    // Sources without ports have no active port.
    if (info.active_port) {
        s.activePortName = QString::fromUtf8(info.active_port->name ? info.active_port->name : "");
        s.activePortType = info.active_port->type;
    }
    return s;
}

// Collects sources from a listing callback.
struct SourceQuery {
    const PulseContext* context;
    std::vector<PulseSource> found;
    int status = 0;
};

// Called once for each source with `eol` 0, then a last time without one: positive at the end,
// negative on an error. Only that last call wakes the waiting query, so it never sees half a list.
void sourceCallback(pa_context* c, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol < 0) query->status = pa_context_errno(c);
    else if (info) query->found.push_back(toSource(*info));
    if (eol != 0) query->context->signal();
}

struct SuccessQuery {
    const PulseContext* context;
    bool success = false;
};

void successCallback(pa_context*, int success, void* userdata) {
    auto* query = static_cast<SuccessQuery*>(userdata);
    query->success = success != 0;
    query->context->signal();
}

}  // namespace

// Needs an existing loop, and must not be taken on the loop thread, which already holds the lock
// while it runs callbacks.
PulseContext::Lock::Lock(const PulseContext& context) : mainloop_(context.mainloop()) { pa_threaded_mainloop_lock(mainloop_); }
PulseContext::Lock::~Lock() { pa_threaded_mainloop_unlock(mainloop_); }

PulseContext::PulseContext(const QString& applicationName) : applicationName_(applicationName.toUtf8()) {
    // Started before the early returns below, because the destructor joins this thread in every
    // case.
    notifier_ = std::thread([this] {
        platform::CrashReporter::protectThisThread();
        notifyLoop();
    });
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return;
    if (pa_threaded_mainloop_start(mainloop_) < 0) return;
    Lock lock(*this);
    connectLocked();
    // The first connection is waited for; later ones happen in the background.
    while (context_) {
        const pa_context_state_t state = pa_context_get_state(context_);
        // A failed state ends the wait too, so a missing server does not block the constructor;
        // the timer goes on trying.
        if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
        // Releases the loop lock while asleep, which lets the callbacks run, and holds it again on
        // return.
        pa_threaded_mainloop_wait(mainloop_);
    }
    // Let the subscription answer, so that a listener added right away knows whether it will be called.
    while (ready_ && subscribeStatus_ < 0) pa_threaded_mainloop_wait(mainloop_);
}

// The caller holds the loop lock or runs on the loop thread. The context pointer is stored before
// the callbacks are set, because they ignore any context other than the stored one.
void PulseContext::connectLocked() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, applicationName_.constData());
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), applicationName_.constData(), props);
    pa_proplist_free(props);
    if (!context_) return;
    pa_context_set_state_callback(context_, &PulseContext::contextStateCallback, this);
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
            PulseContext::subscribeCallback(c, int(type), index, self);
        },
        this);
    // The flag keeps the library from starting a server itself. An immediate failure takes the
    // same path as a lost connection: another try after the delay.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) scheduleReconnectLocked();
}

void PulseContext::scheduleReconnectLocked() {
    // A failed connect can arrive here twice, from the state callback and from `connectLocked`;
    // one pending timer is enough.
    if (stopping_ || reconnectTimer_) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), reconnectDelayUsec);
    reconnectTimer_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* a, pa_time_event* event, const struct timeval*, void* self) {
            auto* me = static_cast<PulseContext*>(self);
            a->time_free(event);
            me->reconnectTimer_ = nullptr;
            if (me->stopping_) return;
            // A failed context cannot connect again, so a new one takes its place. This happens in
            // the timer, not in the state callback, which the old context is itself still running.
            // Its callbacks are removed first so nothing more arrives from it.
            if (me->context_) {
                pa_context_set_state_callback(me->context_, nullptr, nullptr);
                pa_context_set_subscribe_callback(me->context_, nullptr, nullptr);
                pa_context_unref(me->context_);
                me->context_ = nullptr;
            }
            me->connectLocked();
        },
        this);
}

// The order matters. The timer goes first, then the notifier is joined while the loop still runs,
// because a listener may be waiting for an operation that only the loop can finish. Only then is
// the loop stopped, and the context is released before the loop it uses.
PulseContext::~PulseContext() {
    if (mainloop_) {
        // Released at the end of this block: a listener may need the lock before the join can
        // succeed, and the loop must not be stopped with it held.
        Lock lock(*this);
        stopping_ = true;
        if (reconnectTimer_) {
            pa_threaded_mainloop_get_api(mainloop_)->time_free(reconnectTimer_);
            reconnectTimer_ = nullptr;
        }
    }
    {
        // Set under the mutex, so the notifier cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(eventsMutex_);
        notifierStopping_ = true;
    }
    eventsChanged_.notify_all();
    notifier_.join();
    if (mainloop_) pa_threaded_mainloop_stop(mainloop_);
    if (context_) {
        // Disconnecting changes the state, which would otherwise call back into an object being
        // destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (mainloop_) pa_threaded_mainloop_free(mainloop_);
}

bool PulseContext::isReady() const {
    if (!mainloop_) return false;
    Lock lock(*this);
    return ready_;
}

// Runs with the loop lock held, either on the loop thread or inside a call made under the lock.
void PulseContext::contextStateCallback(pa_context* c, void* self) {
    auto* me = static_cast<PulseContext*>(self);
    if (c != me->context_) return;
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY) {
        me->ready_ = true;
        // -1 means no answer yet, 0 subscribed, and a positive value is the error code. Each
        // connection needs its own subscription, so the value starts over here.
        me->subscribeStatus_ = -1;
        pa_operation* op = pa_context_subscribe(
            c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            [](pa_context* context, int success, void* userdata) {
                auto* self = static_cast<PulseContext*>(userdata);
                // A refusal without an error code becomes PA_ERR_UNKNOWN, since 0 would read as
                // success.
                self->subscribeStatus_ = success ? 0 : (pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_UNKNOWN);
                self->signal();
            },
            me);
        // Gives up only this reference; the operation still completes and calls back.
        if (op) pa_operation_unref(op);
        // After a reconnection the server may have other devices than before.
        if (me->everReady_) {
            me->queueEvent(Event::sources);
            me->queueEvent(Event::server);
        }
        // Set after the test above, so the first connection queues no events.
        me->everReady_ = true;
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        me->ready_ = false;
        me->scheduleReconnectLocked();
    }
    // Wakes the constructor and any query in `wait`, which then look at the new state.
    me->signal();
}

void PulseContext::queueEvent(Event event) {
    {
        std::lock_guard lock(eventsMutex_);
        events_.push_back(event);
    }
    eventsChanged_.notify_one();
}

void PulseContext::subscribeCallback(pa_context* c, int type, std::uint32_t, void* self) {
    auto* me = static_cast<PulseContext*>(self);
    if (c != me->context_) return;
    // The type holds both what changed and how. A removed source is 0x21; the mask leaves 0x01,
    // the source facility, so additions, changes and removals all give the same event.
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) me->queueEvent(Event::sources);
    else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) me->queueEvent(Event::server);
}

// Delivers one event at a time, in the order queued. A slow listener therefore delays the later
// events but not the sound server's loop. Events still queued when the object is destroyed are
// dropped.
void PulseContext::notifyLoop() {
    std::unique_lock lock(eventsMutex_);
    for (;;) {
        eventsChanged_.wait(lock, [this] { return notifierStopping_ || !events_.empty(); });
        if (notifierStopping_) return;
        const Event event = events_.front();
        events_.pop_front();
        // The listeners are copied and called without the mutex, so one of them may add another,
        // and the loop thread can go on queueing meanwhile.
        std::vector<Listener> targets;
        for (const auto& [kind, listener] : listeners_)
            if (kind == event) targets.push_back(listener);
        lock.unlock();
        for (const auto& listener : targets) listener(event);
        lock.lock();
    }
}

int PulseContext::addListener(Event kind, Listener listener) {
    int status = PA_ERR_CONNECTIONREFUSED;
    if (mainloop_) {
        // Released before `eventsMutex_` is taken. The loop thread takes that mutex while holding
        // the loop lock, so nesting them the other way round could deadlock.
        Lock lock(*this);
        // A subscription still unanswered (-1) counts as 0 here.
        if (ready_) status = subscribeStatus_ > 0 ? subscribeStatus_ : 0;
    }
    // Kept either way: it is called once a connection is (re)established.
    std::lock_guard lock(eventsMutex_);
    listeners_.emplace_back(kind, std::move(listener));
    return status;
}

// Waits for the operation and gives up its reference; true only when it completed. The caller
// holds the loop lock, which is released during each sleep, so the connection may have changed on
// waking. A null operation, one that could not be started, counts as failed.
bool PulseContext::wait(pa_operation* operation) const {
    if (!operation) return false;
    const pa_context* issuedOn = context_;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        // The reconnect timer may have replaced the context, or left none, so this is tested
        // before the context is used. Cancelling keeps a late callback from writing to the query
        // on the caller's stack.
        if (context_ != issuedOn) {
            pa_operation_cancel(operation);
            break;
        }
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            pa_operation_cancel(operation);
            break;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// The 0 means the loop thread does not wait until a sleeper has taken the result.
void PulseContext::signal() const { pa_threaded_mainloop_signal(mainloop_, 0); }

// Queries refuse to run on the loop thread, because they would wait for a callback that only this
// thread can deliver.
bool PulseContext::inLoopThread() const { return mainloop_ && pa_threaded_mainloop_in_thread(mainloop_); }

int PulseContext::lastError() const {
    if (!mainloop_) return PA_ERR_CONNECTIONREFUSED;
    Lock lock(*this);
    return context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED;
}

// An empty result can mean no sources, no connection or a failed query; `lastError` reads the
// context's error code.
std::vector<PulseSource> PulseContext::sources() const {
    if (!mainloop_ || inLoopThread()) return {};
    SourceQuery query{this, {}, 0};
    Lock lock(*this);
    if (!ready_) return {};
    if (!wait(pa_context_get_source_info_list(context_, sourceCallback, &query)) || query.status != 0) return {};
    return query.found;
}

// Shared by both lookups. `start` is called once, under the loop lock and only when connected, and
// must hand the query on to `sourceCallback`.
template <typename Query>
std::optional<PulseSource> PulseContext::oneSource(Query&& start, int* status) const {
    if (!mainloop_ || inLoopThread()) {
        if (status) *status = PA_ERR_CONNECTIONREFUSED;
        return std::nullopt;
    }
    SourceQuery query{this, {}, 0};
    Lock lock(*this);
    if (!ready_) {
        if (status) *status = PA_ERR_CONNECTIONREFUSED;
        return std::nullopt;
    }
    const bool done = wait(start(&query));
    // An operation cut short may have had no callback to set the status, so one is found here.
    if (!done && query.status == 0) query.status = pa_context_errno(context_) ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
    // A query that succeeds without a result reports PA_ERR_NOENTITY, so status 0 comes only with
    // a source.
    if (status) *status = query.found.empty() && query.status == 0 ? PA_ERR_NOENTITY : query.status;
    if (query.found.empty()) return std::nullopt;
    return query.found.front();
}

std::optional<PulseSource> PulseContext::source(std::uint32_t index, int* status) const {
    return oneSource([&](SourceQuery* q) { return pa_context_get_source_info_by_index(context_, index, sourceCallback, q); }, status);
}

std::optional<PulseSource> PulseContext::source(const QString& name, int* status) const {
    const QByteArray utf8 = name.toUtf8();
    return oneSource([&](SourceQuery* q) { return pa_context_get_source_info_by_name(context_, utf8.constData(), sourceCallback, q); },
                     status);
}

std::optional<QString> PulseContext::defaultSourceName(int* status) const {
    if (!mainloop_ || inLoopThread()) {
        if (status) *status = PA_ERR_CONNECTIONREFUSED;
        return std::nullopt;
    }
    struct Query {
        const PulseContext* context;
        std::optional<QString> name;
    } query{this, std::nullopt};
    Lock lock(*this);
    if (!ready_) {
        if (status) *status = PA_ERR_CONNECTIONREFUSED;
        return std::nullopt;
    }
    const bool done = wait(pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* q = static_cast<Query*>(userdata);
            // An empty name counts as no default.
            if (info && info->default_source_name && *info->default_source_name)
                q->name = QString::fromUtf8(info->default_source_name);
            q->context->signal();
        },
        &query));
    // Status 0 says only that the server answered; the name can still be missing when there is no
    // default source.
    if (status) *status = done ? 0 : (pa_context_errno(context_) ? pa_context_errno(context_) : PA_ERR_UNKNOWN);
    return query.name;
}

// Two queries, with the lock released between them, so a source that vanishes in between is
// reported by the second. Without a name the status of the first one stands.
std::optional<PulseSource> PulseContext::defaultInputSource(int* status) const {
    auto name = defaultSourceName(status);
    if (!name) return std::nullopt;
    auto found = source(*name, status);
    // A monitor plays back what an output is playing, so as a default it counts as no input
    // device.
    if (found && found->isMonitor) {
        if (status) *status = PA_ERR_NOENTITY;
        return std::nullopt;
    }
    return found;
}

bool PulseContext::setDefaultSource(const QString& name) const {
    if (!mainloop_ || inLoopThread()) return false;
    SuccessQuery query{this};
    Lock lock(*this);
    if (!ready_) return false;
    // Both are needed: the operation completes even when the server refuses, and only the callback
    // tells which it was.
    return wait(pa_context_set_default_source(context_, name.toUtf8().constData(), successCallback, &query)) && query.success;
}

std::optional<std::uint32_t> PulseContext::loadModule(const QString& name, const QString& arguments) const {
    if (!mainloop_ || inLoopThread()) return std::nullopt;
    struct Query {
        const PulseContext* context;
        // Starts as invalid, so a callback that never came and a module that failed to load look
        // the same below.
        std::uint32_t index = PA_INVALID_INDEX;
    } query{this};
    Lock lock(*this);
    if (!ready_) return std::nullopt;
    const bool done = wait(pa_context_load_module(
        context_, name.toUtf8().constData(), arguments.toUtf8().constData(),
        [](pa_context*, std::uint32_t index, void* userdata) {
            auto* q = static_cast<Query*>(userdata);
            q->index = index;
            q->context->signal();
        },
        &query));
    if (!done || query.index == PA_INVALID_INDEX) return std::nullopt;
    return query.index;
}

bool PulseContext::unloadModule(std::uint32_t index) const {
    if (!mainloop_ || inLoopThread()) return false;
    SuccessQuery query{this};
    Lock lock(*this);
    if (!ready_) return false;
    return wait(pa_context_unload_module(context_, index, successCallback, &query)) && query.success;
}

}  // namespace orvelle::speech
