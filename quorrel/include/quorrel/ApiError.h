#pragma once

#include "quorrel/Export.h"

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorrel {

// The library's one failure type. Held by shared_ptr: equality is identity.
class QUORREL_EXPORT QUORApiError : public std::exception {
public:
    QUORApiError(std::string code, std::string message, std::int32_t status,
                 std::optional<std::string> correlationId = std::nullopt,
                 std::optional<std::string> timestamp = std::nullopt);
    QUORApiError(const QUORApiError& other);
    QUORApiError& operator=(const QUORApiError&) = delete;
    ~QUORApiError() override;

    const char* what() const noexcept override;
    const std::string& code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    std::int32_t status() const noexcept { return status_; }
    const std::optional<std::string>& correlationId() const noexcept { return correlationId_; }
    const std::optional<std::string>& timestamp() const noexcept { return timestamp_; }

    // The failure of the refresh that this 401 started; read and written atomically.
    std::shared_ptr<QUORApiError> refreshError() const;
    void setRefreshError(std::shared_ptr<QUORApiError> error);

    std::string toString() const;

private:
    std::string code_;
    std::string message_;
    std::int32_t status_;
    std::optional<std::string> correlationId_;
    std::optional<std::string> timestamp_;
    mutable std::mutex refreshMutex_;
    std::shared_ptr<QUORApiError> refreshError_;
};

// The companion: `from` and the code words.
struct QUORREL_EXPORT QUORApiErrorCompanion {
    static constexpr std::string_view TIMEOUT = "TIMEOUT";
    static constexpr std::string_view ABORTED = "ABORTED";
    static constexpr std::string_view NETWORK = "NETWORK";
    static constexpr std::string_view UNKNOWN = "UNKNOWN";
    static constexpr std::string_view INVALID_TOKEN_RESPONSE = "INVALID_TOKEN_RESPONSE";
    static constexpr std::string_view REDIRECT_UNSUPPORTED = "REDIRECT_UNSUPPORTED";
    static constexpr std::string_view STATE_MISMATCH = "STATE_MISMATCH";

    // Builds the error of an answer outside 2xx. `bodyJson` is the answer's JSON text (none: no body).
    // Never fails.
    static std::shared_ptr<QUORApiError> from(std::int32_t status, std::optional<std::string> correlationId,
                                              std::optional<std::string_view> bodyJson);
};

// How a failure reaches the host. `api` is set for Kind::Api; `host` carries the host's own error object,
// unchanged, for Kind::Host.
struct QUORREL_EXPORT QUORError {
    enum class Kind { Api, Cancelled, Host, Decoding, Argument, Other };
    Kind kind = Kind::Other;
    std::string message;
    std::shared_ptr<QUORApiError> api;
    std::exception_ptr host;

    std::string toString() const;
};

QUORREL_EXPORT std::string_view toString(QUORError::Kind kind);

template <class T>
using QUORResult = std::expected<T, QUORError>;

// A completion is called exactly once: synchronously before the call returns when the operation never had
// to wait, else later on one of the library's threads.
template <class T>
using QUORCompletion = std::function<void(QUORResult<T>)>;

// What a host callback hands back: its value, or its own error object.
template <class T>
using QUORHostResult = std::expected<T, std::exception_ptr>;

template <class T>
using QUORHostCompletion = std::function<void(QUORHostResult<T>)>;

}  // namespace quorrel
