/*
 * Supplies what service tests run against: scripted tokens, a capture of the API error log, trust
 * for the loopback certificate, and a fixture joining these to a transport. Two builders make the
 * JSON of connection listings. Token answers are ready at once, so they add no waiting of their
 * own.
 */
#include "services/testsupport/ServiceTestSupport.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace orvelle::testing {

Async<TokenResult> ScriptedTokens::token() {
    ++tokenCalls;
    return Async<TokenResult>::ready(current);
}

// Notes the rejected token even when the script has run out, which then gives a noToken failure.
// It leaves current alone, so token() keeps its old answer until the test changes it.
Async<TokenResult> ScriptedTokens::refresh(const QString& rejected) {
    rejectedTokens.append(rejected);
    if (refreshes.empty()) return Async<TokenResult>::ready(std::unexpected(TokenError(IdentityTokenFailure::noToken)));
    TokenResult r = refreshes.front();
    refreshes.pop_front();
    return Async<TokenResult>::ready(r);
}

ErrorLogCapture::ErrorLogCapture() {
    // The sink holds this, so the destructor has to clear it before entries_ goes away.
    APIErrorLog::setSink([this](const APIErrorLog::Entry& e) {
        std::lock_guard lock(mutex_);
        entries_.append(e);
    });
}

ErrorLogCapture::~ErrorLogCapture() { APIErrorLog::setSink({}); }

QList<APIErrorLog::Entry> ErrorLogCapture::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

QStringList ErrorLogCapture::summaries() const {
    QStringList out;
    // entries() locks and returns a copy; taking mutex_ here as well would lock it twice.
    for (const auto& e : entries()) out.append(e.summary);
    return out;
}

void trustTestCertificate() {
    // A static local is initialised once, even with several threads, so repeated fixtures add the
    // certificate only once.
    static const bool done = [] {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromData(LoopbackHttpServer::certificatePem()));
        QSslConfiguration::setDefaultConfiguration(ssl);
        return true;
    }();
    (void)done;
}

// Members are built in the order declared, so server, session and tokens exist before transport
// takes them and outlive it.
ControlPlaneFixture::ControlPlaneFixture(LoopbackHttpServer::Tls tls)
    : server(tls), transport(QUrl(server.baseUrl()), &session, tokens) {
    if (tls == LoopbackHttpServer::Tls::SelfSigned) trustTestCertificate();
}

HttpRequest ControlPlaneFixture::onlyRequest() const {
    const auto requests = server.requests();
    // EXPECT_EQ lets the test go on, so an empty list still needs an answer below.
    EXPECT_EQ(requests.size(), 1);
    return requests.isEmpty() ? HttpRequest{} : requests.first();
}

// The arguments are pasted in unescaped and must not contain quotes. A null status leaves its key
// out.
QByteArray connectionJson(const char* tool, bool healthy, const char* status) {
    QByteArray out = QByteArray(R"({"tool":")") + tool + R"(","account_id":"a","authorized_scopes":[],"healthy":)" +
                     (healthy ? "true" : "false");
    if (status) out += QByteArray(R"(,"status":")") + status + "\"";
    return out + "}";
}

QByteArray connectionsSnapshotJson(const QList<QByteArray>& connections) {
    return R"({"external_id":"e","connections":[)" + QList<QByteArray>(connections).join(',') + "]}";
}

}  // namespace orvelle::testing
