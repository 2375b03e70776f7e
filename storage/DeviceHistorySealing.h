#pragma once

#include "storage/HistorySealing.h"
#include "storage/SecureStore.h"

#include <optional>

namespace orvelle::storage {

// Seals history bytes with AES-GCM under the device's history key, kept in the keychain as
// "history.key". Layout: "OVHS", version byte 1, then nonce (12) + ciphertext + tag (16).
class DeviceHistorySealing final : public HistorySealing {
public:
    using Failure = SealingFailure;

    explicit DeviceHistorySealing(SecureStore store);

    std::expected<void, SealingError> sealInto(QByteArrayView plain, QByteArray& out) const override;
    std::expected<void, SealingError> openInto(QByteArrayView sealed, QByteArray& out) const override;
    std::expected<void, SealingError> openInPlace(QByteArray& bytes) const override;
    // The nonce and the tag: a fresh random nonce for every seal, and a tag that binds the content.
    QByteArray fingerprint(QByteArrayView sealed) const override;

    static constexpr char kMagic[4] = {'O', 'V', 'H', 'S'};
    static constexpr std::uint8_t kVersion = 1;
    static QString keyName() { return QStringLiteral("history.key"); }

private:
    // The header checks and the key lookup of opening, in their order; the key on success.
    std::expected<QByteArray, SealingError> keyToOpen(QByteArrayView sealed) const;
    // The key, nothing when the keychain is reachable and holds none, or keychainUnreachable.
    std::expected<std::optional<QByteArray>, SealingError> loadKey() const;
    std::expected<QByteArray, SealingError> createKey() const;

    SecureStore store_;
};

}  // namespace orvelle::storage
