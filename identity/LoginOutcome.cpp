/*
 * Sorts the library's login variant into the repository's two cases at compile time: a token
 * result is copied field by field, and any other alternative must have an envelope and becomes a
 * redirect.
 */
#include "identity/LoginOutcome.h"

namespace orvelle::identity {

LoginOutcome::LoginOutcome(const quorrel::QUORLoginResult& result)
    : value(std::visit(
          [](const auto& r) -> std::variant<Tokens, Redirect> {
              using R = std::decay_t<decltype(r)>;
              if constexpr (std::is_same_v<R, quorrel::QUORLoginResultTokens>)
                  return Tokens{r.token, r.refreshToken, r.tokenExpirationInstant, r.user};
              else
                  return Redirect{r.envelope};
          },
          result)) {}

}  // namespace orvelle::identity
