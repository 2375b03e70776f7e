/*
 * Converts between wire text and error kinds through one table, searched by text in fromRaw and by
 * kind in of, so a known code compares equal whichever way it was made.
 */
#include "speech/gateway/StreamErrorCode.h"

#include <array>
#include <utility>

namespace orvelle::speech {

namespace {
// Kind::unknown has no row; both lookups fall through to it. The array size has to change along
// with the rows.
constexpr std::array<std::pair<StreamErrorCode::Kind, const char16_t*>, 7> knownCodes{{
    {StreamErrorCode::Kind::authFailed, u"AUTH_FAILED"},
    {StreamErrorCode::Kind::rateLimited, u"RATE_LIMITED"},
    {StreamErrorCode::Kind::sttLost, u"STT_LOST"},
    {StreamErrorCode::Kind::overloaded, u"OVERLOADED"},
    {StreamErrorCode::Kind::badRequest, u"BAD_REQUEST"},
    {StreamErrorCode::Kind::serverDraining, u"SERVER_DRAINING"},
    {StreamErrorCode::Kind::internalError, u"INTERNAL"},
}};
}  // namespace

StreamErrorCode StreamErrorCode::fromRaw(const QString& raw) {
    for (const auto& [kind, text] : knownCodes)
        if (raw == QStringView(text)) return StreamErrorCode(kind, raw);
    // For example "auth_failed" matches no row, so it becomes unknown and keeps its lower-case
    // text.
    return StreamErrorCode(Kind::unknown, raw);
}

StreamErrorCode StreamErrorCode::of(Kind kind) {
    for (const auto& [k, text] : knownCodes)
        if (k == kind) return StreamErrorCode(k, QString::fromUtf16(text));
    return StreamErrorCode(Kind::unknown, QString());
}

}  // namespace orvelle::speech
