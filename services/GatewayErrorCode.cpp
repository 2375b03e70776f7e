/*
 * Turns the gateway's error text into typed codes, user-facing sentences and decoded error bodies.
 * One table ties each known text to its kind; a lookup in it classifies raw text, and the sentence
 * is then chosen by kind, so several codes can share one. Decoding a body yields plain strings and
 * does not classify them.
 */
#include "services/GatewayErrorCode.h"

#include "services/JsonReader.h"

#include <array>
#include <utility>

namespace orvelle::services {

namespace {
using K = GatewayErrorCode::Kind;
// Must hold one row for each Kind except unknown. A Kind without a row here can't come out of
// fromRaw, so its sentence in message would not be reached.
constexpr std::array<std::pair<K, const char16_t*>, 10> knownCodes{{
    {K::invalidToken, u"invalid_token"},
    {K::tokenExpired, u"token_expired"},
    {K::invalidIdentityToken, u"invalid_identity_token"},
    {K::invalidCredentials, u"invalid_credentials"},
    {K::sessionNotFound, u"session_not_found"},
    {K::chunkTooLarge, u"chunk_too_large"},
    {K::sessionTooLarge, u"session_too_large"},
    {K::validationError, u"validation_error"},
    {K::providerError, u"provider_error"},
    {K::serverMisconfigured, u"server_misconfigured"},
}};
}  // namespace

GatewayErrorCode GatewayErrorCode::fromRaw(const QString& raw) {
    for (const auto& [kind, text] : knownCodes)
        if (raw == QStringView(text)) return GatewayErrorCode(kind, raw);
    // The text is kept, so two different unrecognised codes still compare unequal although both
    // are of kind unknown.
    return GatewayErrorCode(K::unknown, raw);
}

QString GatewayErrorCode::message(const QString& forCode) {
    // The switch has no default, which lets a compiler with switch warnings point out a newly
    // added Kind that lacks a sentence.
    switch (fromRaw(forCode).kind()) {
    case K::invalidToken:
    case K::invalidIdentityToken:
    case K::invalidCredentials: return QStringLiteral("Your session is no longer valid. Please sign in again.");
    case K::tokenExpired: return QStringLiteral("Your session expired. Signing you back in.");
    case K::sessionNotFound: return QStringLiteral("That dictation session is no longer available. Please record again.");
    case K::chunkTooLarge:
    case K::sessionTooLarge: return QStringLiteral("That recording is too large to send. Try a shorter one.");
    case K::validationError: return QStringLiteral("The request could not be processed.");
    case K::providerError: return QStringLiteral("Transcription is temporarily unavailable. Please try again.");
    case K::serverMisconfigured: return QStringLiteral("The service is temporarily unavailable.");
    case K::unknown: break;
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

std::optional<GatewayErrorEnvelope> GatewayErrorEnvelope::decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    auto object = json::parseObject(bytes);
    if (!object) return std::nullopt;
    json::ObjectReader outer(*object);
    json::ObjectReader inner(outer.object(QStringLiteral("error")));
    GatewayErrorEnvelope e{{inner.string(QStringLiteral("code")), inner.string(QStringLiteral("message"))}};
    // Checked after the reads because the readers record failures as members are fetched: outer
    // answers for "error", inner for "code" and "message".
    if (!outer.ok() || !inner.ok()) return std::nullopt;
    return e;
}

}  // namespace orvelle::services
