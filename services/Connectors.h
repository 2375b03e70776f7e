#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace orvelle::services {

// One kind of account that can be connected, as the service lists it. Identified by its slug.
struct Connector {
    QString tool;
    QString slug;
    QString buys;
    QString calls;
    std::optional<QUrl> logoURL;

    const QString& id() const { return slug; }
    // The label: a few known slugs by name, otherwise the slug without "google_", "_" as blanks, capitalised.
    QString displayName() const;
    // The body of the disconnect confirmation.
    static QString disconnectNotice(const std::optional<Connector>& connector);

    static std::optional<Connector> fromJson(const QJsonValue& v);
    QJsonObject toJson() const;
    friend bool operator==(const Connector&, const Connector&) = default;
};

// One connected account of the user. Identified by its tool key.
struct Connection {
    // How far the service has read the account; unknown words are kept as received.
    class SyncStatus {
    public:
        enum class Kind { unknown, pending, syncing, synced, failed };
        static SyncStatus fromRaw(const QString& raw);
        static SyncStatus of(Kind kind);
        Kind kind() const { return kind_; }
        const QString& rawValue() const { return raw_; }
        friend bool operator==(const SyncStatus&, const SyncStatus&) = default;

    private:
        SyncStatus(Kind k, QString raw) : kind_(k), raw_(std::move(raw)) {}
        Kind kind_;
        QString raw_;
    };

    QString tool;
    QString accountId;
    QStringList authorizedScopes;
    bool healthy = false;
    std::optional<SyncStatus> status;

    const QString& id() const { return tool; }
    static std::optional<Connection> fromJson(const QJsonValue& v);
    QJsonObject toJson() const;
    friend bool operator==(const Connection&, const Connection&) = default;
};

struct ConnectStart {
    QUrl connectURL;
    QString expiresAt;
    QString tool;
    QString externalID;

    static std::optional<ConnectStart> fromJson(const QJsonValue& v);
    friend bool operator==(const ConnectStart&, const ConnectStart&) = default;
};

struct ConnectionsSnapshot {
    QString externalID;
    QList<Connection> connections;

    static std::optional<ConnectionsSnapshot> fromJson(const QJsonValue& v);
    friend bool operator==(const ConnectionsSnapshot&, const ConnectionsSnapshot&) = default;
};

struct ConnectorList {
    QList<Connector> connectors;
    static std::optional<ConnectorList> fromJson(const QJsonValue& v);
};

// One extraction job as the service reports it; its status word is the service's own.
struct ExtractionJob {
    QString jobID;
    QString status;
    std::optional<QString> detail;

    const QString& id() const { return jobID; }
    static std::optional<ExtractionJob> fromJson(const QJsonValue& v);
    QJsonObject toJson() const;
    friend bool operator==(const ExtractionJob&, const ExtractionJob&) = default;
};

}  // namespace orvelle::services
