/*
 * Turns account and user-administration calls into authenticated HTTP requests whose results reach
 * the caller through a completion. An ID that becomes part of a path is first checked with
 * checkNow() on the calling thread, while the request runs in a body handed to launch() with the
 * core's runtime. The bodies send through the shared TransportCore, then decode the JSON, return
 * it as text or ignore it. They hold copies of core_ and of their arguments rather than this, so a
 * pending call does not depend on the API object staying alive.
 */
#include "ClientCore.h"
#include "Decode.h"
#include "quorrel/AccountApi.h"
#include "quorrel/AdminApi.h"

namespace quorrel {

using namespace detail;

namespace {

template <class T, class Body>
void runAccount(const std::shared_ptr<TransportCore>& core, QUORCompletion<T> completion, Body body) {
    launch<T>(core->runtime(), std::move(completion), std::move(body));
}

// Callers name the method before the path, but request() takes the path first, so the two are
// swapped here. Both are strings, and the compiler would not notice a mix-up. A non-null raw also
// receives the body's text, which userinfo() needs.
std::optional<Json> send(TransportCore& t, const std::string& method, const std::string& path,
                         const std::optional<Json>& body, const QUORCallOptions& opts, const QUORQuery& query = {},
                         std::string* raw = nullptr) {
    return t.request(path, method, body, query, /*auth=*/true, {}, opts.timeoutMs, raw);
}

// No body is an error here because a user cannot be decoded from nothing, whereas dumped() accepts
// the same case as an empty result.
QUORUser profileOf(const std::optional<Json>& answer) {
    if (!answer) throw DecodingError("Expected a JSON object for com.hollowmere.quorrel.User, but had no body");
    return decodeUser(*answer);
}

// The text is written again from the parsed JSON, so its spacing may differ from what the server
// sent. No body gives nullopt, not an empty string.
std::optional<std::string> dumped(const std::optional<Json>& answer) {
    return answer ? std::optional<std::string>(dump(*answer)) : std::nullopt;
}

}  // namespace

QUORAccountApi::QUORAccountApi(std::shared_ptr<TransportCore> core) : core_(std::move(core)) {}
QUORAccountApi::~QUORAccountApi() = default;

void QUORAccountApi::getProfile(QUORCallOptions opts, QUORCompletion<QUORUser> completion) {
    runAccount(core_, std::move(completion),
        [c = core_, opts] { return profileOf(send(*c, "GET", "/api/secured/account/profile", std::nullopt, opts)); });
}

void QUORAccountApi::updateProfile(std::optional<std::string> firstName, std::optional<std::string> lastName,
                                   QUORCallOptions opts, QUORCompletion<QUORUser> completion) {
    runAccount(core_, std::move(completion), [c = core_, firstName, lastName, opts] {
        // Starting from an object makes the body {} when neither name is given. An absent name is
        // left out of the request, while an empty string is still sent as a value.
        Json body = Json::object();
        if (firstName) body["firstName"] = *firstName;
        if (lastName) body["lastName"] = *lastName;
        return profileOf(send(*c, "PUT", "/api/secured/account/profile", body, opts));
    });
}

// Flattens the top-level members to strings. For {"sub":"a1","level":1.50,"tags":["x"]} the map
// holds a1, 1.50 and ["x"]: strings lose their quotes, numbers come from the raw text, and other
// values are dumped as JSON. No body, or one that is not an object, gives an empty map instead of
// an error.
void QUORAccountApi::userinfo(QUORCallOptions opts, QUORCompletion<std::map<std::string, std::string>> completion) {
    runAccount(core_, std::move(completion), [c = core_, opts] {
        std::string raw;
        auto answer = send(*c, "GET", "/api/secured/userinfo", std::nullopt, opts, {}, &raw);
        std::map<std::string, std::string> out;
        if (!answer || !answer->is_object()) return out;
        // Numbers keep the text they were written with.
        auto numbers = topLevelNumberTexts(raw);
        for (const auto& [key, value] : answer->items()) {
            if (value.is_string()) {
                out[key] = value.get<std::string>();
            } else if (auto text = numbers.find(key); value.is_number() && text != numbers.end()) {
                out[key] = text->second;
            } else {
                // Also reached by a number with no entry in numbers, which is then written from
                // its parsed value.
                out[key] = dump(value);
            }
        }
        return out;
    });
}

void QUORAccountApi::changePassword(std::string currentPassword, std::string newPassword, QUORCallOptions opts,
                                    QUORCompletion<void> completion) {
    runAccount(core_, std::move(completion), [c = core_, currentPassword, newPassword, opts] {
        Json body = Json::object();
        body["currentPassword"] = currentPassword;
        body["newPassword"] = newPassword;
        send(*c, "POST", "/api/secured/account/change-password", body, opts);
    });
}

void QUORAccountApi::listSessions(QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion) {
    runAccount(core_, std::move(completion),
        [c = core_, opts] { return dumped(send(*c, "GET", "/api/secured/account/sessions", std::nullopt, opts)); });
}

void QUORAccountApi::devices(QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion) {
    runAccount(core_, std::move(completion),
        [c = core_, opts] { return dumped(send(*c, "GET", "/api/secured/account/devices", std::nullopt, opts)); });
}

void QUORAccountApi::revokeSession(std::string sessionId, QUORCallOptions opts, QUORCompletion<void> completion) {
    std::string path;
    // Building the path before the launch means a refused ID costs no request. The check has to
    // come before completion is moved from below.
    if (!checkNow(completion, [&] { path = "/api/secured/account/sessions" + segment("sessionId", sessionId); }))
        return;
    runAccount(core_, std::move(completion), [c = core_, path, opts] { send(*c, "DELETE", path, std::nullopt, opts); });
}

void QUORAccountApi::logoutAll(QUORCallOptions opts, QUORCompletion<void> completion) {
    runAccount(core_, std::move(completion),
        [c = core_, opts] { send(*c, "POST", "/api/secured/account/logout-all", std::nullopt, opts); });
}

void QUORAccountApi::configureWebauthnPasswordless(QUORCallOptions opts, QUORCompletion<void> completion) {
    runAccount(core_, std::move(completion), [c = core_, opts] {
        // The passwordless choice travels in the query string; the POST itself has no body.
        send(*c, "POST", "/api/secured/account/configure-webauthn", std::nullopt, opts, {{"register", "passwordless"}});
    });
}

void QUORAccountApi::enrollWebauthn(std::string redirectUri, QUORCallOptions opts,
                                    QUORCompletion<QUORWebauthnEnrollment> completion) {
    runAccount(core_, std::move(completion), [c = core_, redirectUri, opts] {
        auto answer = send(*c, "POST", "/api/secured/webauthn/enroll", Json{{"redirectUri", redirectUri}}, opts);
        if (!answer)
            throw DecodingError("Expected a JSON object for com.hollowmere.quorrel.WebauthnEnrollment, but had no body");
        return decodeWebauthnEnrollment(*answer);
    });
}

void QUORAccountApi::listCredentials(QUORCallOptions opts, QUORCompletion<std::vector<QUORCredential>> completion) {
    runAccount(core_, std::move(completion), [c = core_, opts] {
        auto answer = send(*c, "GET", "/api/secured/account/credentials", std::nullopt, opts);
        // An empty array is a valid answer and gives an empty vector, but a missing body is an
        // error. If decodeCredential() throws for one element, the whole call fails and no partial
        // list is returned.
        if (!answer || !answer->is_array())
            throw DecodingError("Expected a JSON array of com.hollowmere.quorrel.Credential");
        std::vector<QUORCredential> out;
        for (const auto& element : *answer) out.push_back(decodeCredential(element));
        return out;
    });
}

void QUORAccountApi::deleteCredential(std::string credentialId, QUORCallOptions opts, QUORCompletion<void> completion) {
    std::string path;
    if (!checkNow(completion,
                  [&] { path = "/api/secured/account/credentials" + segment("credentialId", credentialId); }))
        return;
    runAccount(core_, std::move(completion), [c = core_, path, opts] { send(*c, "DELETE", path, std::nullopt, opts); });
}

void QUORAccountApi::deleteAccount(QUORCallOptions opts, QUORCompletion<void> completion) {
    runAccount(core_, std::move(completion), [c = core_, opts] {
        send(*c, "DELETE", "/api/secured/account", std::nullopt, opts);
        // Reached only when send() has returned without throwing, so a deletion that fails there
        // leaves the stored tokens in place. The tokens are cleared before the logout event goes
        // out, so the event does not announce a logout that has yet to reach the store.
        c->bumpSessionEpoch();
        c->writeTokens(std::nullopt);
        c->notify(QUORAuthEventLogout::shared());
    });
}

// ---- administration -----------------------------------------------------------------------------------

QUORUsersApi::QUORUsersApi(std::shared_ptr<TransportCore> core, std::string basePath, std::string refusal)
    : core_(std::move(core)), basePath_(std::move(basePath)), refusal_(std::move(refusal)) {}
QUORUsersApi::~QUORUsersApi() = default;

void QUORUsersApi::get(std::string userId, QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion) {
    std::string path;
    // The base path is checked before userId, so a handle with a bad base reports that refusal
    // even if the ID is bad as well.
    if (!checkNow(completion, [&] {
            refuseIfBadBase();
            path = basePath_ + "/users" + segment("userId", userId);
        }))
        return;
    runAccount(core_, std::move(completion),
        [c = core_, path, opts] { return dumped(send(*c, "GET", path, std::nullopt, opts)); });
}

void QUORUsersApi::list(std::optional<std::string> search, std::optional<std::int32_t> first,
                        std::optional<std::int32_t> max, QUORCallOptions opts,
                        QUORCompletion<std::optional<std::string>> completion) {
    // Keeps an absent number distinct from zero: first = 0 with no max gives "0" and nullopt.
    auto text = [](std::optional<std::int32_t> n) {
        return n ? std::optional<std::string>(std::to_string(*n)) : std::nullopt;
    };
    QUORQuery query{{"search", search}, {"first", text(first)}, {"max", text(max)}};
    if (!checkNow(completion, [&] { refuseIfBadBase(); })) return;
    runAccount(core_, std::move(completion), [c = core_, path = basePath_ + "/users", query, opts] {
        return dumped(send(*c, "GET", path, std::nullopt, opts, query));
    });
}

// An empty refusal_ means the base path is good. Otherwise it holds the reason the path could not
// be built, and the throw ends the call inside checkNow(), before core_ is used.
void QUORUsersApi::refuseIfBadBase() const {
    if (!refusal_.empty()) throw ArgumentError(refusal_);
}

QUORAdminApi::QUORAdminApi(std::shared_ptr<TransportCore> core, std::string basePath, std::string refusal)
    : users_(std::move(core), std::move(basePath), std::move(refusal)) {}
QUORAdminApi::~QUORAdminApi() = default;

}  // namespace quorrel
