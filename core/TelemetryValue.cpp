/*
 * Builds the property map pair by pair; a repeated key keeps its last present value.
 */
#include "core/TelemetryValue.h"

namespace orvelle {

TelemetryProperties propertiesOf(const QList<std::pair<QString, std::optional<TelemetryValue>>>& pairs) {
    TelemetryProperties out;
    for (const auto& [key, value] : pairs)
        if (value) out.insert(key, *value);
    return out;
}

}  // namespace orvelle
