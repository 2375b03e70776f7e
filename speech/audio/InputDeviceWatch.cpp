/*
 * Turns server notifications into reports of real changes: a listener calls `rescan`, which lists
 * the devices again, compares them with the stored list and passes on only a difference. The mutex
 * guards the stored list, the handler and the listening flag.
 */
#include "speech/audio/InputDeviceWatch.h"

#include "speech/audio/AudioLog.h"
#include "speech/audio/PulseContext.h"

#include <pulse/subscribe.h>

namespace orvelle::speech {

std::shared_ptr<InputDeviceWatch> InputDeviceWatch::create(PulseContext& context, const InputDeviceReads& reads) {
    // The private constructor is out of reach of `make_shared`; shared ownership is needed for
    // `shared_from_this` in `startListening`.
    return std::shared_ptr<InputDeviceWatch>(new InputDeviceWatch(context, reads));
}

InputDeviceWatch::InputDeviceWatch(PulseContext& context, const InputDeviceReads& reads)
    : context_(context), reads_(reads), devices_(reads.listInputDevices()) {}

std::vector<AudioInputDevice> InputDeviceWatch::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void InputDeviceWatch::setOnChange(Handler handler) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(handler);
}

void InputDeviceWatch::startListening() {
    {
        std::lock_guard lock(mutex_);
        if (listening_) return;
        listening_ = true;
    }
    // The context keeps its listeners, so a strong pointer in them would keep the watch alive as
    // well.
    std::weak_ptr<InputDeviceWatch> weak = shared_from_this();
    // Sources coming and going, and the server's default source changing.
    const std::pair<PulseContext::Event, unsigned> watched[] = {{PulseContext::Event::sources, PA_SUBSCRIPTION_MASK_SOURCE},
                                                                {PulseContext::Event::server, PA_SUBSCRIPTION_MASK_SERVER}};
    for (const auto& [event, mask] : watched) {
        const int status = context_.addListener(event, [weak](PulseContext::Event) {
            if (auto self = weak.lock()) self->rescan();
        });
        if (status != 0) ORV_LOG_ERROR(inputDeviceWatch) << "could not watch property " << mask << ": status " << status;
    }
}

void InputDeviceWatch::rescan() {
    // Listed before locking, so `devices()` never waits for this read.
    auto fresh = reads_.listInputDevices();
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (fresh == devices_) return;
        devices_ = fresh;
        // Copied so the call happens unlocked; a handler that calls `devices()` would otherwise
        // deadlock.
        handler = onChange_;
    }
    if (!handler) return;
    QStringList names;
    for (const auto& d : fresh) names.append(d.name);
    ORV_LOG(inputDeviceWatch) << "MIC: devices now — " << names.join(QStringLiteral(" | "));
    handler(fresh);
}

}  // namespace orvelle::speech
