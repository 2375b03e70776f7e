#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/TokenProviding.h"
#include "core/TranscriptionTypes.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <expected>
#include <memory>
#include <optional>

namespace orvelle::services {

// Sends one prepared request to the gateway's HTTP API with a bearer token; when the gateway says the
// token expired (401 "token_expired") it asks for a fresh one and tries exactly once more.
class AuthorizedRequestPerformer {
public:
    // Attempts end after the request timeout on `clock`.
    AuthorizedRequestPerformer(QNetworkAccessManager* session, std::shared_ptr<TokenProviding> tokens, Clock& clock)
        : session_(session), tokens_(std::move(tokens)), clock_(&clock) {}

    Async<std::expected<QByteArray, TransportError>> perform(const QNetworkRequest& request, const QByteArray& method,
                                                             const std::optional<QByteArray>& body = std::nullopt) const;

    void setRequestTimeout(Duration timeout) { timeout_ = timeout; }

private:
    QPointer<QNetworkAccessManager> session_;
    std::shared_ptr<TokenProviding> tokens_;
    Clock* clock_;
    Duration timeout_ = std::chrono::seconds(60);
};

}  // namespace orvelle::services
