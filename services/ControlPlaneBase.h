#pragma once

#include "core/UserDefaults.h"

#include <QUrl>

#include <optional>

namespace orvelle::services {

// The address the composition root gives the control-plane transport: the one given, else the address
// resolved from the user's settings, else the environment's built-in one.
QUrl controlPlaneBase(const std::optional<QUrl>& given, const UserDefaults& defaults);

}  // namespace orvelle::services
