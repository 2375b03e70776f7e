#pragma once

#include "quorrel/ApiError.h"
#include "quorrel/Export.h"
#include "quorrel/Records.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

namespace detail {
class TransportCore;
}

// The signed-in user's own account. Every call is sent with the bearer token.
// Raw JSON answers (listSessions, devices) cross as compact JSON text.
class QUORREL_EXPORT QUORAccountApi {
public:
    QUORREL_INTERNAL explicit QUORAccountApi(std::shared_ptr<detail::TransportCore> core);
    ~QUORAccountApi();

    void getProfile(QUORCallOptions opts, QUORCompletion<QUORUser> completion);
    void updateProfile(std::optional<std::string> firstName, std::optional<std::string> lastName,
                       QUORCallOptions opts, QUORCompletion<QUORUser> completion);
    void userinfo(QUORCallOptions opts, QUORCompletion<std::map<std::string, std::string>> completion);
    void changePassword(std::string currentPassword, std::string newPassword, QUORCallOptions opts,
                        QUORCompletion<void> completion);
    void listSessions(QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion);
    void devices(QUORCallOptions opts, QUORCompletion<std::optional<std::string>> completion);
    void revokeSession(std::string sessionId, QUORCallOptions opts, QUORCompletion<void> completion);
    void logoutAll(QUORCallOptions opts, QUORCompletion<void> completion);
    void configureWebauthnPasswordless(QUORCallOptions opts, QUORCompletion<void> completion);
    void enrollWebauthn(std::string redirectUri, QUORCallOptions opts,
                        QUORCompletion<QUORWebauthnEnrollment> completion);
    void listCredentials(QUORCallOptions opts, QUORCompletion<std::vector<QUORCredential>> completion);
    void deleteCredential(std::string credentialId, QUORCallOptions opts, QUORCompletion<void> completion);
    // Clears the token store and emits the logout event once the service has deleted the account.
    void deleteAccount(QUORCallOptions opts, QUORCompletion<void> completion);

private:
    std::shared_ptr<detail::TransportCore> core_;
};

}  // namespace quorrel
