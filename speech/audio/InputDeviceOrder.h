#pragma once

#include "speech/audio/AudioInputDevice.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvelle::speech {

// How microphones are ordered for the next recording. Pure; any thread.
namespace InputDeviceOrder {

// The chosen device first (when present), then the rest by kind (external, built-in, virtual), then by
// position in the last-working list (most recent first; unlisted after listed), then in the system's order.
std::vector<AudioInputDevice> rank(const std::vector<AudioInputDevice>& devices, const std::optional<QString>& chosenUID,
                                   const QStringList& lastWorking);
// Stably by the position of each device's uid in `uids`; unlisted and empty uids after the listed ones.
std::vector<AudioInputDevice> reordered(const std::vector<AudioInputDevice>& devices, const QStringList& uids);
// `uid` in front of the others, cut to `limit`; an empty uid leaves the list as it is.
QStringList recordWorking(const QString& uid, const QStringList& current, int limit);

}  // namespace InputDeviceOrder

}  // namespace orvelle::speech
