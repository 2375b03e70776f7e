/*
 * Signs and verifies with Ed25519 on raw key bytes. Each call builds the library objects it needs,
 * owned by unique_ptr so that every early return frees them; nothing is kept between calls. Errors
 * are not told apart: verify() answers false, the other two an empty array.
 */
#include "platform/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace orvelle::platform::ed25519 {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Md = std::unique_ptr<EVP_MD_CTX, MdFree>;

const unsigned char* bytes(QByteArrayView v) { return reinterpret_cast<const unsigned char*>(v.data()); }

// Null for a wrong length or a key the library refuses; sign() and publicKeyOf() both test for it.
Key privateKey(QByteArrayView raw) {
    if (raw.size() != kPrivateKeySize) return nullptr;
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(raw), raw.size()));
}

}  // namespace

bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    // Sizes are checked before the library reads the raw pointers.
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()));
    Md md(EVP_MD_CTX_new());
    if (!key || !md) return false;
    // The digest stays null because Ed25519 does its own hashing; the message has to be passed
    // whole in one call.
    if (EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(md.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

QByteArray sign(QByteArrayView rawPrivateKey, QByteArrayView message) {
    Key key = privateKey(rawPrivateKey);
    Md md(EVP_MD_CTX_new());
    if (!key || !md) return {};
    if (EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
    QByteArray signature(kSignatureSize, Qt::Uninitialized);
    // Goes in as the room available and comes back as the bytes written.
    size_t length = signature.size();
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(message),
                       message.size()) != 1)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

QByteArray publicKeyOf(QByteArrayView rawPrivateKey) {
    Key key = privateKey(rawPrivateKey);
    if (!key) return {};
    QByteArray out(kPublicKeySize, Qt::Uninitialized);
    size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1) return {};
    return out;
}

}  // namespace orvelle::platform::ed25519
