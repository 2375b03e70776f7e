/*
 * Orders input devices by preference and maintains the list of recently working ones that feeds
 * this order. All functions return new lists and leave their arguments unchanged.
 */
#include "speech/audio/InputDeviceOrder.h"

#include <algorithm>
#include <limits>

namespace orvelle::speech::InputDeviceOrder {

namespace {

// Unknown and empty uids share the largest position, so they sort last and, being equal, keep
// their incoming order.
qsizetype positionIn(const QStringList& uids, const QString& uid) {
    if (uid.isEmpty()) return std::numeric_limits<qsizetype>::max();
    const qsizetype at = uids.indexOf(uid);
    return at < 0 ? std::numeric_limits<qsizetype>::max() : at;
}

}  // namespace

std::vector<AudioInputDevice> rank(const std::vector<AudioInputDevice>& devices, const std::optional<QString>& chosenUID,
                                   const QStringList& lastWorking) {
    std::optional<AudioInputDevice> chosen;
    // An empty uid names no device: it would pick the first device whose uid is unreadable and list it twice.
    if (chosenUID && !chosenUID->isEmpty()) {
        auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == *chosenUID; });
        if (it != devices.end()) chosen = *it;
    }
    std::vector<AudioInputDevice> rest;
    // Drops every entry with the chosen uid, so duplicates of it vanish too.
    for (const auto& d : devices)
        if (!chosen || d.uid.isEmpty() || d.uid != chosen->uid) rest.push_back(d);
    // A stable sort keeps the system's order as the last key.
    std::stable_sort(rest.begin(), rest.end(), [&](const AudioInputDevice& a, const AudioInputDevice& b) {
        // Kind outweighs history: a device that worked recently moves up only among its own kind.
        if (a.kind != b.kind) return a.kind < b.kind;
        return positionIn(lastWorking, a.uid) < positionIn(lastWorking, b.uid);
    });
    // The chosen device leads whatever its kind.
    if (chosen) rest.insert(rest.begin(), *chosen);
    return rest;
}

std::vector<AudioInputDevice> reordered(const std::vector<AudioInputDevice>& devices, const QStringList& uids) {
    std::vector<AudioInputDevice> out = devices;
    std::stable_sort(out.begin(), out.end(), [&](const AudioInputDevice& a, const AudioInputDevice& b) {
        return positionIn(uids, a.uid) < positionIn(uids, b.uid);
    });
    return out;
}

// Moves the uid to the front without repeating it: "b" into [a, b, c] with limit 2 gives [b, a].
QStringList recordWorking(const QString& uid, const QStringList& current, int limit) {
    if (uid.isEmpty()) return current;
    QStringList out{uid};
    for (const auto& entry : current)
        if (entry != uid) out.append(entry);
    // A negative limit is treated as 0 and gives an empty list.
    return out.mid(0, std::max(0, limit));
}

}  // namespace orvelle::speech::InputDeviceOrder
