/*
 * Asks the service for the latest version and turns the answer into a decision: none, available or
 * required. run hands the request to the supplied fetch and resolves its promise through decide,
 * which needs status 200 and a body that Body::decode accepts.
 */
#include "updates/UpdateCheck.h"

#include "core/ObjectReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle::updates {

std::optional<UpdateCheck::Body> UpdateCheck::Body::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    json::ObjectReader reader(document.object());
    Body body;
    body.version = reader.string(QStringLiteral("version"));
    body.buildNumber = reader.integer(QStringLiteral("build_number"));
    body.releaseNotes = reader.optString(QStringLiteral("release_notes"));
    body.updateAvailable = reader.optBoolean(QStringLiteral("update_available"));
    body.updateRequired = reader.optBoolean(QStringLiteral("update_required"));
    // One check after all the reads covers every field, so a partly filled body never leaves this
    // function.
    if (!reader.ok()) return std::nullopt;
    return body;
}

QNetworkRequest UpdateCheck::request() const {
    QNetworkRequest request(settings_.latestURL());
    request.setTransferTimeout(10'000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

UpdateDecision UpdateCheck::decide(const services::HttpAnswer& answer) {
    if (answer.status != 200) return UpdateDecision::none();
    const auto body = Body::decode(answer.body);
    if (!body) return UpdateDecision::none();
    // Notes that are absent or null become an empty string.
    const UpdateOffer offer{body->version, body->buildNumber, body->releaseNotes.value_or(QString())};
    // Tested before updateAvailable, so a required update wins even when the answer says that none
    // is available.
    if (body->updateRequired.value_or(false)) return UpdateDecision::required(offer);
    if (body->updateAvailable.value_or(false)) return UpdateDecision::available(offer);
    return UpdateDecision::none();
}

Async<UpdateDecision> UpdateCheck::run() const {
    // Without a fetch the future is ready at once, and no request is built.
    if (!fetch_) return Async<UpdateDecision>::ready(UpdateDecision::none());
    Async<UpdateDecision>::Promise promise;
    promise.follow(fetch_(request()), [promise](services::HttpAnswer answer) { promise.resolve(decide(answer)); });
    return promise.future();
}

}  // namespace orvelle::updates
