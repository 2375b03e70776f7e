/*
 * Defines the plain values that cross the library's boundary: answers from the service, parameters
 * the host fills in, and contexts handed to callbacks around an exchange. The structs are
 * aggregates without invariants of their own, so a host can build, copy and compare them freely,
 * and optional fields mark what may be absent. Larger answers nest smaller records, and a sign-in
 * result is a variant over two of them. Below the records, one constrained template makes them
 * streamable, and a macro at global scope gives them std::hash so that they can serve as keys in
 * unordered containers.
 */
#pragma once

#include "quorrel/ApiError.h"
#include "quorrel/Export.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Value records of the identity library. Each has member-wise equality, a hash over its fields in order
// (multiplier 31, an absent value as 0) and a text form; texts that carry tokens or passwords are redacted.
// Records with a JSON form decode with `fromJson` (strict on types, unknown keys ignored, null only where a
// field may be absent; a failure names every missing key and the record's serial name) and encode with
// `toJson` (defaults and absent values are left out).

namespace quorrel {

// The kind of session a token record belongs to. Serial names "standard" and "exchange".
enum class QUORTokenSource { STANDARD = 0, EXCHANGE = 1 };
QUORREL_EXPORT std::string_view toString(QUORTokenSource source);
// Returns an optional, so the caller has to deal with a name that matches no enumerator.
QUORREL_EXPORT std::optional<QUORTokenSource> tokenSourceFromString(std::string_view serialName);

// When adding a field to any record here, remember that the defaulted equality picks it up by
// itself, while hashCode, toString and the JSON functions are written separately and need the same
// change. Positional initialisers also depend on the field order.
struct QUORREL_EXPORT QUORStoredTokens {
    std::string token;
    std::string refreshToken;
    std::int64_t tokenExpirationInstant = 0;
    // An absent source is a state of its own: it compares unequal to STANDARD.
    std::optional<QUORTokenSource> source;

    bool operator==(const QUORStoredTokens&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORStoredTokens> fromJson(std::string_view json);
};

struct QUORREL_EXPORT QUORUser {
    std::string id;
    std::string email;
    std::optional<std::string> username;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    // Three states: true, false and absent. A bare `if (user.verified)` tests only presence and is
    // also taken for a stored false; compare with `== true` or use `value_or(false)`. The same
    // goes for guest.
    std::optional<bool> verified;
    std::optional<bool> guest;

    bool operator==(const QUORUser&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORUser> fromJson(std::string_view json);
};

// Has the same fields as QUORLoginResultTokens but is a separate type; nothing converts one into
// the other implicitly.
struct QUORREL_EXPORT QUORTokenEnvelope {
    std::string token;
    std::string refreshToken;
    std::int64_t tokenExpirationInstant = 0;
    QUORUser user;

    bool operator==(const QUORTokenEnvelope&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORTokenEnvelope> fromJson(std::string_view json);
};

// Carries what the later code exchange needs: codeVerifier, redirectUri, slug and clientId match
// optional parameters of QUORAuthApi::exchangeCode, so keep the envelope until the browser step
// has finished.
struct QUORREL_EXPORT QUORRedirectEnvelope {
    std::string authFlow;
    bool mfaRequired = false;
    bool brokered = false;
    std::string message;
    std::string loginUrl;
    std::optional<std::string> codeVerifier;
    std::optional<std::string> realm;
    std::optional<std::string> slug;
    std::optional<std::string> clientId;
    std::optional<std::string> redirectUri;

    bool operator==(const QUORRedirectEnvelope&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORRedirectEnvelope> fromJson(std::string_view json);
};

// The token case of QUORLoginResult. It has no JSON functions, unlike QUORTokenEnvelope.
struct QUORREL_EXPORT QUORLoginResultTokens {
    std::string token;
    std::string refreshToken;
    std::int64_t tokenExpirationInstant = 0;
    QUORUser user;

    bool operator==(const QUORLoginResultTokens&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

struct QUORREL_EXPORT QUORLoginResultRedirect {
    QUORRedirectEnvelope envelope;

    bool operator==(const QUORLoginResultRedirect&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// A sign-in ends in tokens or in a redirect to finish in a browser: exactly these two cases.
using QUORLoginResult = std::variant<QUORLoginResultTokens, QUORLoginResultRedirect>;
// A free function because a std::variant has no toString member; for the same reason the stream
// operator below does not accept a QUORLoginResult directly.
QUORREL_EXPORT std::string toString(const QUORLoginResult& result);

// codeVerifier belongs to this particular loginUrl; a verifier from another call does not fit the
// code that this URL leads to.
struct QUORREL_EXPORT QUORLoginUrlResult {
    std::string loginUrl;
    std::optional<std::string> codeVerifier;
    std::optional<std::string> realm;
    std::optional<std::string> slug;

    bool operator==(const QUORLoginUrlResult&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORLoginUrlResult> fromJson(std::string_view json);
};

struct QUORREL_EXPORT QUOROtpStartResult {
    std::string message;
    // May be absent even in a successful answer; dereferencing it unchecked is undefined
    // behaviour.
    std::optional<std::string> verificationId;

    bool operator==(const QUOROtpStartResult&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUOROtpStartResult> fromJson(std::string_view json);
};

// The link between the two halves of a password reset: produced by complete, consumed by the calls
// that set the new password.
struct QUORREL_EXPORT QUORPasswordResetGrant {
    std::string resetGrant;

    bool operator==(const QUORPasswordResetGrant&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORPasswordResetGrant> fromJson(std::string_view json);
};

struct QUORREL_EXPORT QUORPasswordResetResult {
    // Separate from the error channel: a QUORResult can hold a value whose success is false, so
    // check both. The default is false, so an unfilled record does not read as a success.
    bool success = false;
    std::string message;
    std::optional<std::string> email;

    bool operator==(const QUORPasswordResetResult&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORPasswordResetResult> fromJson(std::string_view json);
};

// Combines the new account's identifiers with the same token, refreshToken, tokenExpirationInstant
// and user fields as QUORTokenEnvelope. Copy those across by name if an envelope is needed.
struct QUORREL_EXPORT QUORRegisterResult {
    std::string realm;
    std::string userId;
    std::string loginUrl;
    std::optional<bool> fusionAuthLinked;
    std::string token;
    std::string refreshToken;
    std::int64_t tokenExpirationInstant = 0;
    QUORUser user;

    bool operator==(const QUORRegisterResult&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORRegisterResult> fromJson(std::string_view json);
};

struct QUORREL_EXPORT QUORCredential {
    std::string id;
    std::string type;
    std::optional<std::string> userLabel;
    // Absent is distinct from 0, so test for presence before showing or sorting by it.
    std::optional<std::int64_t> createdDate;

    bool operator==(const QUORCredential&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORCredential> fromJson(std::string_view json);
};

// Only redirectUrl is a required field; action and realm may be missing.
struct QUORREL_EXPORT QUORWebauthnEnrollment {
    std::string redirectUrl;
    std::optional<std::string> action;
    std::optional<std::string> realm;

    bool operator==(const QUORWebauthnEnrollment&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORWebauthnEnrollment> fromJson(std::string_view json);
};

struct QUORREL_EXPORT QUORServerCapabilities {
    // Equality compares element by element, so the same providers in another order make two
    // records unequal. An empty list is the default.
    std::vector<std::string> socialProviders;
    bool webauthn = false;
    bool anonymousUpgrade = false;
    bool socialUpgrade = false;

    bool operator==(const QUORServerCapabilities&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORServerCapabilities> fromJson(std::string_view json);
};

// Nested equality: two infos are equal only if both the version and the whole capabilities record
// match.
struct QUORREL_EXPORT QUORServerInfo {
    std::string version;
    QUORServerCapabilities capabilities;

    bool operator==(const QUORServerInfo&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
    std::string toJson() const;
    static QUORResult<QUORServerInfo> fromJson(std::string_view json);
};

// Describes the client side and has no JSON form; QUORServerCapabilities is the record for what
// the service offers.
struct QUORREL_EXPORT QUORCapabilities {
    bool secureStorage = false;
    bool socialRedirect = false;

    bool operator==(const QUORCapabilities&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// Filled in by the host. Its operator<< output goes through toString, so that function must keep
// the password out of the text.
struct QUORREL_EXPORT QUORLoginParams {
    std::string email;
    std::string password;
    std::optional<std::string> slug;
    std::optional<std::string> clientId;
    std::optional<std::string> redirectUri;
    std::optional<std::string> state;

    bool operator==(const QUORLoginParams&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// All fields are optional, so the type accepts an empty record or any mixture; the compiler does
// not catch a missing combination such as a verificationId without its code.
struct QUORREL_EXPORT QUORUpgradeParams {
    std::optional<std::string> email;
    std::optional<std::string> password;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> provider;
    std::optional<std::string> clientId;
    std::optional<std::string> verificationId;
    std::optional<std::string> code;
    std::optional<std::string> slug;

    bool operator==(const QUORUpgradeParams&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// What a QUORRedirectHandler completes with. Pass state on exactly as received, and leave it
// absent if the redirect had none, because the sign-in depends on comparing it.
struct QUORREL_EXPORT QUORAuthorizeResult {
    std::string code;
    std::optional<std::string> state;

    bool operator==(const QUORAuthorizeResult&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

struct QUORREL_EXPORT QUORRetryConfig {
    // The default of 0 asks for no retries, so a default-constructed config differs from an absent
    // one in type only where the holder treats them apart.
    std::int32_t maxRetries = 0;
    std::int64_t baseDelayMs = 0;

    bool operator==(const QUORRetryConfig&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// Per-call options: the time-out of this call; none means the client's default.
struct QUORREL_EXPORT QUORCallOptions {
    // A present 0 is not the same as none: only an absent value selects the client's default.
    std::optional<std::int64_t> timeoutMs;

    bool operator==(const QUORCallOptions&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// correlationId is a plain string here but optional in QUORResponseCtx, so code that pairs a
// response with its request must allow for a missing id.
struct QUORREL_EXPORT QUORRequestCtx {
    std::string url;
    std::string method;
    std::string correlationId;

    bool operator==(const QUORRequestCtx&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

struct QUORREL_EXPORT QUORResponseCtx {
    std::string url;
    std::string method;
    std::int32_t status = 0;
    std::optional<std::string> correlationId;

    bool operator==(const QUORResponseCtx&) const = default;
    std::size_t hashCode() const;
    std::string toString() const;
};

// The check uses a const reference, so a toString that is not const does not qualify.
template <class R>
concept QUORTextRecord = requires(const R& r) {
    { r.toString() } -> std::convertible_to<std::string>;
};

// Found by argument-dependent lookup for types in this namespace. It covers more than the records:
// QUORError has a matching toString too, so it becomes streamable once this header is included.
// The enum QUORTokenSource has no members and is not covered.
template <QUORTextRecord R>
std::ostream& operator<<(std::ostream& out, const R& record) {
    return out << record.toString();
}

}  // namespace quorrel

// Used outside the namespace because a std template cannot be specialised from within quorrel. The
// call operator is noexcept, so an exception escaping hashCode would end the program through
// std::terminate.
#define QUORREL_DECLARE_HASH(T)                                                                          \
    template <>                                                                                          \
    struct std::hash<quorrel::T> {                                                                       \
        std::size_t operator()(const quorrel::T& value) const noexcept { return value.hashCode(); }      \
    };

// A new record needs a line here, or using it as an unordered key fails to compile. Hashes for
// std::optional of a record and for QUORLoginResult then work too, since the standard library
// builds them from those of the contained types.
QUORREL_DECLARE_HASH(QUORStoredTokens)
QUORREL_DECLARE_HASH(QUORUser)
QUORREL_DECLARE_HASH(QUORTokenEnvelope)
QUORREL_DECLARE_HASH(QUORRedirectEnvelope)
QUORREL_DECLARE_HASH(QUORLoginResultTokens)
QUORREL_DECLARE_HASH(QUORLoginResultRedirect)
QUORREL_DECLARE_HASH(QUORLoginUrlResult)
QUORREL_DECLARE_HASH(QUOROtpStartResult)
QUORREL_DECLARE_HASH(QUORPasswordResetGrant)
QUORREL_DECLARE_HASH(QUORPasswordResetResult)
QUORREL_DECLARE_HASH(QUORRegisterResult)
QUORREL_DECLARE_HASH(QUORCredential)
QUORREL_DECLARE_HASH(QUORWebauthnEnrollment)
QUORREL_DECLARE_HASH(QUORServerCapabilities)
QUORREL_DECLARE_HASH(QUORServerInfo)
QUORREL_DECLARE_HASH(QUORCapabilities)
QUORREL_DECLARE_HASH(QUORLoginParams)
QUORREL_DECLARE_HASH(QUORUpgradeParams)
QUORREL_DECLARE_HASH(QUORAuthorizeResult)
QUORREL_DECLARE_HASH(QUORRetryConfig)
QUORREL_DECLARE_HASH(QUORCallOptions)
QUORREL_DECLARE_HASH(QUORRequestCtx)
QUORREL_DECLARE_HASH(QUORResponseCtx)

#undef QUORREL_DECLARE_HASH
