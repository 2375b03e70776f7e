#pragma once

#include "services/ControlPlaneTransport.h"
#include "services/Preferences.h"

namespace orvelle::services {

// Reads the preferences document and replaces its configuration.
class PreferencesClient {
public:
    explicit PreferencesClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}
    Async<ControlPlaneResult<Preferences>> fetch() const;
    // Sends the whole configuration; gives the document as the service stored it.
    Async<ControlPlaneResult<Preferences>> save(const JSONObject& config) const;
    const ControlPlaneTransport& transport() const { return transport_; }

private:
    ControlPlaneTransport transport_;
};

}  // namespace orvelle::services
