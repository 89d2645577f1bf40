// SecretHelper: digests, ciphers and Base64 in the byte conventions the
// game's servers use. It holds no keys: every key and IV comes from the
// caller. Cipher and decoder errors reach the caller unchanged
// (engine::crypto::CryptoError); an empty Base64 source is an argument error.
#pragma once
#include <string>
#include <string_view>

class SecretHelper {
public:
  // Digest of the UTF-8 bytes, as standard Base64 (44 and 88 characters).
  static std::string SHA256Encrypt(std::string_view str);
  static std::string SHA512Encrypt(std::string_view str);

  // DES-CBC, PKCS#7; key and iv are 8 ASCII characters each. The plaintext
  // travels as one line of text: encoding adds a line feed, decoding returns
  // the text up to the first line break.
  static std::string DesEncode(std::string_view plain, std::string_view key, std::string_view iv);
  static std::string DesDecode(std::string_view cipher, std::string_view key, std::string_view iv);

  // AES-128-CBC, PKCS#7, a zero IV; the key is the secret's UTF-8 bytes cut or
  // zero-filled to 16.
  static std::string AESEncrypt(std::string_view text, std::string_view secret);
  static std::string AESDecrypt(std::string_view text, std::string_view secret);

  // Bytes in, Base64 text (ASCII bytes) out, and back. An empty source throws
  // std::invalid_argument("source is not valid").
  static std::string Base64Encode(std::string_view source);
  static std::string Base64Decode(std::string_view source);
};
