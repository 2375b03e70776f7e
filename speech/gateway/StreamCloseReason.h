/*
 * Describes the end of a stream as a kind plus the payload that kind uses. The factories reset the
 * payloads that do not belong to the kind, so reasons built through them compare equal exactly
 * when the kind and its own payload agree.
 */
#pragma once

#include "speech/gateway/StreamErrorCode.h"

#include <optional>

namespace orvelle::speech {

// Why the gateway stream closed (the stream session's State::Reason).
struct StreamCloseReason {
    enum class Kind { fatalError, upgradeRefused, requestedByCaller, peerUnresponsive, transportFailure };

    Kind kind = Kind::requestedByCaller;
    // Must hold a value when kind is fatalError, because userMessage dereferences it for that
    // kind.
    std::optional<StreamErrorCode> code;  // fatalError
    int statusCode = 0;                   // upgradeRefused

    static StreamCloseReason fatalError(StreamErrorCode c) { return {Kind::fatalError, std::move(c), 0}; }
    static StreamCloseReason upgradeRefused(int status) { return {Kind::upgradeRefused, std::nullopt, status}; }
    static StreamCloseReason requestedByCaller() { return {Kind::requestedByCaller, std::nullopt, 0}; }
    static StreamCloseReason peerUnresponsive() { return {Kind::peerUnresponsive, std::nullopt, 0}; }
    static StreamCloseReason transportFailure() { return {Kind::transportFailure, std::nullopt, 0}; }

    friend bool operator==(const StreamCloseReason&, const StreamCloseReason&) = default;
};

}  // namespace orvelle::speech
