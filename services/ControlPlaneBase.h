#pragma once

#include <QUrl>

#include "core/UserDefaults.h"

#include <optional>

namespace orvelle {

// The address the composition root gives the control-plane transport: the one given, else the address
// resolved from the user's settings, else the environment's built-in one.
QUrl controlPlaneBase(const std::optional<QUrl>& given, const UserDefaults& defaults);

}  // namespace orvelle
