/*
 * Encrypts history bytes under one keychain key and decrypts them again. Sealing loads the key or
 * creates it on first use, then writes header, nonce, ciphertext and tag into a single buffer.
 * Opening checks the header, then looks up the key without ever creating one, then hands the body
 * to the cipher. A process-wide mutex covers the key lookups, while the encryption itself runs
 * outside it. The base class's convenience calls all end in sealInto or openInto.
 */
#include "storage/DeviceHistorySealing.h"

#include "platform/Buffers.h"
#include "storage/StorageLog.h"

#include <algorithm>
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
    // One overload for each alternative of the error variant; cipher and other errors already
    // carry their own text.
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

// The buffer is returned on success alone, so a caller never sees a partly written one.
std::expected<QByteArray, SealingError> HistorySealing::seal(QByteArrayView plain) const {
    QByteArray out;
    if (auto sealed = sealInto(plain, out); !sealed) return std::unexpected(sealed.error());
    return out;
}

std::expected<QByteArray, SealingError> HistorySealing::open(QByteArrayView sealed) const {
    QByteArray out;
    if (auto opened = openInto(sealed, out); !opened) return std::unexpected(opened.error());
    return out;
}

// Opens into a second buffer and replaces the input after success, so a failure leaves bytes as
// they were. The price is two buffers at once, which the device sealing's override avoids.
std::expected<void, SealingError> HistorySealing::openInPlace(QByteArray& bytes) const {
    QByteArray plain;
    if (auto opened = openInto(bytes, plain); !opened) return std::unexpected(opened.error());
    bytes = std::move(plain);
    return {};
}

// Empty stands for no fingerprint; a sealing that can identify its output cheaply overrides this.
QByteArray HistorySealing::fingerprint(QByteArrayView) const { return {}; }

DeviceHistorySealing::DeviceHistorySealing(SecureStore store) : store_(std::move(store)) {}

// Takes no lock itself, because the callers already hold keyMutex and a std::mutex must not be
// locked twice by one thread.
std::expected<std::optional<QByteArray>, SealingError> DeviceHistorySealing::loadKey() const {
    auto read = store_.readItem(keyName());
    // A failed read is never taken for an absent key: that would replace the key of every file.
    if (read && *read) return *read;
    // The probe runs only after a read that succeeded and found nothing. Absence counts as a first
    // run once the probe confirms that the keychain answers.
    if (read && store_.probeReachability().kind == KeychainReachability::Case::reachable) return std::nullopt;
    ORV_LOG_ERROR(historySealing) << "keychain not reachable — refusing to treat a missing key as a first run";
    return std::unexpected(failure(SealingFailure::Case::keychainUnreachable));
}

// Must be called with keyMutex held and after loadKey found nothing. The mutex can't stop another
// process, so losing that race shows up as a duplicate from the add.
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
        // If the second read finds nothing either, the duplicate status is reported below as
        // keyNotStored.
        if (*again) return **again;
    }
    ORV_LOG_ERROR(historySealing) << "history key could not be stored: " << status;
    return std::unexpected(SealingError(SealingFailure{SealingFailure::Case::keyNotStored, status}));
}

std::expected<void, SealingError> DeviceHistorySealing::sealInto(QByteArrayView plain, QByteArray& out) const {
    QByteArray key;
    {
        // The lock spans both the lookup and the creation; releasing it in between would let two
        // threads each find no key and make one.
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
    // Header 5, nonce 12 and tag 16 add 33 bytes, so a plain text of 4 bytes needs 37.
    platform::resizeBuffer(out, 5 + crypto::kGcmNonceSize + plain.size() + crypto::kGcmTagSize);
    memcpy(out.data(), kMagic, 4);
    out[4] = char(kVersion);
    if (auto sealed = crypto::aesGcmSealTo(key, plain, out.data() + 5); !sealed) {
        // Empties the buffer so that a header without a valid body can't be taken for sealed data.
        out.resize(0);
        return std::unexpected(SealingError(sealed.error()));
    }
    return {};
}

std::expected<QByteArray, SealingError> DeviceHistorySealing::keyToOpen(QByteArrayView sealed) const {
    // Six bytes are the header and at least one byte of body. The size test comes first because
    // memcmp would otherwise read past a shorter input.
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
    // A new key could not open existing data, so opening reports the missing key instead of making
    // one.
    if (!key) return std::unexpected(failure(SealingFailure::Case::keyMissing));
    return *key;
}

std::expected<void, SealingError> DeviceHistorySealing::openInto(QByteArrayView sealed, QByteArray& out) const {
    auto key = keyToOpen(sealed);
    if (!key) return std::unexpected(key.error());
    const QByteArrayView combined = sealed.sliced(5);
    // A body shorter than nonce and tag would give a negative size: 6 bytes in leave a body of 1,
    // and 1 - 12 - 16 is -27. The clamp makes it 0 and leaves the rejection to the cipher.
    platform::resizeBuffer(out, std::max<qsizetype>(0, combined.size() - crypto::kGcmNonceSize - crypto::kGcmTagSize));
    if (auto opened = crypto::aesGcmOpenTo(*key, combined, out.data()); !opened) {
        out.resize(0);
        return std::unexpected(SealingError(opened.error()));
    }
    return {};
}

std::expected<void, SealingError> DeviceHistorySealing::openInPlace(QByteArray& bytes) const {
    auto key = keyToOpen(bytes);
    if (!key) return std::unexpected(key.error());
    constexpr qsizetype bodyOffset = 5 + crypto::kGcmNonceSize;
    // The cipher writes each plain byte over its own cipher byte, then the plain text moves to the front.
    char* data = bytes.data();
    // data() detaches a shared array, so the input view and the output are both built from that
    // one pointer. Otherwise they could lie in different buffers.
    if (auto opened = crypto::aesGcmOpenTo(*key, QByteArrayView(data, bytes.size()).sliced(5), data + bodyOffset); !opened)
        return std::unexpected(SealingError(opened.error()));
    const qsizetype n = bytes.size() - bodyOffset - crypto::kGcmTagSize;
    // The source starts 17 bytes in, so the two ranges overlap once the plain text is longer than
    // that; memmove allows this and memcpy does not.
    memmove(bytes.data(), bytes.constData() + bodyOffset, size_t(n));
    bytes.resize(n);
    return {};
}

// Needs neither key nor decryption: 12 nonce bytes from offset 5 and the last 16 bytes make 28.
// Input under 33 bytes can't hold both and gives an empty result.
QByteArray DeviceHistorySealing::fingerprint(QByteArrayView sealed) const {
    constexpr qsizetype shortest = 5 + crypto::kGcmNonceSize + crypto::kGcmTagSize;
    if (sealed.size() < shortest) return {};
    return sealed.sliced(5, crypto::kGcmNonceSize).toByteArray() + sealed.last(crypto::kGcmTagSize).toByteArray();
}

}  // namespace orvelle::storage
