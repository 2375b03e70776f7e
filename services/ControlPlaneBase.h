#pragma once

#include <QUrl>

#include <optional>

namespace orvelle {

// The address a model uses: the one given, else the resolved control-plane address, else the
// environment's built-in one.
QUrl controlPlaneBase(const std::optional<QUrl>& given);

}  // namespace orvelle
