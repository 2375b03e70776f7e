/*
 * Reports an install, claims download tokens for an account, and cleans what the service says
 * about where the install came from. The report is a plain request built here, so it carries no
 * credential, while the claim goes through the control-plane transport, which is given the tokens.
 * Report answers are read leniently: once the status says it landed, an unusable body, label or id
 * is left out and does not turn it into a failure.
 */
#include "services/AttributionClient.h"

#include "core/Text.h"
#include "services/HttpExchange.h"

#include <QJsonArray>

namespace orvelle::services {

namespace {

bool droppedScalar(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

QString cleanLabel(const QString& raw) {
    QString kept;
    // Works on whole Unicode scalars, so a surrogate pair is split neither here nor by the cut
    // below.
    for (char32_t c : raw.toUcs4())
        if (!droppedScalar(c)) kept += QString::fromUcs4(&c, 1);
    // Trimmed after the dropping, so a space that stood before a removed newline goes too, and
    // before the cut, so padding does not use up the 150.
    const QList<uint> scalars = text::trimmed(kept).toUcs4();
    const auto count = std::min<qsizetype>(scalars.size(), Campaign::maxLabelLength);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), count);
}

}  // namespace

std::optional<Campaign> Campaign::fromAnswer(const QJsonObject& campaign) {
    Campaign c;
    // Looks up the known keys instead of walking the answer, so other keys are ignored; a label
    // that is not a string is skipped without harm to the rest.
    for (const QString& key : labelKeys) {
        const QJsonValue v = campaign.value(key);
        if (!v.isString()) continue;
        const QString label = cleanLabel(v.toString());
        if (!label.isEmpty()) c.labels.insert(key, label);
    }
    if (c.labels.isEmpty()) return std::nullopt;
    return c;
}

// Reads back what toJson writes. Unlike fromAnswer, it neither cleans the labels nor limits the
// keys, and a single label that is not a string rejects the whole value.
std::optional<Campaign> Campaign::fromJson(const QJsonValue& v) {
    const QJsonObject labels = v.toObject().value(QStringLiteral("labels")).toObject();
    Campaign c;
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        c.labels.insert(it.key(), it.value().toString());
    }
    // A missing or wrongly typed value becomes an empty object above and passes the loop
    // unnoticed, so it has to be turned away here.
    if (!v.toObject().value(QStringLiteral("labels")).isObject()) return std::nullopt;
    return c;
}

QJsonObject Campaign::toJson() const {
    QJsonObject labelsObject;
    for (auto it = labels.begin(); it != labels.end(); ++it) labelsObject.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("labels"), labelsObject}};
}

std::optional<QString> AttributionClient::readWebDeviceID(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QString id = value.toString();
    if (id.size() < 8 || id.size() > 80) return std::nullopt;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        // The ranges are spelled out because QChar's own letter and digit tests also accept other
        // scripts, such as é.
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!ok) return std::nullopt;
    }
    return id;
}

// base is copied into base_ before it is moved into transport_. That holds only while base_ is
// declared first, since members are initialised in the order of declaration.
AttributionClient::AttributionClient(ServiceAddress base, QNetworkAccessManager* session, std::shared_ptr<TokenProviding> tokens,
                                     Clock& clock)
    : base_(base), session_(session), transport_(std::move(base), session, std::move(tokens), clock) {}

Async<InstallReport> AttributionClient::reportInstall(const QStringList& tokens, const QString& project,
                                                      std::optional<qint64> appBuild) const {
    // Strict parsing makes a malformed address invalid, which ends as notLanded before a request
    // is sent.
    const QUrl url(base_.current().toString(QUrl::FullyEncoded) + QStringLiteral("/app/installs"), QUrl::StrictMode);
    if (!url.isValid()) return Async<InstallReport>::ready(InstallReport::notLanded());
    QJsonObject body{{QStringLiteral("tokens"), QJsonArray::fromStringList(tokens)},
                     {QStringLiteral("project"), project},
                     {QStringLiteral("campaign"), true},
                     {QStringLiteral("web_id"), true}};
    if (appBuild) body.insert(QStringLiteral("app_build"), *appBuild);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Only 200 and 204 count as landed; no status at all, or another one such as 201, does not.
    // The callback captures nothing, so it does not need the client to be alive when the answer
    // comes.
    return performHttp(transport_.clock(), session_, request, "POST", json::compact(body), timeout_).map([](HttpAnswer answer) {
        if (!answer.status) return InstallReport::notLanded();
        if (*answer.status == 204) return InstallReport::landedWith(std::nullopt, std::nullopt);
        if (*answer.status != 200) return InstallReport::notLanded();
        auto object = json::parseObject(answer.body);
        if (!object) return InstallReport::landedWith(std::nullopt, std::nullopt);
        const QJsonValue campaign = object->value(QStringLiteral("campaign"));
        return InstallReport::landedWith(
            campaign.isObject() ? Campaign::fromAnswer(campaign.toObject()) : std::nullopt,
            readWebDeviceID(object->value(QStringLiteral("web_device_id"))));
    });
}

Async<bool> AttributionClient::claim(const QStringList& tokens, const QString& project) const {
    const QJsonObject body{{QStringLiteral("tokens"), QJsonArray::fromStringList(tokens)},
                           {QStringLiteral("project"), project}};
    // Any outcome without a value becomes the same false, so the caller cannot tell a refusal from
    // a lost connection.
    return transport_.sendIgnoringAnswer("POST", QStringLiteral("/api/v1/attribution/claim"), json::compact(body))
        .map([](ControlPlaneResult<Done> r) { return r.has_value(); });
}

}  // namespace orvelle::services
