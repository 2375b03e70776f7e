#pragma once

#include <QString>

#include <cstdint>

namespace orvelle::speech {

// What the sound server tells about one source (an input device), as far as device choice needs it.
struct PulseSource {
    std::uint32_t index = 0;  // valid while the source exists
    QString name;             // stable: the device's uid
    QString description;      // the name people see
    std::uint32_t channelCount = 0;
    std::uint32_t sampleRate = 0;
    bool isMonitor = false;  // the monitor of an output
    QString driver;
    // Properties: "device.class", "device.bus", "device.form_factor", "device.master_device".
    QString deviceClass;
    QString bus;
    QString formFactor;
    QString masterDevice;
    // The active port, when the source has ports: its name and its type (pa_device_port_type_t).
    QString activePortName;
    int activePortType = 0;

    friend bool operator==(const PulseSource&, const PulseSource&) = default;
};

}  // namespace orvelle::speech
