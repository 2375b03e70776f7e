#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::services {

// What the service has learned of the user's way of writing. Missing or null keys take defaults;
// only "user_id" (and each item's "name") is required.
struct Persona {
    struct Person {
        QString name;
        std::optional<QString> relation;
        static std::optional<Person> fromJson(const QJsonValue& v);
        friend bool operator==(const Person&, const Person&) = default;
    };

    struct Tone {
        QString name;
        QString description;
        qint64 evidenceCount = 0;
        bool thin = false;
        QString origin;
        QString rules;
        const QString& id() const { return name; }
        static std::optional<Tone> fromJson(const QJsonValue& v);
        friend bool operator==(const Tone&, const Tone&) = default;
    };

    struct Source {
        QString name;
        QString status = QStringLiteral("unknown");
        qint64 itemCount = 0;
        std::optional<QString> detail;
        bool isOK() const;  // status "ok" in any letter case
        static std::optional<Source> fromJson(const QJsonValue& v);
        friend bool operator==(const Source&, const Source&) = default;
    };

    QString userID;
    qint64 schemaVersion = 0;
    qint64 personaVersion = 0;
    QString updatedAt;
    std::optional<QString> displayName;
    std::optional<QString> scenario;
    QStringList keyterms;
    QList<Person> people;
    QStringList projects;
    QStringList jargon;
    QList<Tone> tones;
    QList<Source> sources;
    QMap<QString, qint64> trimmed;
    qint64 sizeBytes = 0;

    // Only the learned content counts: key terms, people, projects, jargon and tones.
    bool isEmpty() const;
    std::optional<QDateTime> updatedDate() const;

    static std::optional<Persona> fromJson(const QJsonValue& v);
    friend bool operator==(const Persona&, const Persona&) = default;
};

}  // namespace orvelle::services
