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
    std::expected<QByteArray, SealingError> seal(QByteArrayView plain) const;
    std::expected<QByteArray, SealingError> open(QByteArrayView sealed) const;

    // The same into `out`, reusing its storage: a whole history is megabytes, sealed or opened on every
    // operation, and fresh buffers of that size cost more in page faults than the cipher itself.
    virtual std::expected<void, SealingError> sealInto(QByteArrayView plain, QByteArray& out) const = 0;
    virtual std::expected<void, SealingError> openInto(QByteArrayView sealed, QByteArray& out) const = 0;
    // Opens `bytes` in place: on success they are the plain bytes, on failure they are left undefined.
    virtual std::expected<void, SealingError> openInPlace(QByteArray& bytes) const;
    // A few bytes that differ whenever two sealed texts that both open differ in content (empty: no
    // such bytes), so that a reader can tell it opened the same content again without keeping it.
    virtual QByteArray fingerprint(QByteArrayView sealed) const;
};

}  // namespace orvelle::storage
