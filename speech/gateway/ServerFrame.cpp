/*
 * Turns the gateway's JSON text messages into typed frames and back. Decoding parses the bytes,
 * reads "type" and then lets the matching branch pull out its fields through small helpers, each
 * returning either a value or an error. The first error checked ends the decoding, so a caller
 * gets a whole frame or one reason, never a half-filled frame. Encoding goes the other way by
 * visiting the variant, and uses the same key names as decoding, so the two must be changed
 * together.
 */
#include "speech/gateway/ServerFrame.h"

#include "core/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace orvelle::speech {

QString FrameDecodingError::description() const {
    // A decode failure already carries its finished text. The variant has only one other
    // alternative, so the std::get below finds it.
    if (const auto* text = std::get_if<QString>(&reason)) return *text;
    const auto& p = std::get<StreamProtocolError>(reason);
    switch (p.kind) {
    case StreamProtocolError::Kind::unknownFrameType: return QStringLiteral("unknown frame type \"%1\"").arg(p.frameType);
    case StreamProtocolError::Kind::connectedWithoutEncoding: return QStringLiteral("connected frame without encoding");
    // Leaves the switch for the return below it. With no default label, a compiler can warn when a
    // new kind is not handled here.
    case StreamProtocolError::Kind::undecodableFrame: break;
    }
    return QStringLiteral("message neither text nor binary");
}

namespace {

using Failure = std::unexpected<FrameDecodingError>;

Failure invalid(const QString& what) { return Failure(FrameDecodingError{what}); }
Failure missing(const char* key) { return invalid(QStringLiteral("key \"%1\" missing").arg(QLatin1String(key))); }
Failure wrongType(const char* key) { return invalid(QStringLiteral("key \"%1\" has the wrong type").arg(QLatin1String(key))); }

// A required string: absent or null fails, as does any other type.
std::expected<QString, FrameDecodingError> required(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return missing(key);
    if (!v.isString()) return wrongType(key);
    return v.toString();
}

// The result has two layers: the outer one says whether the field was acceptable, the inner one
// whether a value was there. A caller must check the outer layer before it looks at the inner one.
template <typename T, typename Read>
std::expected<std::optional<T>, FrameDecodingError> optional(const QJsonObject& o, const char* key, Read read) {
    std::optional<T> out;
    if (!json::optionalField(o, QLatin1String(key), out, read)) return wrongType(key);
    return out;
}

std::expected<std::optional<QString>, FrameDecodingError> optionalString(const QJsonObject& o, const char* key) {
    return optional<QString>(o, key, json::string);
}

}  // namespace

std::expected<ServerFrame, FrameDecodingError> ServerFrame::decode(const QByteArray& bytes) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) return invalid(parseError.errorString());
    // Valid JSON can still have another top level: [1] parses without error and is turned away
    // here.
    if (!doc.isObject()) return invalid(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();

    // Read before any other key, because it decides which keys are needed. An empty object {}
    // fails here with key "type" missing.
    const auto type = required(o, "type");
    if (!type) return std::unexpected(type.error());

    if (*type == QLatin1String("connected")) {
        const auto encoding = optionalString(o, "encoding");
        if (!encoding) return std::unexpected(encoding.error());
        // The encoding is judged before the session, so {"type":"connected"} reports the protocol
        // error and not a missing "session_id". An encoding of the wrong type has already left as
        // a plain decode failure on the line above.
        if (!*encoding) return Failure(FrameDecodingError{StreamProtocolError::connectedWithoutEncoding()});
        const auto session = required(o, "session_id");
        if (!session) return std::unexpected(session.error());
        // The first star opens the expected, the second the optional; both were checked above.
        return ServerFrame{Connected{*session, AudioEncoding::fromRaw(**encoding)}};
    }
    if (*type == QLatin1String("ready")) {
        const auto id = required(o, "utterance_id");
        if (!id) return std::unexpected(id.error());
        return ServerFrame{Ready{*id}};
    }
    if (*type == QLatin1String("partial")) {
        // The ID is checked before the text, so a frame lacking both reports "utterance_id".
        const auto id = required(o, "utterance_id");
        if (!id) return std::unexpected(id.error());
        const auto text = required(o, "text");
        if (!text) return std::unexpected(text.error());
        return ServerFrame{Partial{*id, *text}};
    }
    if (*type == QLatin1String("cleaned")) {
        Cleaned c;
        const auto id = required(o, "utterance_id");
        if (!id) return std::unexpected(id.error());
        const auto text = required(o, "text");
        if (!text) return std::unexpected(text.error());
        // "ms" is an integer; 5.0 reads as 5, 5.5 fails.
        const auto ms = optional<std::int64_t>(o, "ms", json::integer);
        const auto personalized = optional<bool>(o, "personalized", json::boolean);
        const auto degraded = optional<bool>(o, "degraded", json::boolean);
        const auto language = optionalString(o, "language");
        const auto translatedTo = optionalString(o, "translated_to");
        const auto original = optionalString(o, "original");
        // All optional fields have been read by now, and the order of these checks picks the
        // error. If "ms" and "language" both have the wrong type, the caller hears about "ms".
        if (!ms) return std::unexpected(ms.error());
        if (!personalized) return std::unexpected(personalized.error());
        if (!degraded) return std::unexpected(degraded.error());
        if (!language) return std::unexpected(language.error());
        if (!translatedTo) return std::unexpected(translatedTo.error());
        if (!original) return std::unexpected(original.error());
        c.utteranceID = *id;
        c.text = *text;
        // A missing "ms" becomes 0 and the missing flags become false, so the frame no longer
        // shows whether they were sent. The three strings below stay optional and keep that
        // difference.
        c.ms = ms->value_or(0);
        c.personalized = personalized->value_or(false);
        c.degraded = degraded->value_or(false);
        c.language = *language;
        c.translatedTo = *translatedTo;
        c.original = *original;
        return ServerFrame{c};
    }
    if (*type == QLatin1String("error")) {
        // The only key an error frame needs besides "type". {"type":"error","code":"x"} decodes to
        // an empty message, fatal false and no IDs; unlike in a connected frame, "session_id" may
        // be absent.
        const auto code = required(o, "code");
        if (!code) return std::unexpected(code.error());
        const auto message = optionalString(o, "message");
        const auto fatal = optional<bool>(o, "fatal", json::boolean);
        const auto session = optionalString(o, "session_id");
        const auto utterance = optionalString(o, "utterance_id");
        if (!message) return std::unexpected(message.error());
        if (!fatal) return std::unexpected(fatal.error());
        if (!session) return std::unexpected(session.error());
        if (!utterance) return std::unexpected(utterance.error());
        StreamErrorFrame e;
        e.code = StreamErrorCode::fromRaw(*code);
        e.message = message->value_or(QString());
        e.fatal = fatal->value_or(false);
        e.sessionID = *session;
        e.utteranceID = *utterance;
        return ServerFrame{e};
    }
    // Type names are compared exactly, case included, so "Ready" ends up here. The name is kept in
    // the error for description to quote.
    return Failure(FrameDecodingError{StreamProtocolError::unknownFrameType(*type)});
}

QByteArray ServerFrame::encode() const {
    // std::visit needs an operator for each alternative, so a frame type added to the variant does
    // not compile until it is handled here.
    struct Visitor {
        QJsonObject operator()(const Connected& f) const {
            return {{"type", "connected"}, {"session_id", f.sessionID}, {"encoding", f.encoding.rawValue()}};
        }
        QJsonObject operator()(const Ready& f) const { return {{"type", "ready"}, {"utterance_id", f.utteranceID}}; }
        QJsonObject operator()(const Partial& f) const {
            return {{"type", "partial"}, {"utterance_id", f.utteranceID}, {"text", f.text}};
        }
        QJsonObject operator()(const Cleaned& f) const {
            // These six keys are written even when they hold defaults: a frame decoded without
            // "ms" is encoded with "ms":0. The qint64 cast matters where std::int64_t is a
            // different integer type, for which the choice of QJsonValue constructor would be
            // ambiguous.
            QJsonObject o{{"type", "cleaned"}, {"utterance_id", f.utteranceID}, {"text", f.text},
                          {"ms", qint64(f.ms)}, {"personalized", f.personalized}, {"degraded", f.degraded}};
            // An empty optional leaves its key out altogether and is not written as null.
            if (f.language) o.insert("language", *f.language);
            if (f.translatedTo) o.insert("translated_to", *f.translatedTo);
            if (f.original) o.insert("original", *f.original);
            return o;
        }
        QJsonObject operator()(const Error& f) const {
            // The message is written even when empty, so a frame that came without one is sent
            // with "message":"".
            QJsonObject o{{"type", "error"}, {"code", f.code.rawValue()}, {"message", f.message}, {"fatal", f.fatal}};
            if (f.sessionID) o.insert("session_id", *f.sessionID);
            if (f.utteranceID) o.insert("utterance_id", *f.utteranceID);
            return o;
        }
    };
    return QJsonDocument(std::visit(Visitor{}, value)).toJson(QJsonDocument::Compact);
}

}  // namespace orvelle::speech
