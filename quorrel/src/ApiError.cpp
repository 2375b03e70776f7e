/*
 * Builds API errors from an HTTP status, a correlation ID and a response body, and formats errors
 * as text. QUORApiErrorCompanion::from() parses the raw body and passes it to apiErrorFrom(),
 * which picks out the details and falls back to defaults based on the status. A refresh error can
 * be attached after construction, so refreshMutex_ guards later access to it.
 */
#include "Json.h"
#include "Runtime.h"
#include "quorrel/ApiError.h"


namespace quorrel {

QUORApiError::QUORApiError(std::string code, std::string message, std::int32_t status,
                           std::optional<std::string> correlationId, std::optional<std::string> timestamp)
    : code_(std::move(code)),
      message_(std::move(message)),
      status_(status),
      correlationId_(std::move(correlationId)),
      timestamp_(std::move(timestamp)) {}

// Goes through other.refreshError() so that other's lock is held during the read; the copy gets a
// mutex of its own. Both objects then point to the same nested error.
QUORApiError::QUORApiError(const QUORApiError& other)
    : std::exception(other),
      code_(other.code_),
      message_(other.message_),
      status_(other.status_),
      correlationId_(other.correlationId_),
      timestamp_(other.timestamp_),
      refreshError_(other.refreshError()) {}

QUORApiError::~QUORApiError() = default;

const char* QUORApiError::what() const noexcept { return message_.c_str(); }

// Hands out a separate shared_ptr, so the caller's error stays alive even if setRefreshError()
// replaces it right afterwards.
std::shared_ptr<QUORApiError> QUORApiError::refreshError() const {
    std::lock_guard lock(refreshMutex_);
    return refreshError_;
}

void QUORApiError::setRefreshError(std::shared_ptr<QUORApiError> error) {
    std::lock_guard lock(refreshMutex_);
    refreshError_ = std::move(error);
}

std::string QUORApiError::toString() const {
    std::string out = "QUORApiError(code=" + code_ + ", message=" + message_ + ", status=" + std::to_string(status_);
    out += ", correlationId=" + correlationId_.value_or("null");
    out += ", timestamp=" + timestamp_.value_or("null") + ")";
    return out;
}

namespace detail {

// Understands {"error":{"code":...,"message":...}} and the flat OAuth form
// {"error":"...","error_description":"..."}. Anything else gives UNKNOWN with the fallback text,
// such as "Request failed with status 503".
std::shared_ptr<QUORApiError> apiErrorFrom(std::int32_t status, std::optional<std::string> correlationId,
                                           const std::optional<Json>& body) {
    std::string fallback = "Request failed with status " + std::to_string(status);
    auto str = [](const Json& object, const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        // A value of the wrong type counts as absent, so a numeric code such as 42 ends up as
        // UNKNOWN.
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (body && body->is_object()) {
        auto error = body->find("error");
        if (error != body->end() && error->is_object()) {
            // An ID inside the body wins over the one passed in, which is used only when the body
            // has none.
            auto id = str(*error, "correlationId");
            return std::make_shared<QUORApiError>(str(*error, "code").value_or(std::string(QUORApiErrorCompanion::UNKNOWN)),
                                                  str(*error, "message").value_or(fallback), status,
                                                  id ? id : std::move(correlationId), str(*error, "timestamp"));
        }
        if (error != body->end() && error->is_string()) {
            std::string code = error->get<std::string>();
            // Without a description the code doubles as the message: {"error":"invalid_grant"}
            // gives invalid_grant for both. The message must be worked out before code is moved
            // from below.
            std::string message = str(*body, "error_description").value_or(code);
            return std::make_shared<QUORApiError>(std::move(code), std::move(message), status,
                                                  std::move(correlationId));
        }
    }
    return std::make_shared<QUORApiError>(std::string(QUORApiErrorCompanion::UNKNOWN), fallback, status,
                                          std::move(correlationId));
}

}  // namespace detail

std::shared_ptr<QUORApiError> QUORApiErrorCompanion::from(std::int32_t status, std::optional<std::string> correlationId,
                                                          std::optional<std::string_view> bodyJson) {
    std::optional<detail::Json> body;
    try {
        // No text leaves body empty, which apiErrorFrom() handles like a body without details.
        if (bodyJson) body = detail::parseBody(*bodyJson);
    } catch (const detail::DecodingError&) {
        // Too deep to read: the error stands without the body's details.
    }
    return detail::apiErrorFrom(status, std::move(correlationId), body);
}

std::string_view toString(QUORError::Kind kind) {
    switch (kind) {
    case QUORError::Kind::Api: return "api";
    case QUORError::Kind::Cancelled: return "cancelled";
    case QUORError::Kind::Host: return "host";
    case QUORError::Kind::Decoding: return "decoding";
    case QUORError::Kind::Argument: return "argument";
    case QUORError::Kind::Other: return "other";
    }
    // Covers a value outside the enumerators, which a cast can produce.
    return "other";
}

std::string QUORError::toString() const {
    // The qualified name is needed because a plain toString would find this member function, which
    // takes no argument.
    std::string out = "QUORError(kind=" + std::string(quorrel::toString(kind)) + ", message=" + message;
    if (api) out += ", code=" + api->code() + ", status=" + std::to_string(api->status());
    return out + ")";
}

}  // namespace quorrel
