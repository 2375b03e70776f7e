#pragma once

#include "speech/audio/AudioInputDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvelle::speech {

class PulseContext;

// The input devices as the microphone list reads them: the list now, and a call when it may have changed.
class InputDeviceSource {
public:
    using Handler = std::function<void(const std::vector<AudioInputDevice>&)>;

    virtual ~InputDeviceSource() = default;
    virtual std::vector<AudioInputDevice> devices() const = 0;
    virtual void setOnChange(Handler handler) = 0;
    // Starts the change reports, once.
    virtual void startListening() = 0;
};

// Keeps the current list of input devices and lists them again whenever the server's sources or its default
// source change. Handlers run on the sound server's notification thread, outside the lock. The reads must
// outlive the context's notifications.
class InputDeviceWatch final : public InputDeviceSource, public std::enable_shared_from_this<InputDeviceWatch> {
public:
    // Lists the devices once; does not listen yet.
    static std::shared_ptr<InputDeviceWatch> create(PulseContext& context, const InputDeviceReads& reads);

    std::vector<AudioInputDevice> devices() const override;
    void setOnChange(Handler handler) override;
    // Installs the listeners, once per watch. They stay for the life of the context.
    void startListening() override;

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
