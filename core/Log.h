#pragma once

#include <QDebug>
#include <QLoggingCategory>

// Log categories are named "subsystem.category". Declare one in a header with ORV_DECLARE_LOG(name)
// and define it once in a source file with ORV_DEFINE_LOG(name, "Subsystem.category"); then write
//     ORV_LOG(dictation) << "shortcut held — starting capture";
// Lines go out without quotes around strings, so a test can compare the exact text.
#define ORV_DECLARE_LOG(name) Q_DECLARE_LOGGING_CATEGORY(orvLog_##name)
#define ORV_DEFINE_LOG(name, text) Q_LOGGING_CATEGORY(orvLog_##name, text)
#define ORV_LOG(name) qCInfo(orvLog_##name).noquote().nospace()
#define ORV_LOG_DEBUG(name) qCDebug(orvLog_##name).noquote().nospace()
#define ORV_LOG_WARN(name) qCWarning(orvLog_##name).noquote().nospace()
#define ORV_LOG_ERROR(name) qCCritical(orvLog_##name).noquote().nospace()

namespace orvelle {

// The application's own categories (subsystem "OrvelleMac") and the library areas' ones.
ORV_DECLARE_LOG(dictation);
ORV_DECLARE_LOG(hotkey);
ORV_DECLARE_LOG(notch);
ORV_DECLARE_LOG(selection);
ORV_DECLARE_LOG(insert);
ORV_DECLARE_LOG(replace);
ORV_DECLARE_LOG(history);
ORV_DECLARE_LOG(updates);
ORV_DECLARE_LOG(translation);
ORV_DECLARE_LOG(attribution);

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

// Outside the namespace so that ORV_LOG(name) works everywhere.
using orvelle::orvLog_dictation;
using orvelle::orvLog_hotkey;
using orvelle::orvLog_notch;
using orvelle::orvLog_selection;
using orvelle::orvLog_insert;
using orvelle::orvLog_replace;
using orvelle::orvLog_history;
using orvelle::orvLog_updates;
using orvelle::orvLog_translation;
using orvelle::orvLog_attribution;
