#pragma once

#include "core/ServiceAddress.h"
#include "core/UserDefaults.h"

#include <QUrl>

#include <optional>

namespace orvelle::services {

// The address the composition root gives the control-plane transport: the one given, else the address
// resolved from the user's settings, else the environment's built-in one.
QUrl controlPlaneBase(const std::optional<QUrl>& given, const UserDefaults& defaults);

// The control-plane address in force at each read (resolved as above, nothing given): an address switched
// while the program runs moves the next request. `defaults` must outlive every copy.
ServiceAddress controlPlaneAddress(const UserDefaults& defaults);

}  // namespace orvelle::services
