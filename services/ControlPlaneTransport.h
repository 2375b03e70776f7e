#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/ServiceAddress.h"
#include "core/TokenProviding.h"
#include "services/ControlPlaneFailure.h"
#include "services/JsonReader.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace orvelle::services {

// Process-wide header values sent with every control-plane attempt while set. Guarded: telemetry start-up
// writes them while requests may read them.
namespace TelemetryProject {
std::optional<QString> value();
void setValue(std::optional<QString> v);
}  // namespace TelemetryProject
namespace ClientPlatform {
std::optional<QString> value();
void setValue(std::optional<QString> v);
}  // namespace ClientPlatform

// The authenticated JSON request path to the control plane: joins the path to the base address, sends
// with a bearer token, maps the status, and after a rejected token (401) asks for a newer one and tries
// exactly once more. A value, copied freely; each call is independent. Used on the session's thread.
class ControlPlaneTransport {
public:
    // No answer of the control plane comes near this; a larger one is not read (a success is then a
    // malformed answer, a failure its status's own), so it costs the window no copying or parsing.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    // Attempts end after the request timeout on `clock`, which also dates the error log's entries.
    // Each request goes to the address `base` gives when the request starts.
    ControlPlaneTransport(ServiceAddress base, QNetworkAccessManager* session, std::shared_ptr<TokenProviding> tokens,
                          Clock& clock);

    QUrl base() const { return base_.current(); }
    QNetworkAccessManager* session() const { return session_; }
    const std::shared_ptr<TokenProviding>& tokens() const { return tokens_; }
    Clock& clock() const { return *clock_; }

    // The answer body of a 2xx status, or the failure. Records nothing.
    Async<ControlPlaneResult<QByteArray>> send(const QString& method, const QString& path,
                                               const std::optional<QByteArray>& body = std::nullopt) const;

    // send, then decode the body as T (T::fromJson); failures are recorded in the API error log.
    template <typename T>
    Async<ControlPlaneResult<T>> sendDecoding(const QString& method, const QString& path,
                                              const std::optional<QByteArray>& body = std::nullopt) const {
        typename Async<ControlPlaneResult<T>>::Promise promise;
        const ControlPlaneTransport self = *this;
        promise.follow(send(method, path, body), [promise, self, method, path](ControlPlaneResult<QByteArray> r) {
            promise.resolve(self.decodeAnswer<T>(method, path, r));
        });
        return promise.future();
    }

    // Decodes the answer of a send as T, recording a failure or an unreadable body.
    template <typename T>
    ControlPlaneResult<T> decodeAnswer(const QString& method, const QString& path,
                                       const ControlPlaneResult<QByteArray>& answer) const {
        if (!answer) {
            recordFailure(method, path, answer.error());
            return std::unexpected(answer.error());
        }
        auto value = json::decodeValue<T>(*answer);
        if (!value) {
            recordFailure(method, path, ControlPlaneFailure::malformedResponse());
            return std::unexpected(ControlPlaneFailure::malformedResponse());
        }
        return std::move(*value);
    }

    // send, ignoring the answer body; a failure is recorded.
    Async<ControlPlaneResult<Done>> sendIgnoringAnswer(const QString& method, const QString& path,
                                                       const std::optional<QByteArray>& body = std::nullopt) const;

    // Writes one entry into the API error log (nothing for a cancellation).
    void recordFailure(const QString& method, const QString& path, const ControlPlaneFailure& failure) const;

    // The limit of one attempt; 60 s unless a test shortens it.
    void setRequestTimeout(Duration timeout) { timeout_ = timeout; }
    Duration requestTimeout() const { return timeout_; }

    // The outcome of an answer (status and body), as the transport maps it.
    static ControlPlaneResult<QByteArray> mapStatus(int status, const QByteArray& body);

private:
    ServiceAddress base_;
    QPointer<QNetworkAccessManager> session_;
    std::shared_ptr<TokenProviding> tokens_;
    Clock* clock_;  // a pointer, so the transport stays a copyable value
    Duration timeout_ = std::chrono::seconds(60);
};

}  // namespace orvelle::services
