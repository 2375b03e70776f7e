/*
 * Sends an authenticated request to the control plane and turns what comes back into a body or a
 * ControlPlaneFailure. send obtains a token and hands it to perform for one attempt; after a 401
 * it refreshes the token and performs once more. perform deals with transport errors and leaves
 * the meaning of a status to mapStatus. send itself logs nothing: sendIgnoringAnswer and the
 * decoding templates pass their failures to recordFailure. The two optional header values are
 * shared by the whole process, each behind its own mutex, and are read afresh for each attempt.
 */
#include "services/ControlPlaneTransport.h"

#include "core/APIErrorLog.h"
#include "core/Addresses.h"
#include "services/HttpExchange.h"
#include "services/NetworkingLog.h"
#include "services/TransportErrorMapping.h"

#include <QNetworkRequest>

#include <mutex>

namespace orvelle::services {

namespace {

struct HeaderValue {
    std::mutex mutex;
    std::optional<QString> value;
    // Returns a copy made under the lock, so no caller holds a reference to a string that another
    // thread is replacing.
    std::optional<QString> get() {
        std::lock_guard lock(mutex);
        return value;
    }
    void set(std::optional<QString> v) {
        std::lock_guard lock(mutex);
        value = std::move(v);
    }
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
HeaderValue& telemetryProject() {
    static HeaderValue v;
    return v;
}
HeaderValue& clientPlatform() {
    static HeaderValue v;
    return v;
}

// The "detail" of an error body when it is a string that shows something once trimmed; a blank one
// counts as absent, so the status's own sentence is shown.
std::optional<QString> detail(const QByteArray& body) {
    auto object = json::parseObject(body);
    if (!object) return std::nullopt;
    const QJsonValue d = object->value(QStringLiteral("detail"));
    // A number such as 42 is not turned into text. The blank test does not alter the message,
    // which is returned untrimmed.
    if (!d.isString() || isBlank(d.toString())) return std::nullopt;
    return d.toString();
}

// One attempt with one token.
Async<ControlPlaneResult<QByteArray>> perform(const ControlPlaneTransport& transport, const QUrl& url,
                                              const QString& method, const std::optional<QByteArray>& body,
                                              const QString& token) {
    using Result = ControlPlaneResult<QByteArray>;
    // Checked before the header is built, so the token is never put into such a request. Reporting
    // connectionFailed, not tokenExpired, also keeps send from refreshing and trying again.
    if (!addresses::mayCarryCredentials(url)) {
        ORV_LOG_ERROR(controlPlane) << "refusing to send a bearer token in plain text to " << url.host()
                                    << " — use https or a loopback address";
        return Async<Result>::ready(std::unexpected(ControlPlaneFailure::transport(TransportError::connectionFailed())));
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (auto project = TelemetryProject::value()) request.setRawHeader("X-Telemetry-Project", project->toUtf8());
    if (auto platform = ClientPlatform::value()) request.setRawHeader("X-Client-Platform", platform->toUtf8());
    if (body) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return performHttp(transport.clock(), transport.session(), request, method.toUtf8(), body, transport.requestTimeout(),
                       ControlPlaneTransport::maxAnswerBytes)
        .map([](HttpAnswer answer) -> Result {
            // The order matters: a cancelled exchange is told apart first, then one that ended
            // without a status, and only after that may answer.status be dereferenced.
            if (answer.cancelled) return std::unexpected(ControlPlaneFailure::transport(TransportError::cancelled()));
            if (!answer.status) {
                const RequestError error = UrlLoadingError{answer.error};
                return std::unexpected(ControlPlaneFailure::transport(TransportErrorMapping::map(error)));
            }
            // Only an oversized success is malformed. An oversized 503 goes on to mapStatus and
            // stays "unavailable".
            if (answer.tooLarge && answer.isSuccess()) return std::unexpected(ControlPlaneFailure::malformedResponse());
            return ControlPlaneTransport::mapStatus(*answer.status, answer.body);
        });
}

}  // namespace

std::optional<QString> TelemetryProject::value() { return telemetryProject().get(); }
void TelemetryProject::setValue(std::optional<QString> v) { telemetryProject().set(std::move(v)); }
std::optional<QString> ClientPlatform::value() { return clientPlatform().get(); }
void ClientPlatform::setValue(std::optional<QString> v) { clientPlatform().set(std::move(v)); }

ControlPlaneTransport::ControlPlaneTransport(ServiceAddress base, QNetworkAccessManager* session,
                                             std::shared_ptr<TokenProviding> tokens, Clock& clock)
    : base_(std::move(base)), session_(session), tokens_(std::move(tokens)), clock_(&clock) {}

ControlPlaneResult<QByteArray> ControlPlaneTransport::mapStatus(int status, const QByteArray& body) {
    if (status >= 200 && status <= 299) return body;
    // The body is parsed only when a branch calls this, so a 500 with a detail never has it read.
    const auto message = [&body](const char* fallback) {
        return detail(body).value_or(QString::fromUtf8(fallback));
    };
    switch (status) {
    case 400: return std::unexpected(ControlPlaneFailure::unknownTool(message("That tool is not supported.")));
    // send recognises a rejected token by exactly this failure; mapping 401 to anything else would
    // end the refresh and retry.
    case 401: return std::unexpected(ControlPlaneFailure::transport(TransportError::tokenExpired()));
    // A refusal of this one request, not of the session: no refresh, no sign-out.
    case 403: return std::unexpected(ControlPlaneFailure::refused(message("That is not available."), 403));
    case 404:
    case 410: return std::unexpected(ControlPlaneFailure::refused(message("That is not available.")));
    case 409: return std::unexpected(ControlPlaneFailure::conflict(message("That is already in progress.")));
    case 503:
        return std::unexpected(
            ControlPlaneFailure::unavailable(message("The connection service is unavailable. Try again shortly.")));
    // Redirects land here too: a 302 becomes unexpectedStatus(302).
    default: return std::unexpected(ControlPlaneFailure::unexpectedStatus(status));
    }
}

Async<ControlPlaneResult<QByteArray>> ControlPlaneTransport::send(const QString& method, const QString& path,
                                                                  const std::optional<QByteArray>& body) const {
    using Result = ControlPlaneResult<QByteArray>;
    Async<Result>::Promise promise;
    // Plain concatenation, so the path must bring its leading slash and be percent-encoded
    // already. StrictMode makes a raw space invalid instead of repairing it. The address is read
    // once, so a retry goes to the same place even if the setting changes meanwhile.
    const QUrl url(base().toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!url.isValid() || !tokens_) {
        promise.resolve(std::unexpected(ControlPlaneFailure::malformedResponse()));
        return promise.future();
    }
    // The callbacks run after this method has returned, so they hold a copy of the transport and
    // not `this`. The copy also keeps the token provider alive.
    const ControlPlaneTransport self = *this;
    const auto expired = [] { return Result(std::unexpected(ControlPlaneFailure::transport(TransportError::tokenExpired()))); };
    const auto cancelled = [] { return Result(std::unexpected(ControlPlaneFailure::transport(TransportError::cancelled()))); };

    promise.follow(tokens_->token(), [=](TokenResult token) {
        if (promise.cancelRequested()) return promise.resolve(cancelled());
        // Any token failure other than a cancellation counts as an expired session, and no request
        // is sent.
        if (!token) return promise.resolve(isCancellation(token.error()) ? cancelled() : expired());
        const QString used = *token;
        promise.follow(perform(self, url, method, body, used), [=](Result first) {
            const bool rejected = !first && first.error().isTransport(TransportError::Kind::tokenExpired);
            // A success, or any failure but a 401, ends the call here.
            if (!rejected || promise.cancelRequested()) return promise.resolve(first);
            // Passes the very token that was refused, so the provider can tell which one needs
            // replacing.
            promise.follow(self.tokens_->refresh(used), [=](TokenResult fresh) {
                if (promise.cancelRequested()) return promise.resolve(cancelled());
                if (!fresh) return promise.resolve(isCancellation(fresh.error()) ? cancelled() : expired());
                // The second answer is final whatever it is; another 401 goes to the caller as
                // tokenExpired, which bounds the call at two attempts.
                promise.follow(perform(self, url, method, body, *fresh), [=](Result second) { promise.resolve(second); });
            });
        });
    });
    return promise.future();
}

Async<ControlPlaneResult<Done>> ControlPlaneTransport::sendIgnoringAnswer(const QString& method, const QString& path,
                                                                         const std::optional<QByteArray>& body) const {
    const ControlPlaneTransport self = *this;
    return send(method, path, body).map([self, method, path](ControlPlaneResult<QByteArray> r) -> ControlPlaneResult<Done> {
        if (!r) {
            self.recordFailure(method, path, r.error());
            return std::unexpected(r.error());
        }
        // The body is dropped unparsed, so a 202 with plain text is a success.
        return Done{};
    });
}

void ControlPlaneTransport::recordFailure(const QString& method, const QString& path,
                                          const ControlPlaneFailure& failure) const {
    // Has to come before the switch, which would label a cancellation "no response".
    if (failure.isTransport(TransportError::Kind::cancelled)) return;
    QString code;
    switch (failure.kind()) {
    case ControlPlaneFailure::Kind::unknownTool: code = QStringLiteral("400"); break;
    case ControlPlaneFailure::Kind::conflict: code = QStringLiteral("409"); break;
    case ControlPlaneFailure::Kind::unavailable: code = QStringLiteral("503"); break;
    case ControlPlaneFailure::Kind::refused:
        // 404 and 410 are both stored without their status, so the label cannot tell them apart.
        code = failure.status() == 403 ? QStringLiteral("403") : QStringLiteral("404 or 410");
        break;
    case ControlPlaneFailure::Kind::unexpectedStatus: code = QString::number(failure.status()); break;
    case ControlPlaneFailure::Kind::malformedResponse: code = QStringLiteral("unreadable body"); break;
    case ControlPlaneFailure::Kind::transport:
        code = failure.isTransport(TransportError::Kind::tokenExpired) ? QStringLiteral("401/403 or no token")
                                                                        : QStringLiteral("no response");
        break;
    }
    // For example, a 503 on GET /p gives "GET /p → 503".
    const QString summary = method + u' ' + path + QStringLiteral(" \u2192 ") + code;
    const QString detailText = failure.debugDescription() + QStringLiteral(" \u2014 ") + failure.errorDescription();
    APIErrorLog::record(QStringLiteral("Control plane"), summary, detailText, clock_->wallNow());
}

}  // namespace orvelle::services
