#pragma once

#include "speech/audio/AudioInputDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvelle::speech {

class PulseContext;

// Keeps the current list of input devices and lists them again whenever the server's sources or its default
// source change. Handlers run on the sound server's notification thread, outside the lock. The reads must
// outlive the context's notifications.
class InputDeviceWatch : public std::enable_shared_from_this<InputDeviceWatch> {
public:
    using Handler = std::function<void(const std::vector<AudioInputDevice>&)>;

    // Lists the devices once; does not listen yet.
    static std::shared_ptr<InputDeviceWatch> create(PulseContext& context, const InputDeviceReads& reads);

    std::vector<AudioInputDevice> devices() const;
    void setOnChange(Handler handler);
    // Installs the listeners, once per watch. They stay for the life of the context.
    void startListening();

private:
    InputDeviceWatch(PulseContext& context, const InputDeviceReads& reads);
    void rescan();

    PulseContext& context_;
    const InputDeviceReads& reads_;
    mutable std::mutex mutex_;
    std::vector<AudioInputDevice> devices_;
    Handler onChange_;
    bool listening_ = false;
};

}  // namespace orvelle::speech
