#pragma once

#include <QString>

namespace orvelle::speech {

// An error code of the gateway stream. Any text is a code: the known ones name a kind, the rest are
// `unknown` and keep the text as received. Two codes are equal when their texts are.
class StreamErrorCode {
public:
    enum class Kind { unknown, authFailed, rateLimited, sttLost, overloaded, badRequest, serverDraining, internalError };

    // Exact, case-sensitive match; never fails.
    static StreamErrorCode fromRaw(const QString& raw);
    static StreamErrorCode of(Kind kind);  // a known kind (Kind::unknown gives the empty code)

    Kind kind() const { return kind_; }
    const QString& rawValue() const { return raw_; }

    friend bool operator==(const StreamErrorCode& a, const StreamErrorCode& b) { return a.raw_ == b.raw_; }

private:
    StreamErrorCode(Kind kind, QString raw) : kind_(kind), raw_(std::move(raw)) {}
    Kind kind_;
    QString raw_;
};

}  // namespace orvelle::speech
