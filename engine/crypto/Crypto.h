// Crypto: digests, block ciphers, Base64 and signatures over OpenSSL, as
// byte strings. Keys and IVs always come from the caller; nothing here holds
// a secret of its own.
//
// Errors of the cipher or the decoder (wrong key or IV length, bad padding,
// text that is not Base64) are thrown as CryptoError so callers can pass them
// on unchanged.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::crypto {

class CryptoError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::string Sha256(std::string_view data);  // 32 raw bytes
std::string Sha512(std::string_view data);  // 64 raw bytes
std::string ToHex(std::string_view bytes);  // lower-case

// Standard alphabet, padded, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Accepts padded standard Base64 (whitespace is not allowed); throws
// CryptoError on any other text.
std::string Base64Decode(std::string_view text);

enum class BlockCipher { DesCbc, Aes128Cbc };
// CBC with PKCS#7 padding. Key and IV must have the cipher's lengths
// (8 and 8 for DES, 16 and 16 for AES-128).
std::string Encrypt(BlockCipher cipher, std::string_view key, std::string_view iv, std::string_view plain);
std::string Decrypt(BlockCipher cipher, std::string_view key, std::string_view iv, std::string_view data);

// Ed25519. Keys are raw: 32 bytes public, 32 bytes private seed.
struct SigningKeyPair {
  std::string publicKey;
  std::string privateKey;
};
SigningKeyPair GenerateSigningKeyPair();
std::string Sign(std::string_view privateKey, std::string_view message);  // 64 bytes
// False for any malformed key or signature as well as for a wrong one.
bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace engine::crypto
