/*
 * Drives the scripted loopback server with a real QNetworkAccessManager, over plain HTTP and over
 * TLS. Each test starts its own server, scripts the replies, then sends requests through fetch,
 * which turns Qt's asynchronous reply into a plain Result by waiting for it to finish. The server
 * answers on its own thread, so the tests never have to pump it.
 */
#include "testing/EventLoop.h"
#include "testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

using namespace std::chrono_literals;
using orvelle::testing::HttpReply;
using orvelle::testing::LoopbackHttpServer;

namespace {

struct Result {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The 2 s transfer timeout is shorter than the 5 s wait, so against a silent server Qt aborts the
// reply first and the caller gets a real network error instead of an unfinished reply.
Result fetch(QNetworkAccessManager& nam, QNetworkRequest req, const QByteArray& verb = "GET",
             const QByteArray& body = {}) {
    req.setTransferTimeout(2000);
    QNetworkReply* reply = nam.sendCustomRequest(req, verb, body);
    orvelle::testing::waitUntil([&] { return reply->isFinished(); }, 5s);
    // Without an HTTP response the attribute is invalid and toInt() gives status 0.
    Result r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    return r;
}

}  // namespace

TEST(LoopbackHttpServer, AnswersFromQueuesThenHandlerAndRecordsRequests) {
    LoopbackHttpServer server;
    // Queued by path alone: the query in the URL below takes no part in the match.
    server.enqueue("POST", "/v1/items", HttpReply::json(201, R"({"id":"a"})"));
    server.setHandler([](const auto& r) { return HttpReply::text(200, "handled " + r.method); });
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server.baseUrl() + "/v1/items?q=a%20b"));
    req.setRawHeader("Authorization", "Bearer t");
    const Result first = fetch(nam, req, "POST", R"({"x":1})");
    // The first POST used up the only queued reply, so the same method and path now reach the
    // handler.
    const Result second = fetch(nam, req, "POST");
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(first.body, R"({"id":"a"})");
    EXPECT_EQ(second.body, "handled POST");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].path, "/v1/items");
    EXPECT_EQ(reqs[0].query, "q=a%20b");
    EXPECT_EQ(reqs[0].header("authorization"), "Bearer t");
    EXPECT_EQ(reqs[0].json()["x"].toInt(), 1);
}

TEST(LoopbackHttpServer, SilentServerTimesOutAndClosedPortRefuses) {
    LoopbackHttpServer server;
    server.setHandler([](const auto&) { return HttpReply::never(); });
    QNetworkAccessManager nam;
    // The connection stays open and silent until the transfer timeout aborts it, which Qt reports
    // as a cancelled operation.
    EXPECT_EQ(fetch(nam, QNetworkRequest(QUrl(server.baseUrl() + "/slow"))).error,
              QNetworkReply::OperationCanceledError);
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpServer::closedPort()));
    EXPECT_EQ(fetch(nam, QNetworkRequest(closed)).error, QNetworkReply::ConnectionRefusedError);
}

TEST(LoopbackHttpServer, ServesTlsToAClientThatTrustsTheTestCertificate) {
    LoopbackHttpServer server(LoopbackHttpServer::Tls::SelfSigned);
    server.setHandler([](const auto&) { return HttpReply::json(200, "{}"); });
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server.baseUrl() + "/secure"));
    EXPECT_NE(fetch(nam, req).error, QNetworkReply::NoError);  // untrusted by default
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Added to the default CAs and set on this request alone, so other requests keep distrusting
    // the certificate.
    ssl.addCaCertificates(QSslCertificate::fromData(LoopbackHttpServer::certificatePem()));
    req.setSslConfiguration(ssl);
    QNetworkAccessManager trusting;  // a fresh manager: the first one caches the failed connection
    const Result r = fetch(trusting, req);
    EXPECT_EQ(r.error, QNetworkReply::NoError);
    EXPECT_EQ(r.status, 200);
}
