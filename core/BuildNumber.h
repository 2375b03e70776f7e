#pragma once

#include <QStringView>

#include <optional>

namespace orvelle {

// A build number as the release tools write it: an optional "+" or "-", then ASCII digits only, within
// the signed 64-bit range. "+812" → 812; "1.2.3", "", "+", " 812" and overflow → absent.
std::optional<qint64> parseBuildNumber(QStringView text);

}  // namespace orvelle
