/*
 * Gives the library's records their hash, their readable text and their JSON form in both
 * directions. fromJson hands the text to decodeText, which parses it and runs the matching
 * decoder; the decoders read fields through a RecordReader and close with finish(). toJson goes
 * the other way through RecordWriter, and where it leaves out a default, the decoder supplies that
 * same default, so the two have to change together. toString builds on Text and hides the fields
 * passed as secrets, while toJson writes them in full. A new field therefore touches hashCode,
 * toString, the encoder and the decoder.
 */
#include "Decode.h"
#include "Runtime.h"
#include "quorrel/Records.h"

#include <functional>

namespace quorrel {

using detail::Json;
using detail::RecordReader;
using detail::RecordWriter;

namespace {

constexpr const char* kRedacted = "<redacted>";

// Combines fields in order, starting at 1: two fields with hashes 5 and 7 give (1 * 31 + 5) * 31 +
// 7 = 1123. Overflow wraps, as size_t is unsigned. std::hash promises equal results only within
// one run of the program, so these hashes must not be stored or sent.
struct Hasher {
    std::size_t h = 1;
    template <class T>
    Hasher& add(const T& value) {
        h = h * 31 + std::hash<T>{}(value);
        return *this;
    }
    template <class T>
    Hasher& add(const std::optional<T>& value) {
        // An empty optional adds 0 but still takes its turn in the multiplication, so the fields
        // after it keep their place in the result.
        h = h * 31 + (value ? std::hash<T>{}(*value) : 0);
        return *this;
    }
    Hasher& add(const std::vector<std::string>& values) {
        // The list is hashed on its own and then added as one field; an empty list adds 1.
        std::size_t inner = 1;
        for (const auto& v : values) inner = inner * 31 + std::hash<std::string>{}(v);
        h = h * 31 + inner;
        return *this;
    }
    template <class T>
        requires requires(const T& t) { t.hashCode(); }
    // Takes nested records: the requires clause makes it a better match than the general template,
    // which would need a std::hash for the record type.
    Hasher& add(const T& value) {
        h = h * 31 + value.hashCode();
        return *this;
    }
};

// "Name(a=1, b=null)"
class Text {
public:
    explicit Text(const char* name) : out_(std::string(name) + "(") {}
    // Strings go in without quotes or escapes, so the string "null" and an absent optional look
    // the same. The result is for reading, not for parsing back.
    Text& field(const char* name, const std::string& value) { return raw(name, value); }
    Text& field(const char* name, const std::optional<std::string>& value) {
        return raw(name, value ? *value : "null");
    }
    Text& field(const char* name, std::int64_t value) { return raw(name, std::to_string(value)); }
    // The 32-bit overload is needed: an int converts equally well to int64_t and to bool, so
    // without it the call would be ambiguous.
    Text& field(const char* name, std::int32_t value) { return raw(name, std::to_string(value)); }
    Text& field(const char* name, bool value) { return raw(name, value ? "true" : "false"); }
    Text& field(const char* name, const std::optional<bool>& value) {
        return raw(name, value ? (*value ? "true" : "false") : "null");
    }
    Text& field(const char* name, const std::optional<std::int64_t>& value) {
        return raw(name, value ? std::to_string(*value) : "null");
    }
    Text& field(const char* name, const std::optional<std::int32_t>& value) {
        return raw(name, value ? std::to_string(*value) : "null");
    }
    // A secret shows only whether it is there.
    Text& secret(const char* name, const std::string& value) { return raw(name, value.empty() ? "" : kRedacted); }
    // A value that is present but empty still prints <redacted> here, unlike in the plain string
    // overload; only an absent one prints null.
    Text& secret(const char* name, const std::optional<std::string>& value) {
        return raw(name, value ? kRedacted : "null");
    }
    // All fields end up here, and nothing is hidden at this point, so a secret has to come through
    // secret(). Nested records are passed in as their own toString() result, where their secrets
    // are already replaced.
    Text& raw(const char* name, const std::string& value) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += name;
        out_ += '=';
        out_ += value;
        return *this;
    }
    std::string done() { return out_ + ")"; }

private:
    std::string out_;
    bool first_ = true;
};

template <class R, class Decode>
QUORResult<R> decodeText(std::string_view text, Decode decode) {
    // Parsing and decoding both run inside the callable given to capture, so a DecodingError from
    // either is raised there. The parsed tree is a temporary that lives until decode returns; this
    // is enough because the decoders copy what they keep.
    return detail::capture<R>([&] { return decode(detail::parseStrict(text)); });
}

}  // namespace

// ---- token source and stored tokens -------------------------------------------------------------------

std::string_view toString(QUORTokenSource source) {
    // Whatever is not EXCHANGE is written as "standard", so a new enumerator needs its own branch
    // here and a matching one in tokenSourceFromString.
    return source == QUORTokenSource::EXCHANGE ? "exchange" : "standard";
}

// The match is exact and case-sensitive: "Exchange" gives none, which decodeStoredTokens turns
// into an error.
std::optional<QUORTokenSource> tokenSourceFromString(std::string_view serialName) {
    if (serialName == "standard") return QUORTokenSource::STANDARD;
    if (serialName == "exchange") return QUORTokenSource::EXCHANGE;
    return std::nullopt;
}

std::size_t QUORStoredTokens::hashCode() const {
    std::optional<int> ordinal;
    // The enum is hashed through its number, so reordering the enumerators changes the hash; no
    // source adds 0.
    if (source) ordinal = int(*source);
    return Hasher{}.add(token).add(refreshToken).add(tokenExpirationInstant).add(ordinal).h;
}
std::string QUORStoredTokens::toString() const {
    // Inside this class the member toString hides the free function of that name, hence the
    // quorrel:: in front of the call for the source.
    return Text("QUORStoredTokens")
        .secret("token", token)
        .secret("refreshToken", refreshToken)
        .field("tokenExpirationInstant", tokenExpirationInstant)
        .raw("source", source ? std::string(quorrel::toString(*source)) : "null")
        .done();
}
std::string QUORStoredTokens::toJson() const {
    RecordWriter w;
    w.put("token", token).put("refreshToken", refreshToken).put("tokenExpirationInstant", tokenExpirationInstant);
    // An absent source leaves no key instead of a null; the decoder reads both as no source. The
    // explicit std::string turns the string_view into a type that put takes directly.
    if (source) w.put("source", std::string(quorrel::toString(*source)));
    return detail::dump(w.done());
}
QUORResult<QUORStoredTokens> QUORStoredTokens::fromJson(std::string_view json) {
    return decodeText<QUORStoredTokens>(json, detail::decodeStoredTokens);
}

// ---- user and sign-in records -------------------------------------------------------------------------

std::size_t QUORUser::hashCode() const {
    return Hasher{}.add(id).add(email).add(username).add(firstName).add(lastName).add(verified).add(guest).h;
}
std::string QUORUser::toString() const {
    return Text("QUORUser")
        .field("id", id)
        .field("email", email)
        .field("username", username)
        .field("firstName", firstName)
        .field("lastName", lastName)
        .field("verified", verified)
        .field("guest", guest)
        .done();
}
std::string QUORUser::toJson() const { return detail::dump(detail::encodeUser(*this)); }
QUORResult<QUORUser> QUORUser::fromJson(std::string_view json) { return decodeText<QUORUser>(json, detail::decodeUser); }

std::size_t QUORTokenEnvelope::hashCode() const {
    return Hasher{}.add(token).add(refreshToken).add(tokenExpirationInstant).add(user).h;
}
std::string QUORTokenEnvelope::toString() const {
    // With an expiration of 5 and a user with id a, this gives QUORTokenEnvelope(token=<redacted>,
    // refreshToken=<redacted>, tokenExpirationInstant=5, user=QUORUser(id=a, and so on. The user
    // goes through raw() because it is already finished text.
    return Text("QUORTokenEnvelope")
        .secret("token", token)
        .secret("refreshToken", refreshToken)
        .field("tokenExpirationInstant", tokenExpirationInstant)
        .raw("user", user.toString())
        .done();
}
std::string QUORTokenEnvelope::toJson() const {
    // put returns the writer itself, so the whole chain fills one temporary, and done() moves the
    // object out before that temporary dies. done() leaves the writer without its contents, so it
    // is called once and last.
    return detail::dump(RecordWriter{}
                            .put("token", token)
                            .put("refreshToken", refreshToken)
                            .put("tokenExpirationInstant", tokenExpirationInstant)
                            .put("user", detail::encodeUser(user))
                            .done());
}
QUORResult<QUORTokenEnvelope> QUORTokenEnvelope::fromJson(std::string_view json) {
    return decodeText<QUORTokenEnvelope>(json, detail::decodeTokenEnvelope);
}

std::size_t QUORRedirectEnvelope::hashCode() const {
    return Hasher{}
        .add(authFlow)
        .add(mfaRequired)
        .add(brokered)
        .add(message)
        .add(loginUrl)
        .add(codeVerifier)
        .add(realm)
        .add(slug)
        .add(clientId)
        .add(redirectUri)
        .h;
}
std::string QUORRedirectEnvelope::toString() const {
    // codeVerifier is the one hidden field. When absent it shows as null, so the text still tells
    // whether a verifier came with the envelope.
    return Text("QUORRedirectEnvelope")
        .field("authFlow", authFlow)
        .field("mfaRequired", mfaRequired)
        .field("brokered", brokered)
        .field("message", message)
        .field("loginUrl", loginUrl)
        .secret("codeVerifier", codeVerifier)
        .field("realm", realm)
        .field("slug", slug)
        .field("clientId", clientId)
        .field("redirectUri", redirectUri)
        .done();
}
std::string QUORRedirectEnvelope::toJson() const {
    RecordWriter w;
    w.put("authFlow", authFlow);
    // False flags and an empty message are left out, because decodeRedirectEnvelope fills in just
    // those values. With both flags false and no message, loginUrl follows authFlow directly.
    // Writing the constant true is enough, as only a set flag gets past its test.
    if (mfaRequired) w.put("mfaRequired", true);
    if (brokered) w.put("brokered", true);
    if (!message.empty()) w.put("message", message);
    w.put("loginUrl", loginUrl)
        .put("codeVerifier", codeVerifier)
        .put("realm", realm)
        .put("slug", slug)
        .put("clientId", clientId)
        .put("redirectUri", redirectUri);
    return detail::dump(w.done());
}
QUORResult<QUORRedirectEnvelope> QUORRedirectEnvelope::fromJson(std::string_view json) {
    return decodeText<QUORRedirectEnvelope>(json, detail::decodeRedirectEnvelope);
}

std::size_t QUORLoginResultTokens::hashCode() const {
    return Hasher{}.add(token).add(refreshToken).add(tokenExpirationInstant).add(user).h;
}
std::string QUORLoginResultTokens::toString() const {
    return Text("QUORLoginResultTokens")
        .secret("token", token)
        .secret("refreshToken", refreshToken)
        .field("tokenExpirationInstant", tokenExpirationInstant)
        .raw("user", user.toString())
        .done();
}

// With a single field the result is 31 plus the envelope's own hash, so the wrapper and the bare
// envelope hash differently.
std::size_t QUORLoginResultRedirect::hashCode() const { return Hasher{}.add(envelope).h; }
std::string QUORLoginResultRedirect::toString() const {
    return Text("QUORLoginResultRedirect").raw("envelope", envelope.toString()).done();
}

std::string toString(const QUORLoginResult& result) {
    // std::visit calls toString() on the alternative held at run time. The lambda is compiled for
    // each alternative, so a type added to the variant needs a toString() of its own.
    return std::visit([](const auto& r) { return r.toString(); }, result);
}

std::size_t QUORLoginUrlResult::hashCode() const {
    return Hasher{}.add(loginUrl).add(codeVerifier).add(realm).add(slug).h;
}
std::string QUORLoginUrlResult::toString() const {
    return Text("QUORLoginUrlResult")
        .field("loginUrl", loginUrl)
        .secret("codeVerifier", codeVerifier)
        .field("realm", realm)
        .field("slug", slug)
        .done();
}
std::string QUORLoginUrlResult::toJson() const {
    // put drops absent optionals, so a result with nothing but loginUrl gives an object with that
    // one key.
    return detail::dump(RecordWriter{}
                            .put("loginUrl", loginUrl)
                            .put("codeVerifier", codeVerifier)
                            .put("realm", realm)
                            .put("slug", slug)
                            .done());
}
QUORResult<QUORLoginUrlResult> QUORLoginUrlResult::fromJson(std::string_view json) {
    return decodeText<QUORLoginUrlResult>(json, detail::decodeLoginUrlResult);
}

std::size_t QUOROtpStartResult::hashCode() const { return Hasher{}.add(message).add(verificationId).h; }
std::string QUOROtpStartResult::toString() const {
    return Text("QUOROtpStartResult").field("message", message).field("verificationId", verificationId).done();
}
std::string QUOROtpStartResult::toJson() const {
    RecordWriter w;
    // An empty message is not written: a result with neither field set becomes {}, and
    // decodeOtpStartResult reads {} back as the same values.
    if (!message.empty()) w.put("message", message);
    w.put("verificationId", verificationId);
    return detail::dump(w.done());
}
QUORResult<QUOROtpStartResult> QUOROtpStartResult::fromJson(std::string_view json) {
    return decodeText<QUOROtpStartResult>(json, detail::decodeOtpStartResult);
}

// ---- registration and password reset ------------------------------------------------------------------

std::size_t QUORPasswordResetGrant::hashCode() const { return Hasher{}.add(resetGrant).h; }
std::string QUORPasswordResetGrant::toString() const {
    // resetGrant is a plain string, so an empty one prints as "resetGrant=" and a filled one as
    // "resetGrant=<redacted>"; null does not appear.
    return Text("QUORPasswordResetGrant").secret("resetGrant", resetGrant).done();
}
std::string QUORPasswordResetGrant::toJson() const {
    RecordWriter w;
    // An empty grant gives {} rather than an empty string under the key, and decoding {} gives the
    // empty grant again.
    if (!resetGrant.empty()) w.put("resetGrant", resetGrant);
    return detail::dump(w.done());
}
QUORResult<QUORPasswordResetGrant> QUORPasswordResetGrant::fromJson(std::string_view json) {
    return decodeText<QUORPasswordResetGrant>(json, detail::decodePasswordResetGrant);
}

std::size_t QUORPasswordResetResult::hashCode() const { return Hasher{}.add(success).add(message).add(email).h; }
std::string QUORPasswordResetResult::toString() const {
    return Text("QUORPasswordResetResult").field("success", success).field("message", message).field("email", email).done();
}
std::string QUORPasswordResetResult::toJson() const {
    RecordWriter w;
    // A false success is not written, so whoever reads this JSON must take a missing success as
    // false, as decodePasswordResetResult does.
    if (success) w.put("success", true);
    if (!message.empty()) w.put("message", message);
    w.put("email", email);
    return detail::dump(w.done());
}
QUORResult<QUORPasswordResetResult> QUORPasswordResetResult::fromJson(std::string_view json) {
    return decodeText<QUORPasswordResetResult>(json, detail::decodePasswordResetResult);
}

std::size_t QUORRegisterResult::hashCode() const {
    return Hasher{}
        .add(realm)
        .add(userId)
        .add(loginUrl)
        .add(fusionAuthLinked)
        .add(token)
        .add(refreshToken)
        .add(tokenExpirationInstant)
        .add(user)
        .h;
}
std::string QUORRegisterResult::toString() const {
    return Text("QUORRegisterResult")
        .field("realm", realm)
        .field("userId", userId)
        .field("loginUrl", loginUrl)
        .field("fusionAuthLinked", fusionAuthLinked)
        .secret("token", token)
        .secret("refreshToken", refreshToken)
        .field("tokenExpirationInstant", tokenExpirationInstant)
        .raw("user", user.toString())
        .done();
}
std::string QUORRegisterResult::toJson() const {
    // fusionAuthLinked has three states, true, false and absent, so a false is written out here.
    // That differs from the flags with a false default in other records, where leaving the key out
    // already means false.
    return detail::dump(RecordWriter{}
                            .put("realm", realm)
                            .put("userId", userId)
                            .put("loginUrl", loginUrl)
                            .put("fusionAuthLinked", fusionAuthLinked)
                            .put("token", token)
                            .put("refreshToken", refreshToken)
                            .put("tokenExpirationInstant", tokenExpirationInstant)
                            .put("user", detail::encodeUser(user))
                            .done());
}
QUORResult<QUORRegisterResult> QUORRegisterResult::fromJson(std::string_view json) {
    return decodeText<QUORRegisterResult>(json, detail::decodeRegisterResult);
}

// ---- account records ----------------------------------------------------------------------------------

std::size_t QUORCredential::hashCode() const { return Hasher{}.add(id).add(type).add(userLabel).add(createdDate).h; }
std::string QUORCredential::toString() const {
    return Text("QUORCredential")
        .field("id", id)
        .field("type", type)
        .field("userLabel", userLabel)
        .field("createdDate", createdDate)
        .done();
}
std::string QUORCredential::toJson() const {
    // createdDate is written as a JSON number when present; userLabel and createdDate leave no key
    // when absent, and the decoder accepts that.
    return detail::dump(RecordWriter{}
                            .put("id", id)
                            .put("type", type)
                            .put("userLabel", userLabel)
                            .put("createdDate", createdDate)
                            .done());
}
QUORResult<QUORCredential> QUORCredential::fromJson(std::string_view json) {
    return decodeText<QUORCredential>(json, detail::decodeCredential);
}

std::size_t QUORWebauthnEnrollment::hashCode() const { return Hasher{}.add(redirectUrl).add(action).add(realm).h; }
std::string QUORWebauthnEnrollment::toString() const {
    return Text("QUORWebauthnEnrollment")
        .field("redirectUrl", redirectUrl)
        .field("action", action)
        .field("realm", realm)
        .done();
}
std::string QUORWebauthnEnrollment::toJson() const {
    return detail::dump(
        RecordWriter{}.put("redirectUrl", redirectUrl).put("action", action).put("realm", realm).done());
}
QUORResult<QUORWebauthnEnrollment> QUORWebauthnEnrollment::fromJson(std::string_view json) {
    return decodeText<QUORWebauthnEnrollment>(json, detail::decodeWebauthnEnrollment);
}

// ---- client records -----------------------------------------------------------------------------------

std::size_t QUORServerCapabilities::hashCode() const {
    // The providers enter the hash in list order, so the same names in another order count as
    // another value.
    return Hasher{}.add(socialProviders).add(webauthn).add(anonymousUpgrade).add(socialUpgrade).h;
}
std::string QUORServerCapabilities::toString() const {
    std::string providers = "[";
    // The separator goes before each item but the first: a and b give "[a, b]", and an empty list
    // gives "[]".
    for (std::size_t i = 0; i < socialProviders.size(); ++i) providers += (i ? ", " : "") + socialProviders[i];
    providers += "]";
    return Text("QUORServerCapabilities")
        .raw("socialProviders", providers)
        .field("webauthn", webauthn)
        .field("anonymousUpgrade", anonymousUpgrade)
        .field("socialUpgrade", socialUpgrade)
        .done();
}
// Serves both the capabilities' own toJson and the one of QUORServerInfo. Only what differs from
// the defaults is written, so capabilities with no providers and no flag set give {}.
static Json encodeServerCapabilities(const QUORServerCapabilities& c) {
    RecordWriter w;
    // Wrapping the vector in Json turns it into a JSON array and selects the put overload for
    // ready-made values.
    if (!c.socialProviders.empty()) w.put("socialProviders", Json(c.socialProviders));
    if (c.webauthn) w.put("webauthn", true);
    if (c.anonymousUpgrade) w.put("anonymousUpgrade", true);
    if (c.socialUpgrade) w.put("socialUpgrade", true);
    return w.done();
}
std::string QUORServerCapabilities::toJson() const { return detail::dump(encodeServerCapabilities(*this)); }
QUORResult<QUORServerCapabilities> QUORServerCapabilities::fromJson(std::string_view json) {
    return decodeText<QUORServerCapabilities>(json, detail::decodeServerCapabilities);
}

std::size_t QUORServerInfo::hashCode() const { return Hasher{}.add(version).add(capabilities).h; }
std::string QUORServerInfo::toString() const {
    return Text("QUORServerInfo").field("version", version).raw("capabilities", capabilities.toString()).done();
}
std::string QUORServerInfo::toJson() const {
    RecordWriter w;
    if (!version.empty()) w.put("version", version);
    // The key is dropped when the capabilities equal default ones, where it would hold nothing but
    // {}. decodeServerInfo ends with the same defaults for a missing key and for {}.
    if (capabilities != QUORServerCapabilities{}) w.put("capabilities", encodeServerCapabilities(capabilities));
    return detail::dump(w.done());
}
QUORResult<QUORServerInfo> QUORServerInfo::fromJson(std::string_view json) {
    return decodeText<QUORServerInfo>(json, detail::decodeServerInfo);
}

std::size_t QUORCapabilities::hashCode() const { return Hasher{}.add(secureStorage).add(socialRedirect).h; }
std::string QUORCapabilities::toString() const {
    return Text("QUORCapabilities").field("secureStorage", secureStorage).field("socialRedirect", socialRedirect).done();
}

// ---- parameter records --------------------------------------------------------------------------------

std::size_t QUORLoginParams::hashCode() const {
    return Hasher{}.add(email).add(password).add(slug).add(clientId).add(redirectUri).add(state).h;
}
std::string QUORLoginParams::toString() const {
    // password is the one field passed as a secret; the rest, state included, is printed as it is.
    return Text("QUORLoginParams")
        .field("email", email)
        .secret("password", password)
        .field("slug", slug)
        .field("clientId", clientId)
        .field("redirectUri", redirectUri)
        .field("state", state)
        .done();
}

std::size_t QUORUpgradeParams::hashCode() const {
    return Hasher{}
        .add(email)
        .add(password)
        .add(firstName)
        .add(lastName)
        .add(provider)
        .add(clientId)
        .add(verificationId)
        .add(code)
        .add(slug)
        .h;
}
std::string QUORUpgradeParams::toString() const {
    // Two fields are hidden, password and code. verificationId is printed, so attempts can be told
    // apart in the text without showing the code.
    return Text("QUORUpgradeParams")
        .field("email", email)
        .secret("password", password)
        .field("firstName", firstName)
        .field("lastName", lastName)
        .field("provider", provider)
        .field("clientId", clientId)
        .field("verificationId", verificationId)
        .secret("code", code)
        .field("slug", slug)
        .done();
}

std::size_t QUORAuthorizeResult::hashCode() const { return Hasher{}.add(code).add(state).h; }
std::string QUORAuthorizeResult::toString() const {
    // code is hidden here as in QUORUpgradeParams, while state is printed in full.
    return Text("QUORAuthorizeResult").secret("code", code).field("state", state).done();
}

std::size_t QUORRetryConfig::hashCode() const { return Hasher{}.add(maxRetries).add(baseDelayMs).h; }
std::string QUORRetryConfig::toString() const {
    return Text("QUORRetryConfig").field("maxRetries", maxRetries).field("baseDelayMs", baseDelayMs).done();
}

std::size_t QUORCallOptions::hashCode() const { return Hasher{}.add(timeoutMs).h; }
std::string QUORCallOptions::toString() const { return Text("QUORCallOptions").field("timeoutMs", timeoutMs).done(); }

std::size_t QUORRequestCtx::hashCode() const { return Hasher{}.add(url).add(method).add(correlationId).h; }
std::string QUORRequestCtx::toString() const {
    return Text("QUORRequestCtx").field("url", url).field("method", method).field("correlationId", correlationId).done();
}

std::size_t QUORResponseCtx::hashCode() const {
    return Hasher{}.add(url).add(method).add(status).add(correlationId).h;
}
std::string QUORResponseCtx::toString() const {
    return Text("QUORResponseCtx")
        .field("url", url)
        .field("method", method)
        .field("status", status)
        .field("correlationId", correlationId)
        .done();
}

// ---- decoders -----------------------------------------------------------------------------------------

namespace detail {

// Shows the pattern of the decoders below: build the reader, which refuses anything but an object,
// read the fields, call finish(), return. Until finish() has passed, a missing required field
// holds an empty string or 0, so the record must not be returned before it.
QUORStoredTokens decodeStoredTokens(const Json& value) {
    RecordReader r(value, "StoredTokens");
    QUORStoredTokens out;
    out.token = r.requiredString("token");
    out.refreshToken = r.requiredString("refreshToken");
    out.tokenExpirationInstant = r.requiredLong("tokenExpirationInstant");
    // An absent or null source stays empty. An unknown name throws on the spot, ahead of finish(),
    // so {"source":"other"} reports the name "other" and not the missing tokens.
    if (auto source = r.optionalString("source")) {
        out.source = tokenSourceFromString(*source);
        if (!out.source)
            throw DecodingError(r.serialName() + " does not contain element with name '" + *source +
                                "' at key 'source'");
    }
    r.finish();
    return out;
}

// An empty object fails with Fields ['id', 'email']; the other five fields may be missing or null.
// For verified and guest an absent value is kept apart from false, so callers can tell "not
// stated" from "no".
QUORUser decodeUser(const Json& value) {
    RecordReader r(value, "User");
    QUORUser out;
    out.id = r.requiredString("id");
    out.email = r.requiredString("email");
    out.username = r.optionalString("username");
    out.firstName = r.optionalString("firstName");
    out.lastName = r.optionalString("lastName");
    out.verified = r.optionalBool("verified");
    out.guest = r.optionalBool("guest");
    r.finish();
    return out;
}

// The calls set the key order of the output. A null that was read for an optional field is not
// written back, since it was stored as absent.
Json encodeUser(const QUORUser& user) {
    return RecordWriter{}
        .put("id", user.id)
        .put("email", user.email)
        .put("username", user.username)
        .put("firstName", user.firstName)
        .put("lastName", user.lastName)
        .put("verified", user.verified)
        .put("guest", user.guest)
        .done();
}

QUORTokenEnvelope decodeTokenEnvelope(const Json& value) {
    RecordReader r(value, "TokenEnvelope");
    QUORTokenEnvelope out;
    out.token = r.requiredString("token");
    out.refreshToken = r.requiredString("refreshToken");
    out.tokenExpirationInstant = r.requiredLong("tokenExpirationInstant");
    // The nested decoder runs its own finish() first, so problems inside the user are reported
    // before missing keys of the envelope: {"user":{}} fails for 'id' and 'email' of User,
    // although token is missing too. With no user key the pointer is null, and finish() below
    // throws.
    if (const Json* user = r.requiredMember("user")) out.user = decodeUser(*user);
    r.finish();
    return out;
}

QUORRedirectEnvelope decodeRedirectEnvelope(const Json& value) {
    RecordReader r(value, "RedirectEnvelope");
    QUORRedirectEnvelope out;
    out.authFlow = r.requiredString("authFlow");
    // The flags and the message may be missing but not null, while the optional fields further
    // down may be either: "brokered": null throws, "realm": null gives none.
    out.mfaRequired = r.boolOr("mfaRequired", false);
    out.brokered = r.boolOr("brokered", false);
    out.message = r.stringOr("message", "");
    out.loginUrl = r.requiredString("loginUrl");
    out.codeVerifier = r.optionalString("codeVerifier");
    out.realm = r.optionalString("realm");
    out.slug = r.optionalString("slug");
    out.clientId = r.optionalString("clientId");
    out.redirectUri = r.optionalString("redirectUri");
    r.finish();
    return out;
}

QUORLoginUrlResult decodeLoginUrlResult(const Json& value) {
    RecordReader r(value, "LoginUrlResult");
    QUORLoginUrlResult out;
    // This is the one required key; an object without it is refused even if it has all the others.
    out.loginUrl = r.requiredString("loginUrl");
    out.codeVerifier = r.optionalString("codeVerifier");
    out.realm = r.optionalString("realm");
    out.slug = r.optionalString("slug");
    r.finish();
    return out;
}

QUOROtpStartResult decodeOtpStartResult(const Json& value) {
    RecordReader r(value, "OtpStartResult");
    QUOROtpStartResult out;
    // Nothing is required here, so {} is a valid answer with an empty message and no
    // verificationId. Only a wrong type or a null message throws.
    out.message = r.stringOr("message", "");
    out.verificationId = r.optionalString("verificationId");
    r.finish();
    return out;
}

QUORPasswordResetGrant decodePasswordResetGrant(const Json& value) {
    RecordReader r(value, "PasswordResetGrant");
    QUORPasswordResetGrant out;
    // A missing grant decodes to an empty string without an error, so a caller has to test for
    // empty before using it. An explicit null throws.
    out.resetGrant = r.stringOr("resetGrant", "");
    r.finish();
    return out;
}

QUORPasswordResetResult decodePasswordResetResult(const Json& value) {
    RecordReader r(value, "PasswordResetResult");
    QUORPasswordResetResult out;
    // An answer without success counts as false. The type is checked strictly: the string "true"
    // throws and is not converted.
    out.success = r.boolOr("success", false);
    out.message = r.stringOr("message", "");
    out.email = r.optionalString("email");
    r.finish();
    return out;
}

QUORRegisterResult decodeRegisterResult(const Json& value) {
    // For {} the error names seven keys in reading order: realm, userId, loginUrl, token,
    // refreshToken, tokenExpirationInstant and user. fusionAuthLinked is not among them, as it is
    // optional.
    RecordReader r(value, "RegisterResult");
    QUORRegisterResult out;
    out.realm = r.requiredString("realm");
    out.userId = r.requiredString("userId");
    out.loginUrl = r.requiredString("loginUrl");
    out.fusionAuthLinked = r.optionalBool("fusionAuthLinked");
    out.token = r.requiredString("token");
    out.refreshToken = r.requiredString("refreshToken");
    out.tokenExpirationInstant = r.requiredLong("tokenExpirationInstant");
    if (const Json* user = r.requiredMember("user")) out.user = decodeUser(*user);
    r.finish();
    return out;
}

QUORCredential decodeCredential(const Json& value) {
    RecordReader r(value, "Credential");
    QUORCredential out;
    out.id = r.requiredString("id");
    out.type = r.requiredString("type");
    out.userLabel = r.optionalString("userLabel");
    // If present and not null, the value has to be a JSON integer: both 5.0 and the string "5"
    // throw. The looser rules of readLong, which takes numbers in strings, do not apply to
    // records.
    out.createdDate = r.optionalLong("createdDate");
    r.finish();
    return out;
}

QUORWebauthnEnrollment decodeWebauthnEnrollment(const Json& value) {
    RecordReader r(value, "WebauthnEnrollment");
    QUORWebauthnEnrollment out;
    // Only presence and type are checked, so an empty redirectUrl passes.
    out.redirectUrl = r.requiredString("redirectUrl");
    out.action = r.optionalString("action");
    out.realm = r.optionalString("realm");
    r.finish();
    return out;
}

QUORServerCapabilities decodeServerCapabilities(const Json& value) {
    RecordReader r(value, "ServerCapabilities");
    QUORServerCapabilities out;
    // member() leaves null to the caller; here a null is not an array and so throws, while a
    // missing key leaves the list empty. These two errors name the key but not the record.
    if (const Json* providers = r.member("socialProviders")) {
        if (!providers->is_array()) throw DecodingError("Expected a JSON array at key 'socialProviders'");
        // Order and duplicates are kept as sent. One element that is not a string fails the whole
        // record; it is not skipped.
        for (const auto& p : *providers) {
            if (!p.is_string()) throw DecodingError("Expected a string in 'socialProviders'");
            out.socialProviders.push_back(p.get<std::string>());
        }
    }
    // The flags can be missing, which means off, so an answer that does not know a capability
    // decodes as not having it.
    out.webauthn = r.boolOr("webauthn", false);
    out.anonymousUpgrade = r.boolOr("anonymousUpgrade", false);
    out.socialUpgrade = r.boolOr("socialUpgrade", false);
    r.finish();
    return out;
}

QUORServerInfo decodeServerInfo(const Json& value) {
    RecordReader r(value, "ServerInfo");
    QUORServerInfo out;
    out.version = r.stringOr("version", "");
    if (const Json* caps = r.member("capabilities")) {
        // Without this test a null would still be refused by the nested reader, but with the
        // message about an expected JSON object.
        if (caps->is_null()) throw DecodingError("Unexpected null at key 'capabilities'");
        // An error inside the capabilities fails the whole server info, and the version already
        // read is dropped with it.
        out.capabilities = decodeServerCapabilities(*caps);
    }
    r.finish();
    return out;
}

}  // namespace detail
}  // namespace quorrel
