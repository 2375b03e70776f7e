/*
 * Wraps the cipher library's hashing, random bytes, AES-GCM and scrypt in Qt types. Sealing,
 * opening and scrypt return their failures as CipherError, while randomBytes throws. The two To
 * functions do the GCM work in the caller's buffer; the QByteArray versions size a buffer and call
 * them. A sealed box is laid out as nonce, ciphertext, tag, and opening finds the parts by offset
 * alone, so both sides have to keep the same sizes and order.
 */
#include "platform/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/kdf.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace orvelle::platform::crypto {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Reports the oldest entry of the thread's error queue, then empties the queue so that nothing
// left over is blamed on a later call. With no entry the text is what was passed in, alone.
CipherError libraryError(const char* what) {
    unsigned long code = ERR_get_error();
    char buf[256] = {};
    if (code != 0) ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return {CipherError::Kind::library, QString::fromUtf8(what) + (code ? QStringLiteral(": ") + QString::fromUtf8(buf) : QString())};
}

const EVP_CIPHER* cipherFor(qsizetype keySize) {
    switch (keySize) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
    }
}

CipherError keySizeError(qsizetype size) {
    return {CipherError::Kind::incorrectKeySize, QStringLiteral("incorrect key size: %1 bytes").arg(size)};
}

}  // namespace

QByteArray sha256(QByteArrayView bytes) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(out.data()), &len, EVP_sha256(),
               nullptr);
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    // Without a working random source nothing may be sealed; that is not a recoverable state.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("no cryptographic random source");
    return out;
}

// For 5 bytes of text the nonce fills bytes 0 to 11, the ciphertext 12 to 16 and the tag 17 to 32,
// 33 bytes in all. The key size is checked before anything is written.
std::expected<void, CipherError> aesGcmSealTo(QByteArrayView key, QByteArrayView plain, char* combined) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    if (!cipher) return std::unexpected(keySizeError(key.size()));
    auto* nonce = reinterpret_cast<unsigned char*>(combined);
    if (RAND_bytes(nonce, kGcmNonceSize) != 1) return std::unexpected(libraryError("random nonce"));
    auto* ct = nonce + kGcmNonceSize;

    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The cipher is set first, since the nonce length belongs to it, and the length before the
    // last call reads the nonce itself.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
        return std::unexpected(libraryError("AES-GCM init"));
    // With empty text the update is skipped, len stays 0 and the box is nonce and tag only.
    if (!plain.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) != 1)
        return std::unexpected(libraryError("AES-GCM encrypt"));
    int finalLen = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), ct + len, &finalLen) != 1) return std::unexpected(libraryError("AES-GCM final"));
    // The tag exists only once the final call has succeeded.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, ct + plain.size()) != 1)
        return std::unexpected(libraryError("AES-GCM tag"));
    return {};
}

// Plaintext is written before the tag has been checked, so after an error the caller must not use
// what is in the buffer.
std::expected<void, CipherError> aesGcmOpenTo(QByteArrayView key, QByteArrayView combined, char* plain) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    if (!cipher) return std::unexpected(keySizeError(key.size()));
    if (combined.size() < kGcmNonceSize + kGcmTagSize)
        return std::unexpected(CipherError{CipherError::Kind::incorrectParameterSize,
                                           QStringLiteral("incorrect parameter size: sealed box of %1 bytes").arg(combined.size())});
    // A box of 28 bytes, the shortest let through, gives n = 0; one of 33 gives 5.
    const qsizetype n = combined.size() - kGcmNonceSize - kGcmTagSize;
    const auto* base = reinterpret_cast<const unsigned char*>(combined.data());
    auto* pt = reinterpret_cast<unsigned char*>(plain);

    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), base) != 1)
        return std::unexpected(libraryError("AES-GCM init"));
    if (n > 0 && EVP_DecryptUpdate(ctx.get(), pt, &len, base + kGcmNonceSize, int(n)) != 1)
        return std::unexpected(libraryError("AES-GCM decrypt"));
    // The expected tag has to be in place before the final call, which compares it. The parameter
    // is a non-const pointer, but the bytes are only read.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize,
                            const_cast<unsigned char*>(base + kGcmNonceSize + n)) != 1)
        return std::unexpected(libraryError("AES-GCM tag"));
    int finalLen = 0;
    // A failure here means the tag did not match, so it gets a kind of its own. The queue is
    // emptied so that a later libraryError does not pick up this entry.
    if (EVP_DecryptFinal_ex(ctx.get(), pt + len, &finalLen) != 1) {
        ERR_clear_error();
        return std::unexpected(CipherError{CipherError::Kind::authenticationFailure,
                                           QStringLiteral("authentication failure: the sealed box did not verify")});
    }
    return {};
}

std::expected<QByteArray, CipherError> aesGcmSeal(QByteArrayView key, QByteArrayView plain) {
    QByteArray out(kGcmNonceSize + plain.size() + kGcmTagSize, Qt::Uninitialized);
    if (auto sealed = aesGcmSealTo(key, plain, out.data()); !sealed) return std::unexpected(sealed.error());
    return out;
}

std::expected<QByteArray, CipherError> aesGcmOpen(QByteArrayView key, QByteArrayView combined) {
    // A box shorter than 28 bytes would give a negative size; it becomes 0, and aesGcmOpenTo
    // refuses the box before writing.
    QByteArray out(std::max<qsizetype>(0, combined.size() - kGcmNonceSize - kGcmTagSize), Qt::Uninitialized);
    if (auto opened = aesGcmOpenTo(key, combined, out.data()); !opened) return std::unexpected(opened.error());
    return out;
}

std::expected<QByteArray, CipherError> scrypt(QByteArrayView passphrase, QByteArrayView salt, quint64 n, quint32 r,
                                              quint32 p, int length) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr), &EVP_KDF_free);
    if (!kdf) return std::unexpected(libraryError("scrypt fetch"));
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
    if (!ctx) return std::unexpected(libraryError("scrypt context"));
    // The parameter list below keeps the addresses of these variables, not their values, so they
    // have to live until the derivation is done.
    uint64_t cost = n;
    uint32_t blockSize = r, parallel = p;
    // The library's own memory ceiling (32 MiB) is below the costs we use: ours are bounded by the caller.
    uint64_t maxMemory = 128 * uint64_t(r) * (n + uint64_t(p) + 2) + (uint64_t(1) << 20);
    // For n = 1024, r = 8 and p = 16 the ceiling is 1024 * 1042 + 1048576 = 2115584 bytes: the
    // working memory plus 1 MiB of slack.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(passphrase.data()), size_t(passphrase.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), size_t(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &cost),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &blockSize),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &parallel),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMemory),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, Qt::Uninitialized);
    // The library rejects parameters that scrypt does not allow, such as an n that is not a power
    // of two; those surface here.
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), size_t(length), params) != 1)
        return std::unexpected(libraryError("scrypt derive"));
    return out;
}

}  // namespace orvelle::platform::crypto
