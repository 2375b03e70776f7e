#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

namespace orvelle::platform::crypto {

// A failure of the cipher library, passed on to callers that decide what it means for their data.
struct CipherError {
    enum class Kind {
        authenticationFailure,   // the tag did not verify: another key, or changed bytes
        incorrectParameterSize,  // a combined form too short to hold nonce and tag
        incorrectKeySize,        // a key of another length than 16, 24 or 32 bytes
        library,                 // anything else the library reported
    };
    Kind kind;
    QString description;
    bool operator==(const CipherError&) const = default;
};

constexpr int kGcmNonceSize = 12;
constexpr int kGcmTagSize = 16;

QByteArray sha256(QByteArrayView bytes);
// Cryptographically strong random bytes.
QByteArray randomBytes(int count);

// AES-GCM with a fresh random 12-byte nonce and no associated data; the answer is the combined form
// nonce + ciphertext + tag. The key size (16, 24 or 32 bytes) picks AES-128/192/256.
std::expected<QByteArray, CipherError> aesGcmSeal(QByteArrayView key, QByteArrayView plain);
// Opens a combined form made by aesGcmSeal.
std::expected<QByteArray, CipherError> aesGcmOpen(QByteArrayView key, QByteArrayView combined);

// The same into caller-owned memory, for data of megabytes that is sealed and opened again and again:
// `combined` must hold plain.size() + 28 bytes, `plain` combined.size() - 28 (none when it is shorter).
std::expected<void, CipherError> aesGcmSealTo(QByteArrayView key, QByteArrayView plain, char* combined);
std::expected<void, CipherError> aesGcmOpenTo(QByteArrayView key, QByteArrayView combined, char* plain);

// scrypt (memory-hard) of `passphrase` with `salt`: `length` bytes, or the library's failure. The work is
// 128 * r * n bytes of memory and grows with n * r * p; the caller bounds them.
std::expected<QByteArray, CipherError> scrypt(QByteArrayView passphrase, QByteArrayView salt, quint64 n, quint32 r,
                                              quint32 p, int length);

}  // namespace orvelle::platform::crypto
