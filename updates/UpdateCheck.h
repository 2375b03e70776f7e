#pragma once

#include "core/Async.h"
#include "services/HttpExchange.h"
#include "updates/UpdateDecision.h"
#include "updates/UpdateSettings.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <functional>
#include <optional>

namespace orvelle::updates {

// The one-shot latest-version check: a single unauthenticated GET whose answer becomes a decision. It
// never fails towards its caller: whatever goes wrong, the decision is `none`.
class UpdateCheck {
public:
    // Sends the request unchanged and hands back what came of it; a transfer that failed is an answer
    // without a status.
    using Fetch = std::function<Async<services::HttpAnswer>(QNetworkRequest)>;

    // The decoded answer of the latest-version resource.
    struct Body {
        QString version;
        qint64 buildNumber = 0;
        std::optional<QString> releaseNotes;
        std::optional<bool> updateAvailable;
        std::optional<bool> updateRequired;

        // Strict: a missing mandatory key or a value of the wrong JSON type gives no body.
        static std::optional<Body> decode(const QByteArray& json);
    };

    UpdateCheck(UpdateSettings settings, Fetch fetch) : settings_(std::move(settings)), fetch_(std::move(fetch)) {}

    const UpdateSettings& settings() const { return settings_; }

    // GET, 10 s, never from a cache.
    QNetworkRequest request() const;
    Async<UpdateDecision> run() const;

    static UpdateDecision decide(const services::HttpAnswer& answer);

private:
    UpdateSettings settings_;
    Fetch fetch_;
};

}  // namespace orvelle::updates
