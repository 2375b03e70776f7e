/*
 * Stands in for the preferences service in tests, keeping one configuration in memory. The
 * constructor installs handle as the server's handler, which routes each request to the stored
 * document, the persona answer, save or an error status. An accepted save becomes what the next
 * read returns. One mutex guards the configuration, the records and the scripted delay and
 * failures, so requests and the test's own calls may come from different threads.
 */
#include "services/testsupport/PreferencesDocumentPeer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle::testing {

namespace {
const QString kPath = QStringLiteral("/api/v1/preferences");
const QByteArray kUser = "user-1";
}  // namespace

// Parsing and writing again evens out spacing and key order, since QJsonObject keeps its keys
// sorted: {"b":1, "a":2} becomes {"a":2,"b":1}. Two texts can then be compared byte by byte.
QByteArray PreferencesDocumentPeer::canonical(const QByteArray& objectText) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(objectText, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    return document.toJson(QJsonDocument::Compact);
}

PreferencesDocumentPeer::PreferencesDocumentPeer(LoopbackHttpServer& server, const QByteArray& config)
    : server_(server), config_(canonical(config)) {
    // Installed last, when config_ is already set, so the first request finds a document to read.
    server.setHandler([this](const HttpRequest& r) { return handle(r); });
}

PreferencesDocumentPeer::~PreferencesDocumentPeer() { server_.setHandler({}); }

QByteArray PreferencesDocumentPeer::storedConfig() const {
    std::lock_guard lock(mutex_);
    return config_;
}

QList<QByteArray> PreferencesDocumentPeer::saves() const {
    std::lock_guard lock(mutex_);
    return saves_;
}

QStringList PreferencesDocumentPeer::violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

void PreferencesDocumentPeer::delayDocument(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    documentDelay_ = delay;
}

// Replaces what is left of an earlier call. With (503, 2) the next two reads give 503 and the
// third gives the document again.
void PreferencesDocumentPeer::failDocument(int status, int count) {
    std::lock_guard lock(mutex_);
    documentStatus_ = status;
    documentFailures_ = count;
}

// Runs with mutex_ already held by handle, so it must not lock again: std::mutex is not recursive.
// config_ is pasted in as text and therefore has to be a JSON object.
HttpReply PreferencesDocumentPeer::document() const {
    return HttpReply::json(200, R"({"user_id":")" + kUser + R"(","config":)" + config_ + "}");
}

HttpReply PreferencesDocumentPeer::handle(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.method == "GET" && request.path == "/api/v1/persona/me")
        return HttpReply::json(200, R"({"user_id":"user-1","tones":[{"name":"Casual","origin":"preset"},)"
                                    R"({"name":"Formal","origin":"preset"}]})");
    // The path is checked before the method, so a wrong path gives 404 for any method and 405 is
    // left for this path alone.
    if (request.path != kPath) return HttpReply::json(404, "{}");
    if (request.method == "GET") {
        HttpReply reply = documentFailures_ > 0 ? HttpReply::json(documentStatus_, "{}") : document();
        // Only reads of the document use up a scripted failure; saves do not. The delay below
        // applies to failed reads too.
        if (documentFailures_ > 0) --documentFailures_;
        reply.delay = documentDelay_;
        return reply;
    }
    if (request.method == "PUT") return save(request);
    return HttpReply::json(405, "{}");
}

HttpReply PreferencesDocumentPeer::save(const HttpRequest& request) {
    // A refusal only notes its reason: config_ and saves_ stay as they were. The checks below stop
    // at the first fault, so each refused request adds one violation.
    const auto refuse = [this](const QString& why) {
        violations_.append(why);
        return HttpReply::json(422, R"({"detail":"The request was not understood."})");
    };
    if (!request.header("authorization").startsWith("Bearer ")) return refuse(QStringLiteral("no bearer token"));
    // A prefix test, so "application/json; charset=utf-8" passes as well.
    if (!request.header("content-type").startsWith("application/json")) return refuse(QStringLiteral("not JSON"));
    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !body.isObject()) return refuse(QStringLiteral("body is no object"));
    const QJsonObject object = body.object();
    // Compares the whole key list, so an extra key is refused just like a missing one.
    if (object.keys() != QStringList{QStringLiteral("config")}) return refuse(QStringLiteral("body is not {config}"));
    if (!object.value("config").isObject()) return refuse(QStringLiteral("config is no object"));
    config_ = QJsonDocument(object.value("config").toObject()).toJson(QJsonDocument::Compact);
    // Keeps the body byte for byte as received, while config_ holds the rewritten compact form.
    saves_.append(request.body);
    return document();
}

}  // namespace orvelle::testing
