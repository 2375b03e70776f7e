#pragma once

#include <QUrl>

#include <functional>
#include <utility>

namespace orvelle {

// Where a client sends its requests, read when a request starts: either fixed, or resolved anew on every
// read, so that an address switched while the program runs moves the next request without rebuilding
// the client. A value, copied freely.
class ServiceAddress {
public:
    // A fixed address.
    ServiceAddress(QUrl fixed) : fixed_(std::move(fixed)) {}
    // An address resolved on every read; `resolve` must stay callable as long as any copy lives.
    explicit ServiceAddress(std::function<QUrl()> resolve) : resolve_(std::move(resolve)) {}

    QUrl current() const { return resolve_ ? resolve_() : fixed_; }

    // Equal when both lead to the same address now.
    bool operator==(const ServiceAddress& other) const { return current() == other.current(); }

private:
    QUrl fixed_;
    std::function<QUrl()> resolve_;
};

}  // namespace orvelle
