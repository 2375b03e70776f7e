/*
 * Checks hashing and scrypt against fixed known answers, and sealing and opening by round trip, by
 * changing a sealed box and by passing wrong sizes. Sealing keys are random on each run, so those
 * tests check behaviour and do not compare sealed bytes with a fixed value.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

using namespace orvelle::platform::crypto;

TEST(Crypto, Sha256KnownAnswer) {
    EXPECT_EQ(sha256("abc").toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Compares the first 16 hex digits, which are 8 of the 32 bytes.
    EXPECT_EQ(sha256("").toHex().left(16), QByteArray("e3b0c44298fc1c14"));
}

TEST(Crypto, SealOpenRoundTripWithEveryKeySize) {
    for (int size : {16, 24, 32}) {
        const QByteArray key = randomBytes(size);
        for (const QByteArray& plain : {QByteArray(), QByteArray("hello history"), QByteArray(100000, 'x')}) {
            auto sealed = aesGcmSeal(key, plain);
            ASSERT_TRUE(sealed) << size;
            // 28 is the nonce of 12 bytes plus the tag of 16, so the 13 bytes of text become 41.
            EXPECT_EQ(sealed->size(), plain.size() + 28);
            auto opened = aesGcmOpen(key, *sealed);
            ASSERT_TRUE(opened);
            EXPECT_EQ(*opened, plain);
        }
    }
}

TEST(Crypto, FreshNonceEverySeal) {
    const QByteArray key = randomBytes(32);
    // Key and text are the same, so only the nonce can make the two boxes differ.
    EXPECT_NE(*aesGcmSeal(key, "same"), *aesGcmSeal(key, "same"));
}

TEST(Crypto, FailuresAreTold) {
    const QByteArray key = randomBytes(32);
    QByteArray sealed = *aesGcmSeal(key, "secret text");
    // The 39 bytes are nonce (0 to 11), ciphertext (12 to 22) and tag (23 to 38): one changed bit
    // in any byte has to fail.
    for (int i = 0; i < sealed.size(); ++i) {
        QByteArray flipped = sealed;
        flipped[i] = char(flipped[i] ^ 0x01);
        auto r = aesGcmOpen(key, flipped);
        ASSERT_FALSE(r) << i;
        EXPECT_EQ(r.error().kind, CipherError::Kind::authenticationFailure);
    }
    EXPECT_EQ(aesGcmOpen(randomBytes(32), sealed).error().kind, CipherError::Kind::authenticationFailure);
    // One byte below the shortest possible box.
    EXPECT_EQ(aesGcmOpen(key, sealed.left(27)).error().kind, CipherError::Kind::incorrectParameterSize);
    EXPECT_EQ(aesGcmOpen(randomBytes(20), sealed).error().kind, CipherError::Kind::incorrectKeySize);
    EXPECT_EQ(aesGcmSeal(randomBytes(31), "x").error().kind, CipherError::Kind::incorrectKeySize);
}

TEST(Crypto, ScryptKnownAnswer) {
    // The published test vector of the scrypt definition.
    auto derived = scrypt("password", "NaCl", 1024, 8, 16, 64);
    ASSERT_TRUE(derived) << derived.error().description.toStdString();
    EXPECT_EQ(derived->toHex(), QByteArray("fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
                                           "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"));
    EXPECT_NE(*scrypt("password", "NaCl", 1024, 8, 1, 32), *scrypt("password", "NaCm", 1024, 8, 1, 32));
}
