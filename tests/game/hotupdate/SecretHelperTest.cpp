/*
 * Checks the string-level crypto helpers and the signing functions as pure calls, with no fixture
 * or shared state. Fixed cipher texts and digests pin the exact byte format, which round trips
 * alone could not do, since two matching mistakes would cancel out. The rest fixes the limits: how
 * keys of a wrong length are treated, what empty input does, and whether a failure is an exception
 * or a plain false.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/crypto/Crypto.h"
#include "hotupdate/SecretHelper.h"

using engine::crypto::CryptoError;

// Known answers come from the openssl command line, so both ends agree on
// the byte conventions a server counterpart must match.
TEST(SecretHelperTest, AesKeyIsTheSecretCutOrZeroFilledToSixteenBytes) {
  EXPECT_EQ(SecretHelper::AESEncrypt("hello kuvo", "abcde"), "JKa5gi31QPhi8qdqHweLmi==");
  EXPECT_EQ(SecretHelper::AESEncrypt("hello kuvo", "0123456789abcdef"), "M+OBkLeT0pFNPN7hDLaUgC==");
  // The four characters after the sixteenth are dropped, so the result equals that of the line
  // above.
  EXPECT_EQ(SecretHelper::AESEncrypt("hello kuvo", "0123456789abcdefWXYZ"), "M+OBkLeT0pFNPN7hDLaUgC==");
  // The explicit length keeps the three zero bytes in the key; they equal the fill, so the result
  // matches that of plain "abcde".
  EXPECT_EQ(SecretHelper::AESEncrypt("hello kuvo", std::string("abcde\0\0\0", 8)), "JKa5gi31QPhi8qdqHweLmi==");
}

TEST(SecretHelperTest, AesIsDeterministicAndRoundTripsUtf8) {
  const std::string text = "节奏 rhythm ✓";
  const std::string once = SecretHelper::AESEncrypt(text, "secret");
  // Equal output for equal input means that nothing random goes into the cipher text; stored or
  // compared values rely on that.
  EXPECT_EQ(SecretHelper::AESEncrypt(text, "secret"), once);
  EXPECT_EQ(SecretHelper::AESDecrypt(once, "secret"), text);
  EXPECT_EQ(SecretHelper::AESDecrypt(SecretHelper::AESEncrypt("", "k"), "k"), "");
}

TEST(SecretHelperTest, AesDecryptRaisesTheCipherOrDecoderError) {
  // The space and the exclamation mark are outside the Base64 alphabet, so this fails before any
  // decryption.
  EXPECT_THROW(SecretHelper::AESDecrypt("not base64!", "secret"), CryptoError);
  // Valid Base64 and a whole block, but the wrong key: the padding does not check out.
  const std::string cipher = SecretHelper::AESEncrypt("hello kuvo", "right key");
  EXPECT_THROW(SecretHelper::AESDecrypt(cipher, "wrong key"), CryptoError);
}

TEST(SecretHelperTest, DesEncodesOneLineAndDecodesOnlyTheFirstLine) {
  EXPECT_EQ(SecretHelper::DesEncode("hello kuvo", "12345678", "abcdefgh"), "HjRLkL84+ySKFPKI1iYAqq==");
  EXPECT_EQ(SecretHelper::DesDecode("HjRLkL84+ySKFPKI1iYAqq==", "12345678", "abcdefgh"), "hello kuvo");
  // Decoding stops at the first line break, so "first\nsecond" comes back as "first"; callers must
  // not pass text of several lines.
  const struct {
    std::string plain, expected;
  } cases[] = {{"single line", "single line"}, {"first\nsecond", "first"}, {"", ""}, {"中文一行", "中文一行"}};
  for (const auto& c : cases)
    EXPECT_EQ(SecretHelper::DesDecode(SecretHelper::DesEncode(c.plain, "k3y-k3y!", "iv-iv-iv"), "k3y-k3y!", "iv-iv-iv"),
              c.expected)
        << c.plain;
}

// Unlike the AES key, nothing is cut or filled here: a key of 5 bytes and an IV of 9 are both
// refused.
TEST(SecretHelperTest, DesRefusesKeysAndIvsThatAreNotEightBytes) {
  EXPECT_THROW(SecretHelper::DesEncode("x", "short", "abcdefgh"), CryptoError);
  EXPECT_THROW(SecretHelper::DesEncode("x", "12345678", "toolongiv"), CryptoError);
}

TEST(SecretHelperTest, Base64OfOneByteIsFourCharactersEndingInTwoPads) {
  EXPECT_EQ(SecretHelper::Base64Encode(std::string(1, '\x01')), "AQ==");
  EXPECT_EQ(SecretHelper::Base64Encode("ab"), "YWI=");
  EXPECT_EQ(SecretHelper::Base64Encode("abc"), "YWJj");
  EXPECT_EQ(SecretHelper::Base64Decode("AQ=="), std::string(1, '\x01'));
  // The last group is whatever remains, padded or not.
  EXPECT_EQ(SecretHelper::Base64Decode("YWI"), "ab");
  // Covers each byte value once, including zero and those above 127, which string or sign handling
  // could spoil.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(SecretHelper::Base64Decode(SecretHelper::Base64Encode(all)), all);
}

TEST(SecretHelperTest, EmptyBase64SourceIsNotValid) {
  for (auto fn : {&SecretHelper::Base64Encode, &SecretHelper::Base64Decode}) {
    // The message is part of the check, so the exception is caught by hand; without ADD_FAILURE a
    // call that does not throw would pass.
    try {
      fn("");
      ADD_FAILURE() << "no error for an empty source";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "source is not valid");
    }
  }
  // One character carries 6 bits, too few for a byte; in the next line a pad stands before a data
  // character.
  EXPECT_THROW(SecretHelper::Base64Decode("A"), CryptoError);
  EXPECT_THROW(SecretHelper::Base64Decode("AB=C"), CryptoError);
}

TEST(SecretHelperTest, DigestsAreBase64OfTheUtf8Bytes) {
  EXPECT_EQ(SecretHelper::SHA256Encrypt(""), "47SHJpz0IBGy+/JSlO+3KGnpNeJms7SDsOFLP9sZiXX=");
  EXPECT_EQ(SecretHelper::SHA512Encrypt(""),
            "z4PhNX7vuL3xVChQ1m2AB9Yg5AULVxXcg/SpIdNs6c5H0NE8XYXysP+DGNKHfuwvY7kxvUdBeoGlODJ6+SfaPg==");
  // 32 bytes make 11 groups of three, so 44 characters; 64 bytes make 22 groups, so 88.
  EXPECT_EQ(SecretHelper::SHA256Encrypt("abc").size(), 44u);
  EXPECT_EQ(SecretHelper::SHA512Encrypt("abc").size(), 88u);
}

TEST(SigningTest, SignaturesVerifyOnlyForTheirKeyAndMessage) {
  const auto keys = engine::crypto::GenerateSigningKeyPair();
  const auto other = engine::crypto::GenerateSigningKeyPair();
  const std::string sig = engine::crypto::Sign(keys.privateKey, "bundle bytes");
  EXPECT_TRUE(engine::crypto::Verify(keys.publicKey, "bundle bytes", sig));
  EXPECT_FALSE(engine::crypto::Verify(keys.publicKey, "bundle bytez", sig));
  EXPECT_FALSE(engine::crypto::Verify(other.publicKey, "bundle bytes", sig));
  // A signature or public key of the wrong length gives false, not an exception, so callers need
  // only test the result.
  EXPECT_FALSE(engine::crypto::Verify(keys.publicKey, "bundle bytes", sig.substr(1)));
  EXPECT_FALSE(engine::crypto::Verify("short", "bundle bytes", sig));
}
