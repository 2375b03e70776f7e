#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace orvelle::platform::ed25519 {

constexpr int kPublicKeySize = 32;
constexpr int kPrivateKeySize = 32;
constexpr int kSignatureSize = 64;

// Whether `signature` is a valid signature of `message` under the raw 32-byte public key. Any malformed
// input (wrong sizes included) is simply not valid.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// Signs with the raw 32-byte private key (release tools and the test peer); empty on a bad key.
QByteArray sign(QByteArrayView privateKey, QByteArrayView message);
// The raw public key of a raw private key; empty on a bad key.
QByteArray publicKeyOf(QByteArrayView privateKey);

}  // namespace orvelle::platform::ed25519
