#pragma once

#include "services/JSONValue.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::services {

// The user's preferences document: the user id and a free-form configuration. A few entries are read
// and written through typed views; every other entry passes through unchanged.
struct Preferences {
    struct StoredTone {
        QString name;
        QString origin;
        bool isDefault = false;
        friend bool operator==(const StoredTone&, const StoredTone&) = default;
    };

    struct LanguageSettings {
        QStringList languages;
        QMap<QString, QString> styles;
        QStringList translateTargets;
        QString translateTo;
        bool translateOn = false;
        friend bool operator==(const LanguageSettings&, const LanguageSettings&) = default;
    };

    QString userID;
    JSONObject config;

    std::optional<StoredTone> tone() const;
    void setTone(const QString& name, const QString& origin);

    std::optional<QString> language() const;
    void setLanguage(const std::optional<QString>& value);

    std::optional<LanguageSettings> languageSettings() const;
    void setLanguageSettings(const std::optional<LanguageSettings>& value);

    std::optional<bool> polish() const;
    void setPolish(std::optional<bool> value);

    // "user_id" and "config" are both optional on reading; other keys are ignored.
    static std::optional<Preferences> fromJson(const QJsonValue& v);
    QJsonObject toJson() const;

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The body of a configuration save: {"config": ...}, compact, keys sorted at every depth.
QByteArray preferencesSaveBody(const JSONObject& config);

}  // namespace orvelle::services
