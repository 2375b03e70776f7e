#include "storage/DeviceHistorySealing.h"

#include "storage/StorageLog.h"

#include <mutex>

namespace orvelle::storage {

using platform::crypto::CipherError;
namespace crypto = platform::crypto;

namespace {
// Guards load-or-create of the key across every sealing of the process, so that two stores sealing
// at once on a device without a key never make two keys.
std::mutex keyMutex;

SealingError failure(SealingFailure::Case c) { return SealingFailure{c}; }
}  // namespace

QString describe(const SealingError& error) {
    struct V {
        QString operator()(const SealingFailure& f) const {
            switch (f.kind) {
            case SealingFailure::Case::keyNotStored: return QStringLiteral("keyNotStored(%1)").arg(f.status);
            case SealingFailure::Case::unsupportedVersion: return QStringLiteral("unsupportedVersion(%1)").arg(f.version);
            case SealingFailure::Case::keychainUnreachable: return QStringLiteral("keychainUnreachable");
            case SealingFailure::Case::keyMissing: return QStringLiteral("keyMissing");
            case SealingFailure::Case::notHistoryData: return QStringLiteral("notHistoryData");
            }
            return {};
        }
        QString operator()(const CipherError& e) const { return e.description; }
        QString operator()(const OtherSealingError& e) const { return e.description; }
    };
    return std::visit(V{}, error);
}

DeviceHistorySealing::DeviceHistorySealing(SecureStore store) : store_(std::move(store)) {}

std::expected<std::optional<QByteArray>, SealingError> DeviceHistorySealing::loadKey() const {
    auto read = store_.readItem(keyName());
    // A failed read is never taken for an absent key: that would replace the key of every file.
    if (read && *read) return *read;
    if (read && store_.probeReachability().kind == KeychainReachability::Case::reachable) return std::nullopt;
    ORV_LOG_ERROR(historySealing) << "keychain not reachable — refusing to treat a missing key as a first run";
    return std::unexpected(failure(SealingFailure::Case::keychainUnreachable));
}

std::expected<QByteArray, SealingError> DeviceHistorySealing::createKey() const {
    const QByteArray key = crypto::randomBytes(32);
    const SecureStoreResult result = store_.add(key, keyName());
    if (result.isStored()) {
        ORV_LOG(historySealing) << "generated the history key";
        return key;
    }
    const OSStatus status = *result.failureStatus();
    if (status == platform::keychain_status::duplicateItem) {
        // Another process made the key meanwhile: use that one, never overwrite it.
        auto again = loadKey();
        if (!again) return std::unexpected(again.error());
        if (*again) return **again;
    }
    ORV_LOG_ERROR(historySealing) << "history key could not be stored: " << status;
    return std::unexpected(SealingError(SealingFailure{SealingFailure::Case::keyNotStored, status}));
}

std::expected<QByteArray, SealingError> DeviceHistorySealing::seal(QByteArrayView plain) const {
    QByteArray key;
    {
        std::lock_guard lock(keyMutex);
        auto loaded = loadKey();
        if (!loaded) return std::unexpected(loaded.error());
        if (*loaded) {
            key = **loaded;
        } else {
            auto created = createKey();
            if (!created) return std::unexpected(created.error());
            key = *created;
        }
    }
    auto combined = crypto::aesGcmSeal(key, plain);
    if (!combined) return std::unexpected(SealingError(combined.error()));
    QByteArray out;
    out.reserve(5 + combined->size());
    out.append(kMagic, 4);
    out.append(char(kVersion));
    out.append(*combined);
    return out;
}

std::expected<QByteArray, SealingError> DeviceHistorySealing::open(QByteArrayView sealed) const {
    if (sealed.size() < 6 || memcmp(sealed.data(), kMagic, 4) != 0)
        return std::unexpected(failure(SealingFailure::Case::notHistoryData));
    const auto version = std::uint8_t(sealed[4]);
    if (version != kVersion) {
        ORV_LOG_ERROR(historySealing) << "history file is version " << unsigned(version) << ", this build reads "
                                      << unsigned(kVersion);
        return std::unexpected(SealingError(SealingFailure{SealingFailure::Case::unsupportedVersion, 0, version}));
    }
    std::optional<QByteArray> key;
    {
        std::lock_guard lock(keyMutex);
        auto loaded = loadKey();
        if (!loaded) return std::unexpected(loaded.error());
        key = *loaded;
    }
    if (!key) return std::unexpected(failure(SealingFailure::Case::keyMissing));
    auto plain = crypto::aesGcmOpen(*key, sealed.sliced(5));
    if (!plain) return std::unexpected(SealingError(plain.error()));
    return *plain;
}

}  // namespace orvelle::storage
