#pragma once

#include "quorrel/ApiError.h"
#include "quorrel/Export.h"
#include "quorrel/Records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorrel {

namespace detail {
class TransportCore;
}

// User administration under one base path. Answers cross as compact JSON text, none for no body.
class QUORREL_EXPORT QUORUsersApi {
public:
    // A non-empty `refusal` is the argument error every call of this handle completes with.
    QUORREL_INTERNAL QUORUsersApi(std::shared_ptr<detail::TransportCore> core, std::string basePath,
                                  std::string refusal = {});
    ~QUORUsersApi();
    void get(std::string userId, QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion);
    void list(std::optional<std::string> search, std::optional<std::int32_t> first, std::optional<std::int32_t> max,
              QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion);
    const std::string& basePath() const { return basePath_; }

private:
    void refuseIfBadBase() const;

    std::shared_ptr<detail::TransportCore> core_;
    std::string basePath_;
    std::string refusal_;
};

class QUORREL_EXPORT QUORAdminApi {
public:
    QUORREL_INTERNAL QUORAdminApi(std::shared_ptr<detail::TransportCore> core, std::string basePath,
                                  std::string refusal = {});
    ~QUORAdminApi();
    QUORUsersApi& users() { return users_; }
    const std::string& basePath() const { return users_.basePath(); }

private:
    QUORUsersApi users_;
};

}  // namespace quorrel
