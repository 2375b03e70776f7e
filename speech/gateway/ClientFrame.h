#pragma once

#include "core/TranscriptionTypes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace orvelle::speech {

// The control frames the client sends, as JSON text messages.
struct ClientFrame {
    struct Auth {
        QString token;
        friend bool operator==(const Auth&, const Auth&) = default;
    };
    struct Start {
        QString utteranceID;
        QString app;
        std::optional<QString> lang;
        UtteranceMode mode = UtteranceMode::dictate;
        std::optional<QString> selection;
        QStringList languages;
        QMap<QString, QString> languageStyles;
        std::optional<QString> translateTo;
        friend bool operator==(const Start&, const Start&) = default;
    };
    struct Stop {
        QString utteranceID;
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    struct Cancel {
        QString utteranceID;
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };

    std::variant<Auth, Start, Stop, Cancel> value;

    // Compact JSON. Absent optionals are left out (never null); a dictate start carries no mode and no
    // selection; empty language lists and style maps are left out.
    QByteArray encode() const;

    friend bool operator==(const ClientFrame&, const ClientFrame&) = default;
};

}  // namespace orvelle::speech
