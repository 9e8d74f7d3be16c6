// The engine and the block functions checked against OpenSSL as an independent oracle: OpenSSL
// deciphers what the engine enciphers in CBC with count padding, and both give the same ECB
// blocks on random keys and data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "crypto/CryptoManager.h"
#include "crypto/DesBlock.h"
#include "crypto/TdesCmac.h"
#include "crypto/TnxDES2.h"
#include "support/cipher_fixture.h"
#include "support/openssl_oracle.h"

using testsupport::bytesOf;

namespace {

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The shared OpenSSL oracle, with random keys and data of a fixed seed.
class OpenSslOracle : public testing::Test {
  protected:
    static bool openssl(const EVP_CIPHER* cipher, bool encrypt, const std::string& key,
                        const std::string& iv, bool padding, const std::string& in,
                        std::string& out) {
        return testsupport::oracle::run(cipher, encrypt, key, iv, padding, in, out);
    }

    std::string randomBytes(std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng() & 0xff);
        return s;
    }

    std::mt19937 rng{20261212};
};

std::string engineCbcEncrypt(const std::string& k1, const std::string& k2,
                             const std::string& text) {
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(bytes(k1));
    engine.TnxSetKey2(bytes(k2));
    engine.TnxSetCBC(true);
    engine.TnxSetPadding(true);
    EXPECT_TRUE(engine.TnxDoDES(bytes(text), text.size(), true));
    return std::string(reinterpret_cast<const char*>(engine.TnxGetCryptogram()),
                       engine.TnxGetCryptogramSize());
}

}  // namespace

TEST_F(OpenSslOracle, DeciphersTwoKeyCbcWithPaddingOfEveryLength) {
    for (std::size_t length = 1; length <= 41; ++length) {
        SCOPED_TRACE(length);
        const std::string k1 = randomBytes(8);
        const std::string k2 = randomBytes(8);
        const std::string text = randomBytes(length);
        const std::string cryptogram = engineCbcEncrypt(k1, k2, text);
        // The initial block comes first and serves as OpenSSL's IV.
        std::string plain;
        ASSERT_TRUE(openssl(EVP_des_ede_cbc(), false, k1 + k2, cryptogram.substr(0, 8), true,
                            cryptogram.substr(8), plain));
        EXPECT_EQ(plain, text);
    }
}

TEST_F(OpenSslOracle, DeciphersTheManagersLowerCaseHex) {
    const std::string k1 = "5E8A2C71";
    const std::string k2 = "D4F09B36";
    Crypto::Manager manager(true);
    manager.setKeys(k1, k2);
    const std::string text = "ECR;0001;00;1234567890;000000000042;EUR;00001000;";
    std::string hex;
    ASSERT_TRUE(manager.encryptMessage(text, true, hex));
    ASSERT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    const std::string cryptogram = bytesOf(hex);
    std::string plain;
    ASSERT_TRUE(openssl(EVP_des_ede_cbc(), false, k1 + k2, cryptogram.substr(0, 8), true,
                        cryptogram.substr(8), plain));
    EXPECT_EQ(plain, text);
}

// What OpenSSL enciphers in two-key CBC with count padding, its IV put first as the initial
// block, the Manager's chained deciphering gives back, for texts of every length up to a few
// blocks and a random IV each time.
TEST_F(OpenSslOracle, TheManagerDeciphersChainedCryptogramsOfOpenSsl) {
    const std::string k1 = "5E8A2C71";
    const std::string k2 = "D4F09B36";
    Crypto::Manager manager(true);
    manager.setKeys(k1, k2);
    for (std::size_t length = 1; length <= 41; ++length) {
        SCOPED_TRACE(length);
        std::string text = randomBytes(length);
        for (char& c : text) c = static_cast<char>('A' + static_cast<unsigned char>(c) % 26);
        const std::string iv = randomBytes(8);
        std::string cryptogram;
        ASSERT_TRUE(openssl(EVP_des_ede_cbc(), true, k1 + k2, iv, true, text, cryptogram));
        std::string plain;
        ASSERT_TRUE(manager.decryptChainedMessage(testsupport::hexOf(iv + cryptogram), plain));
        EXPECT_EQ(plain, text);
    }
}

TEST_F(OpenSslOracle, SingleDesCbcWithEqualKeys) {
    testsupport::oracle::loadProviders();
    const EVP_CIPHER* desCbc = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    if (desCbc == nullptr) GTEST_SKIP() << "OpenSSL legacy provider not available";
    for (std::size_t length : {1u, 8u, 23u, 64u}) {
        SCOPED_TRACE(length);
        const std::string key = randomBytes(8);
        const std::string text = randomBytes(length);
        const std::string cryptogram = engineCbcEncrypt(key, key, text);
        std::string plain;
        ASSERT_TRUE(openssl(desCbc, false, key, cryptogram.substr(0, 8), true, cryptogram.substr(8),
                            plain));
        EXPECT_EQ(plain, text);
    }
    EVP_CIPHER_free(const_cast<EVP_CIPHER*>(desCbc));
}

TEST_F(OpenSslOracle, SameEcbBlocksOnRandomKeysAndData) {
    testsupport::oracle::loadProviders();
    const EVP_CIPHER* desEcb = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    for (int round = 0; round < 64; ++round) {
        const std::string k1 = randomBytes(8);
        const std::string k2 = randomBytes(8);
        const std::string data = randomBytes(256);
        // Two-key triple DES through the engine.
        TnxDESImpl<0> engine;
        engine.TnxSetKey1(bytes(k1));
        engine.TnxSetKey2(bytes(k2));
        engine.TnxSetCBC(false);
        engine.TnxSetPadding(false);
        ASSERT_TRUE(engine.TnxDoDES(bytes(data), data.size(), true));
        std::string expected;
        ASSERT_TRUE(openssl(EVP_des_ede_ecb(), true, k1 + k2, "", false, data, expected));
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(engine.TnxGetCryptogram()), 256),
                  expected);
        // Single DES through the block functions.
        if (desEcb == nullptr) continue;
        ASSERT_TRUE(openssl(desEcb, true, k1, "", false, data, expected));
        std::string ours(data.size(), '\0');
        deskey(bytes(k1), 0);
        for (std::size_t i = 0; i < data.size(); i += 8) {
            des(bytes(data) + i, reinterpret_cast<unsigned char*>(&ours[i]));
        }
        ASSERT_EQ(ours, expected);
    }
    if (desEcb == nullptr) GTEST_SKIP() << "single DES not checked: no OpenSSL legacy provider";
    EVP_CIPHER_free(const_cast<EVP_CIPHER*>(desEcb));
}

namespace {

// The integrity check of stored texts: the CMAC of every length around the block size, and of a
// long text, equals OpenSSL's on random key pairs; a derived pair is the master's ECB blocks.
TEST_F(OpenSslOracle, TdesCmacAndDerivedKeysMatchOpenSsl) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 4999u}) {
        SCOPED_TRACE(n);
        const std::string key = randomBytes(16);
        const std::string data = randomBytes(n);
        TdesCmac::KeyPair pair;
        std::memcpy(pair.key1, key.data(), 8);
        std::memcpy(pair.key2, key.data() + 8, 8);
        unsigned char mac[TdesCmac::kMacBytes];
        TdesCmac::compute(pair, bytes(data), data.size(), mac);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), sizeof mac),
                  testsupport::oracle::tdesCmac(key, data));
    }
    const std::string master = randomBytes(16);
    const std::string labels = "LABEL--1LABEL--2";
    TdesCmac::KeyPair pair;
    std::memcpy(pair.key1, master.data(), 8);
    std::memcpy(pair.key2, master.data() + 8, 8);
    const TdesCmac::KeyPair derived = TdesCmac::derive(pair, bytes(labels), bytes(labels) + 8);
    std::string expected;
    ASSERT_TRUE(openssl(EVP_des_ede_ecb(), true, master, "", false, labels, expected));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(derived.key1), 8) +
                  std::string(reinterpret_cast<const char*>(derived.key2), 8),
              expected);
}

}  // namespace
