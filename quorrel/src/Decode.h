/*
 * Sets the boundary between a parsed JSON tree and the typed records: the decoders take one JSON
 * value each and return a filled record by value, so text parsing stays out of this step.
 */
#pragma once

#include "Json.h"
#include "quorrel/Records.h"

// Record decoders over an already parsed JSON tree; they throw DecodingError.
namespace quorrel::detail {

QUORStoredTokens decodeStoredTokens(const Json& value);
QUORUser decodeUser(const Json& value);
QUORTokenEnvelope decodeTokenEnvelope(const Json& value);
QUORRedirectEnvelope decodeRedirectEnvelope(const Json& value);
QUORLoginUrlResult decodeLoginUrlResult(const Json& value);
QUOROtpStartResult decodeOtpStartResult(const Json& value);
QUORPasswordResetGrant decodePasswordResetGrant(const Json& value);
QUORPasswordResetResult decodePasswordResetResult(const Json& value);
QUORRegisterResult decodeRegisterResult(const Json& value);
QUORCredential decodeCredential(const Json& value);
QUORWebauthnEnrollment decodeWebauthnEnrollment(const Json& value);
QUORServerCapabilities decodeServerCapabilities(const Json& value);
QUORServerInfo decodeServerInfo(const Json& value);

// Records that embed a user write it through this function too, so a user has the same keys alone
// and nested.
Json encodeUser(const QUORUser& user);

}  // namespace quorrel::detail
