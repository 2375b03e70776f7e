#pragma once

#include <QDebug>
#include <QLoggingCategory>

// Log categories are named "subsystem.category". Each area declares its own in a header of its own
// (services/NetworkingLog.h, storage/StorageLog.h, ...) with ORV_DECLARE_LOG(name) and defines them once
// in a source file with ORV_DEFINE_LOG(name, "Subsystem.category"); then write
//     ORV_LOG(dictation) << "shortcut held — starting capture";
// Lines go out without quotes around strings, so a test can compare the exact text.
#define ORV_DECLARE_LOG(name) Q_DECLARE_LOGGING_CATEGORY(orvLog_##name)
#define ORV_DEFINE_LOG(name, text) Q_LOGGING_CATEGORY(orvLog_##name, text)
#define ORV_LOG(name) qCInfo(orvLog_##name).noquote().nospace()
#define ORV_LOG_DEBUG(name) qCDebug(orvLog_##name).noquote().nospace()
#define ORV_LOG_WARN(name) qCWarning(orvLog_##name).noquote().nospace()
#define ORV_LOG_ERROR(name) qCCritical(orvLog_##name).noquote().nospace()

namespace orvelle {

// A log argument that may identify the user or carry a secret: written as "<private>" unless private
// logging was switched on for a developer build (ORVELLE_LOG_PRIVATE=1 in the environment).
template <typename T>
struct PrivateArg {
    const T& value;
};
template <typename T>
PrivateArg<T> priv(const T& value) { return PrivateArg<T>{value}; }

bool privateLoggingEnabled();
void setPrivateLoggingEnabled(bool enabled);

template <typename T>
QDebug operator<<(QDebug d, const PrivateArg<T>& p) {
    if (privateLoggingEnabled()) return d << p.value;
    return d << "<private>";
}

}  // namespace orvelle
