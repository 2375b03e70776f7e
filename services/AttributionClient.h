#pragma once

#include "services/ControlPlaneTransport.h"

#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace orvelle::services {

// The campaign labels of an install, cleaned up from the service's answer; never empty.
struct Campaign {
    static inline const QStringList labelKeys = {QStringLiteral("utm_source"), QStringLiteral("utm_medium"),
                                                 QStringLiteral("utm_campaign"), QStringLiteral("utm_content"),
                                                 QStringLiteral("utm_term")};
    static constexpr int maxLabelLength = 150;  // Unicode scalars

    QMap<QString, QString> labels;

    // String labels only, without control and line/paragraph separators, trimmed, cut to 150 scalars;
    // nothing when no label survives.
    static std::optional<Campaign> fromAnswer(const QJsonObject& campaign);
    static std::optional<Campaign> fromJson(const QJsonValue& v);
    QJsonObject toJson() const;
    friend bool operator==(const Campaign&, const Campaign&) = default;
};

// What became of an install report.
struct InstallReport {
    bool landed = false;
    std::optional<Campaign> campaign;
    std::optional<QString> webDeviceID;

    static InstallReport notLanded() { return {}; }
    static InstallReport landedWith(std::optional<Campaign> c, std::optional<QString> id) { return {true, std::move(c), std::move(id)}; }
    friend bool operator==(const InstallReport&, const InstallReport&) = default;
};

// The unauthenticated install report and the authenticated claim of download tokens.
class AttributionClient {
public:
    AttributionClient(ServiceAddress base, QNetworkAccessManager* session, std::shared_ptr<TokenProviding> tokens, Clock& clock);

    // Reports the install without any credential; every failure is `notLanded`.
    Async<InstallReport> reportInstall(const QStringList& tokens, const QString& project,
                                       std::optional<qint64> appBuild) const;
    // Claims the tokens for the signed-in account; false on any failure (recorded).
    Async<bool> claim(const QStringList& tokens, const QString& project) const;

    // A website device id: 8 to 80 ASCII letters, digits and hyphens.
    static std::optional<QString> readWebDeviceID(const QJsonValue& value);

    void setRequestTimeout(Duration timeout) { timeout_ = timeout; }

private:
    ServiceAddress base_;
    QPointer<QNetworkAccessManager> session_;
    ControlPlaneTransport transport_;
    Duration timeout_ = std::chrono::seconds(60);
};

}  // namespace orvelle::services
