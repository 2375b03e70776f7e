/*
 * Moves an input unit to a chosen microphone and polls until the hardware bus really runs at that
 * microphone's rate. selectChosenDevice does the switch and goes back to the previous device when
 * the new one has no usable format. waitUntilReady then repeats probeReadiness, which compares
 * what the device reads say with what the bus says, until they agree or the deadline passes. Both
 * formats come in as functions because they must be read afresh at each look.
 */
#include "speech/audio/CaptureDeviceChoice.h"

#include "speech/audio/AudioLog.h"

#include <cmath>
#include <thread>

namespace orvelle::speech {

CaptureDeviceChoice::CaptureDeviceChoice(const InputDeviceReads& reads, Clock& clock, Sleeper sleep)
    : reads_(reads), clock_(clock), sleep_(std::move(sleep)) {
    // An empty sleeper means really blocking the thread.
    if (!sleep_) sleep_ = [](Duration d) { std::this_thread::sleep_for(d); };
}

std::optional<std::uint32_t> CaptureDeviceChoice::selectChosenDevice(const std::optional<AudioInputDevice>& device,
                                                                     InputUnit* unit,
                                                                     const FormatProvider& hardwareFormat) const {
    if (!device) return std::nullopt;
    if (!unit) {
        ORV_LOG_ERROR(captureEngine) << "input node has no audio unit; recording on the system's choice";
        return std::nullopt;
    }
    // Read before anything is changed, so that an unusable device can be undone. The status is
    // kept too: the id means nothing if the read failed.
    std::uint32_t previous = 0;
    const int previousStatus = unit->currentDevice(previous);
    std::uint32_t current = 0;
    if (unit->currentDevice(current) == 0 && current == device->id) return device->id;
    if (auto systemDefault = reads_.defaultInput(); systemDefault && systemDefault->id == device->id) return device->id;

    if (const int status = unit->setCurrentDevice(device->id); status != 0) {
        ORV_LOG_ERROR(captureEngine) << "could not select " << device->name << ": status " << status;
        return std::nullopt;
    }
    // A status of 0 only says that the unit took the id. Whether the device can be recorded from
    // shows in the format read after the switch.
    if (hardwareFormat().isUsable()) {
        ORV_LOG(captureEngine) << "MIC: engine now on " << device->name;
        return device->id;
    }
    ORV_LOG_ERROR(captureEngine) << device->name << " cannot be recorded from; staying on the previous device";
    // Returns the device the unit is really on, so the caller pins that one and not the one it
    // asked for.
    if (previousStatus == 0 && setInputDevice(previous, *unit)) return previous;
    return std::nullopt;
}

bool CaptureDeviceChoice::setInputDevice(std::uint32_t id, InputUnit& unit) {
    if (const int status = unit.setCurrentDevice(id); status != 0) {
        ORV_LOG_ERROR(captureEngine) << "could not set the input device: " << status;
        return false;
    }
    return true;
}

std::optional<AudioFormat> CaptureDeviceChoice::waitUntilReady(const AudioInputDevice& device,
                                                               const FormatProvider& hardwareFormat,
                                                               const FormatProvider& clientFormat) const {
    const Instant deadline = clock_.now() + readyDeadline;
    for (long looks = 1;; ++looks) {
        if (auto format = probeReadiness(device, hardwareFormat, clientFormat)) {
            if (looks >= 2) ORV_LOG(captureEngine) << "MIC: " << device.name << " was ready after " << looks << " looks";
            return format;
        }
        // The deadline is tested after the look, so a device that becomes ready during the last
        // sleep is still found. With instant probes the looks fall at 0, 25, ... 300 ms: 13 looks
        // and 12 sleeps.
        if (clock_.now() >= deadline) break;
        sleep_(lookInterval);
    }
    const auto nominal = reads_.nominalSampleRate(device.id);
    const QString deviceRate = nominal ? QString::number(static_cast<long>(*nominal)) : QStringLiteral("unreadable");
    ORV_LOG_ERROR(captureEngine) << "MIC: " << device.name << " never became an input — device says " << deviceRate
                                 << " Hz, hardware bus says " << static_cast<long>(hardwareFormat().sampleRate) << " Hz";
    return std::nullopt;
}

// The first condition that does not hold ends the look: the device needs input channels and a
// readable rate, the bus a usable format at that same rate. Rates match when less than 1 Hz apart,
// so 48000.4 fits 48000 while 48000 does not fit 44100. The negated comparison also turns a NaN
// rate away.
std::optional<AudioFormat> CaptureDeviceChoice::probeReadiness(const AudioInputDevice& device,
                                                               const FormatProvider& hardwareFormat,
                                                               const FormatProvider& clientFormat) const {
    if (reads_.inputChannelCount(device.id) == 0) return std::nullopt;
    const auto nominal = reads_.nominalSampleRate(device.id);
    if (!nominal) return std::nullopt;
    const AudioFormat hardware = hardwareFormat();
    if (!hardware.isUsable()) return std::nullopt;
    // The bus still runs at another device's rate: it has not switched yet.
    if (!(std::fabs(hardware.sampleRate - *nominal) < 1)) return std::nullopt;
    const AudioFormat client = clientFormat();
    // A client format that lags behind does not block readiness; it is only logged, and the
    // hardware's format is what the caller gets.
    if (std::fabs(client.sampleRate - hardware.sampleRate) >= 1)
        ORV_LOG(captureEngine) << "MIC: the node's client format still says " << static_cast<long>(client.sampleRate)
                               << " Hz; tapping the hardware's " << static_cast<long>(hardware.sampleRate) << " Hz";
    return hardware;
}

}  // namespace orvelle::speech
