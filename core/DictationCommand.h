#pragma once

#include "core/SharedState.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

namespace orvelle {

// The name of a rewrite command. Any text, the empty one included, is an identifier.
struct CommandID {
    QString rawValue;

    CommandID() = default;
    explicit CommandID(QString raw) : rawValue(std::move(raw)) {}

    static CommandID fixGrammar() { return CommandID(QStringLiteral("fix-grammar")); }
    static CommandID makeFormal() { return CommandID(QStringLiteral("make-formal")); }
    static CommandID makeShorter() { return CommandID(QStringLiteral("make-shorter")); }
    static CommandID translate() { return CommandID(QStringLiteral("translate")); }

    friend bool operator==(const CommandID& a, const CommandID& b);
};
std::size_t qHash(const CommandID& id, std::size_t seed = 0);

// One versioned request to a running dictation, as one process publishes it for another.
struct DictationCommand {
    static constexpr std::int64_t currentVersion = 1;

    struct Start {
        std::optional<QString> tone;
        friend bool operator==(const Start& a, const Start& b);
    };
    struct Rewrite {
        std::optional<QString> tone;
        QString selection;
        friend bool operator==(const Rewrite& a, const Rewrite& b);
    };
    struct Stop {
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    struct Cancel {
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };
    using Intent = std::variant<Start, Rewrite, Stop, Cancel>;

    std::int64_t version = currentVersion;
    QString requestID;
    QDateTime issuedAt;  // seconds since 1970 in JSON
    Intent intent;

    DictationCommand() = default;
    DictationCommand(QString requestID, QDateTime issuedAt, Intent intent)
        : requestID(std::move(requestID)), issuedAt(std::move(issuedAt)), intent(std::move(intent)) {}

    std::optional<QByteArray> encoded() const;
    static std::expected<DictationCommand, SnapshotDecodeError> decode(const QByteArray& data);

    // The keyed forms, for callers with their own JSON handling.
    QJsonObject toJson() const;
    static std::optional<DictationCommand> fromJson(const QJsonObject& o);
    static QJsonObject intentToJson(const Intent& intent);
    // Fails (with the reason in `error`) unless exactly one case key is present.
    static std::optional<Intent> intentFromJson(const QJsonObject& o, QString* error = nullptr);

    friend bool operator==(const DictationCommand& a, const DictationCommand& b);
};

}  // namespace orvelle
