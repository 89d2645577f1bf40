/*
 * Wraps engine::crypto so that digests and encrypted data leave as Base64 text and encrypted data
 * comes in the same way. Each decoding method undoes the steps of its partner in reverse order, so
 * the two must be changed together. No state is kept between calls.
 */
#include "hotupdate/SecretHelper.h"

#include <stdexcept>

#include "engine/crypto/Crypto.h"

namespace crypto = engine::crypto;

namespace {

// Works on bytes: a 5-byte secret gets 11 zero bytes, and of a 20-byte one the last 4 are ignored.
// substr shortens its count by itself, so a short secret does not throw.
std::string AesKey(std::string_view secret) {
  std::string key(secret.substr(0, 16));
  key.resize(16, '\0');
  return key;
}

const std::string kZeroIv(16, '\0');

}  // namespace

std::string SecretHelper::SHA256Encrypt(std::string_view str) { return crypto::Base64Encode(crypto::Sha256(str)); }

std::string SecretHelper::SHA512Encrypt(std::string_view str) { return crypto::Base64Encode(crypto::Sha512(str)); }

std::string SecretHelper::DesEncode(std::string_view plain, std::string_view key, std::string_view iv) {
  std::string line(plain);
  line.push_back('\n');
  return crypto::Base64Encode(crypto::Encrypt(crypto::BlockCipher::DesCbc, key, iv, line));
}

std::string SecretHelper::DesDecode(std::string_view cipher, std::string_view key, std::string_view iv) {
  std::string text = crypto::Decrypt(crypto::BlockCipher::DesCbc, key, iv, crypto::Base64Decode(cipher));
  // A line ends at "\n", "\r" or "\r\n".
  const size_t end = text.find_first_of("\r\n");
  // The text stops at the first break, so a plaintext with its own line break comes back
  // shortened: "a\nb" returns "a".
  if (end != std::string::npos) text.resize(end);
  return text;
}

std::string SecretHelper::AESEncrypt(std::string_view text, std::string_view secret) {
  return crypto::Base64Encode(crypto::Encrypt(crypto::BlockCipher::Aes128Cbc, AesKey(secret), kZeroIv, text));
}

std::string SecretHelper::AESDecrypt(std::string_view text, std::string_view secret) {
  return crypto::Decrypt(crypto::BlockCipher::Aes128Cbc, AesKey(secret), kZeroIv, crypto::Base64Decode(text));
}

std::string SecretHelper::Base64Encode(std::string_view source) {
  if (source.empty()) throw std::invalid_argument("source is not valid");
  return crypto::Base64Encode(source);
}

std::string SecretHelper::Base64Decode(std::string_view source) {
  if (source.empty()) throw std::invalid_argument("source is not valid");
  return crypto::Base64Decode(source);
}
