#pragma once

#include <QUrl>

// The terms of service and the privacy policy: the sign-in and profile screens link to them, and
// telemetry tells a click on one from a click on the other by these addresses.
namespace orvelle::legalLinks {

const QUrl& terms();
const QUrl& privacy();

}  // namespace orvelle::legalLinks
