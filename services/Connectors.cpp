/*
 * Turns the service's JSON into typed values and back, and words the labels shown for a connector.
 * The readers share one pattern: refuse anything that is not an object, read every field through
 * one ObjectReader, and ask ok() once at the end, so that a bad required field refuses the whole
 * value instead of leaving it half filled. Optional fields may be missing, and the writers leave
 * out those that are held as an optional and have no value.
 */
#include "services/Connectors.h"

#include "services/JsonReader.h"
#include "services/TextCapitalised.h"

namespace orvelle::services {

namespace {
std::optional<QUrl> parseURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}
}  // namespace

QString Connector::displayName() const {
    if (slug == u"gmail") return QStringLiteral("Gmail");
    if (slug == u"google_calendar") return QStringLiteral("Calendar");
    if (slug == u"google_drive") return QStringLiteral("Drive");
    QString name = slug;
    // Has to run before underscores become blanks, or "google_" would no longer match. For
    // example, google_my_notes becomes my_notes, then "my notes", and is capitalised last.
    name.remove(QStringLiteral("google_"));
    name.replace(u'_', u' ');
    return capitalised(name);
}

QString Connector::disconnectNotice(const std::optional<Connector>& connector) {
    // The notice can be asked for without a connector, and the sentence then reads "Orvelle stops
    // reading this tool."
    const QString name = connector ? connector->displayName() : QStringLiteral("this tool");
    return QStringLiteral("Orvelle stops reading ") + name + QStringLiteral(". Words it has learned stay in ") +
           QStringLiteral("your dictionary.\n\n") +
           QStringLiteral("To remove Google access too, go to myaccount.google.com/connections.");
}

std::optional<Connector> Connector::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Connector c;
    c.tool = r.string(QStringLiteral("tool"));
    c.slug = r.string(QStringLiteral("slug"));
    // A missing buys or calls becomes empty text, so callers need not tell missing from empty.
    c.buys = r.optString(QStringLiteral("buys")).value_or(QString());
    c.calls = r.optString(QStringLiteral("calls")).value_or(QString());
    // An address that does not parse costs only the logo. The connector itself is still returned.
    if (auto logo = r.optString(QStringLiteral("logo_url"))) c.logoURL = parseURL(*logo);
    if (!r.ok()) return std::nullopt;
    return c;
}

QJsonObject Connector::toJson() const {
    QJsonObject o{{QStringLiteral("tool"), tool}, {QStringLiteral("slug"), slug},
                  {QStringLiteral("buys"), buys}, {QStringLiteral("calls"), calls}};
    // Fully encoded, so that the strict parse in fromJson can read the address back.
    if (logoURL) o.insert(QStringLiteral("logo_url"), logoURL->toString(QUrl::FullyEncoded));
    return o;
}

// The match is exact, letter case included: "Synced" gives unknown. The received word is kept in
// every case, so toJson() writes back what came in.
Connection::SyncStatus Connection::SyncStatus::fromRaw(const QString& raw) {
    if (raw == u"pending") return {Kind::pending, raw};
    if (raw == u"syncing") return {Kind::syncing, raw};
    if (raw == u"synced") return {Kind::synced, raw};
    if (raw == u"failed") return {Kind::failed, raw};
    return {Kind::unknown, raw};
}

// Goes through fromRaw so that kind and word agree, which makes of(synced) equal to a status read
// as "synced". Unknown has no word of its own, and as == compares words too, it differs from a
// status read as "paused".
Connection::SyncStatus Connection::SyncStatus::of(Kind kind) {
    switch (kind) {
    case Kind::pending: return fromRaw(QStringLiteral("pending"));
    case Kind::syncing: return fromRaw(QStringLiteral("syncing"));
    case Kind::synced: return fromRaw(QStringLiteral("synced"));
    case Kind::failed: return fromRaw(QStringLiteral("failed"));
    case Kind::unknown: break;
    }
    return {Kind::unknown, QString()};
}

std::optional<Connection> Connection::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Connection c;
    c.tool = r.string(QStringLiteral("tool"));
    c.accountId = r.string(QStringLiteral("account_id"));
    c.authorizedScopes = r.stringArray(QStringLiteral("authorized_scopes"));
    c.healthy = r.boolean(QStringLiteral("healthy"));
    // A missing status stays empty, which is different from unknown: unknown means that a word
    // came and was not recognised.
    if (auto status = r.optString(QStringLiteral("status"))) c.status = SyncStatus::fromRaw(*status);
    if (!r.ok()) return std::nullopt;
    return c;
}

QJsonObject Connection::toJson() const {
    QJsonObject o{{QStringLiteral("tool"), tool},
                  {QStringLiteral("account_id"), accountId},
                  {QStringLiteral("authorized_scopes"), QJsonArray::fromStringList(authorizedScopes)},
                  {QStringLiteral("healthy"), healthy}};
    if (status) o.insert(QStringLiteral("status"), status->rawValue());
    return o;
}

std::optional<ConnectStart> ConnectStart::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    ConnectStart s;
    // Kept as text until the other fields have been checked, because it still has to be parsed.
    const QString url = r.string(QStringLiteral("connect_url"));
    // Stored as received and not parsed as a time.
    s.expiresAt = r.string(QStringLiteral("expires_at"));
    s.tool = r.string(QStringLiteral("tool"));
    s.externalID = r.string(QStringLiteral("external_id"));
    if (!r.ok()) return std::nullopt;
    auto parsed = parseURL(url);
    // Unlike a logo, this address is what the reply is for, so one that does not parse refuses the
    // whole reply.
    if (!parsed) return std::nullopt;
    s.connectURL = *parsed;
    return s;
}

std::optional<ConnectionsSnapshot> ConnectionsSnapshot::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    ConnectionsSnapshot s;
    s.externalID = r.string(QStringLiteral("external_id"));
    auto connections = json::decodeArray<Connection>(r.array(QStringLiteral("connections")));
    // Two separate checks: ok() speaks for the fields of this object, the optional for decoding
    // the entries. The list may be moved from only after both hold.
    if (!r.ok() || !connections) return std::nullopt;
    s.connections = std::move(*connections);
    return s;
}

std::optional<ConnectorList> ConnectorList::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    auto connectors = json::decodeArray<Connector>(r.array(QStringLiteral("connectors")));
    if (!r.ok() || !connectors) return std::nullopt;
    return ConnectorList{std::move(*connectors)};
}

std::optional<ExtractionJob> ExtractionJob::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    ExtractionJob j;
    // Both job_id and status are required, so {"status":"queued"} gives nothing.
    j.jobID = r.string(QStringLiteral("job_id"));
    j.status = r.string(QStringLiteral("status"));
    j.detail = r.optString(QStringLiteral("detail"));
    if (!r.ok()) return std::nullopt;
    return j;
}

QJsonObject ExtractionJob::toJson() const {
    QJsonObject o{{QStringLiteral("job_id"), jobID}, {QStringLiteral("status"), status}};
    if (detail) o.insert(QStringLiteral("detail"), *detail);
    return o;
}

}  // namespace orvelle::services
