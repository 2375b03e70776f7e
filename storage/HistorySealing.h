#pragma once

#include "platform/Crypto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <expected>
#include <variant>

namespace orvelle::storage {

// The failures of the device sealing.
struct SealingFailure {
    enum class Case { keyNotStored, unsupportedVersion, keychainUnreachable, keyMissing, notHistoryData };
    Case kind;
    std::int32_t status = 0;  // keyNotStored: the keychain's status
    std::uint8_t version = 0;  // unsupportedVersion: the version byte found
    bool operator==(const SealingFailure&) const = default;
};

// Any other failure of a sealing (not one of ours, not the cipher's).
struct OtherSealingError {
    QString description;
    bool operator==(const OtherSealingError&) const = default;
};

using SealingError = std::variant<SealingFailure, platform::crypto::CipherError, OtherSealingError>;
QString describe(const SealingError& error);

// How the history store reaches the cipher.
class HistorySealing {
public:
    virtual ~HistorySealing() = default;
    virtual std::expected<QByteArray, SealingError> seal(QByteArrayView plain) const = 0;
    virtual std::expected<QByteArray, SealingError> open(QByteArrayView sealed) const = 0;
};

}  // namespace orvelle::storage
