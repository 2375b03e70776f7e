#pragma once

#include "core/APIErrorLog.h"
#include "core/Async.h"
#include "core/TokenProviding.h"
#include "services/ControlPlaneTransport.h"
#include "testing/EventLoop.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ManualClock.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace orvelle::testing {

// Runs the event loop until the operation resolves, and gives its value.
template <typename T>
T await(const Async<T>& operation, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::optional<T> value;
    operation.then([&value](T v) { value.emplace(std::move(v)); });
    waitUntil([&] { return value.has_value(); }, timeout);
    if (!value) throw std::runtime_error("operation did not finish");
    return std::move(*value);
}

// A token source that gives scripted answers and counts its calls.
class ScriptedTokens final : public TokenProviding {
public:
    explicit ScriptedTokens(QString token = QStringLiteral("token-1")) : current(std::move(token)) {}
    Async<TokenResult> token() override;
    Async<TokenResult> refresh(const QString& rejected) override;

    TokenResult current;                  // what token() gives
    std::deque<TokenResult> refreshes;    // what refresh() gives, in order; then tokenExpired-like failure
    QStringList rejectedTokens;           // what refresh() was told
    int tokenCalls = 0;
};

// Collects the API error log's entries while it lives.
class ErrorLogCapture {
public:
    ErrorLogCapture();
    ~ErrorLogCapture();
    QList<APIErrorLog::Entry> entries() const;
    QStringList summaries() const;

private:
    mutable std::mutex mutex_;
    QList<APIErrorLog::Entry> entries_;
};

// A loopback control-plane server (HTTP, or HTTPS with the test certificate trusted), a session, a token
// source, a manual clock and a transport on them.
struct ControlPlaneFixture {
    explicit ControlPlaneFixture(LoopbackHttpServer::Tls tls = LoopbackHttpServer::Tls::None);
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    ManualClock clock;
    std::shared_ptr<ScriptedTokens> tokens = std::make_shared<ScriptedTokens>();
    services::ControlPlaneTransport transport;
    ErrorLogCapture errors;

    // The one request the server received.
    HttpRequest onlyRequest() const;
};

// A connection of the connections listing as the control plane sends it, and a listing of them.
QByteArray connectionJson(const char* tool, bool healthy, const char* status = nullptr);
QByteArray connectionsSnapshotJson(const QList<QByteArray>& connections);

// Makes every new TLS connection of the process trust the loopback test certificate.
void trustTestCertificate();

}  // namespace orvelle::testing
