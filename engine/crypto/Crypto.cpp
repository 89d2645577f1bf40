/*
 * Provides hashing, hex and Base64 text, CBC encryption and Ed25519 signatures on top of OpenSSL.
 * Binary data travels as raw bytes in std::string, so results may contain zero bytes and are not
 * printable until encoded. Failures throw CryptoError, with OpenSSL's reason added where it has
 * one; Verify is the exception and answers false. Encrypt and Decrypt share one routine, which
 * fetches its cipher from a private library context.
 */
#include "engine/crypto/Crypto.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

namespace engine::crypto {
namespace {

// Reports the oldest error in this thread's OpenSSL queue and empties the rest, so a later failure
// is not explained by a stale entry. With an empty queue the text is just what.
std::string LastOpenSslError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return std::string(what) + ": " + buffer;
}

// Single DES lives in OpenSSL's legacy provider; it is loaded into a library
// context of our own so the rest of the process keeps the default set.
OSSL_LIB_CTX* CipherContext() {
  // Built once on first use, with thread-safe static initialisation, and kept until the process
  // ends.
  static OSSL_LIB_CTX* context = [] {
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    // Once a provider is loaded explicitly, OpenSSL no longer adds the default one by itself, so
    // without this line AES could not be fetched from this context.
    OSSL_PROVIDER_load(ctx, "default");
    OSSL_PROVIDER_load(ctx, "legacy");
    return ctx;
  }();
  return context;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1)
    throw CryptoError(LastOpenSslError("digest failed"));
  // The buffer fits the largest digest; length cuts it to the real one, 32 bytes for SHA-256 and
  // 64 for SHA-512.
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the 6-bit value, or -1 for anything outside the alphabet. That includes '=' and white
// space, so the decoder has to deal with padding before it asks here.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// These deleters let unique_ptr release the OpenSSL objects on every path, including the throws.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string RunCipher(BlockCipher kind, std::string_view key, std::string_view iv, std::string_view input,
                      bool encrypt) {
  const char* name = kind == BlockCipher::DesCbc ? "DES-CBC" : "AES-128-CBC";
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(CipherContext(), name, nullptr));
  if (!cipher) throw CryptoError(LastOpenSslError("cipher is not available"));
  // The sizes come from the cipher itself: 8-byte key and IV for DES, 16 and 16 for AES-128.
  // OpenSSL receives only pointers to them, so a short key or IV would be read past its end
  // without the checks below.
  const size_t keyLength = static_cast<size_t>(EVP_CIPHER_get_key_length(cipher.get()));
  const size_t ivLength = static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher.get()));
  if (key.size() != keyLength)
    throw CryptoError("Specified key is not a valid size for this algorithm (" + std::to_string(keyLength) +
                      " bytes needed)");
  if (iv.size() != ivLength)
    throw CryptoError("Specified initialization vector (IV) does not match the block size (" +
                      std::to_string(ivLength) + " bytes needed)");
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher.get(), reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0, nullptr) != 1)
    throw CryptoError(LastOpenSslError("cipher set-up failed"));
  // Padding adds between one byte and a full block, so 32 spare bytes are enough for both ciphers.
  // With AES, 16 input bytes become 32, and empty input becomes 16.
  std::string out(input.size() + 32, '\0');
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1)
    throw CryptoError(LastOpenSslError("cipher failed"));
  // Encrypting writes the last padded block here; decrypting checks and strips the padding. A
  // wrong key or damaged data often shows up only at this point, hence the separate message.
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
    throw CryptoError(encrypt ? LastOpenSslError("cipher failed") : "Padding is invalid and cannot be removed.");
  out.resize(static_cast<size_t>(written + last));
  return out;
}

}  // namespace

std::string Sha256(std::string_view data) { return Digest(EVP_sha256(), data); }
std::string Sha512(std::string_view data) { return Digest(EVP_sha512(), data); }

std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char would give a negative index. Byte 0xAF gives
  // digits[10] and digits[15], so "af".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes are joined into 24 bits and cut into four 6-bit indices. "Man" is 0x4D616E,
    // giving 19, 22, 5 and 46, so "TWFu". The uint8_t casts keep bytes above 127 from
    // sign-extending into their neighbours.
    const uint32_t v =
        (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint32_t(uint8_t(bytes[i + 2]));
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  const size_t rest = bytes.size() - i;
  // A single left-over byte fills two characters and the rest is padding: "M" gives indices 19 and
  // 16, so "TQ==".
  if (rest == 1) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (rest == 2) {
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  // Groups of four; the last group may be two or three characters without
  // padding, as some encoders write it.
  if (text.size() % 4 == 1) throw CryptoError("The input is not a valid Base-64 string: a lone final character");
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  for (size_t i = 0; i < text.size(); i += 4) {
    const size_t groupLength = std::min<size_t>(4, text.size() - i);
    const bool lastGroup = i + groupLength == text.size();
    // Counts the characters absent from the group, whether left off or written as '='. Both "TQ"
    // and "TQ==" end with pad 2 and yield the single byte "M".
    int pad = 4 - int(groupLength);
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) {
      if (j >= groupLength) {
        v <<= 6;
        continue;
      }
      const char c = text[i + j];
      // '=' is accepted only in the third or fourth place of a full final group. Anywhere else, as
      // in "TQ=", it falls through to Base64Value and is rejected.
      if (c == '=' && lastGroup && j >= 2 && groupLength == 4) {
        ++pad;
        v <<= 6;
        continue;
      }
      const int value = Base64Value(c);
      // Data after padding, as in "TQ=A", is refused. The length test exempts short groups, whose
      // pad starts above zero although no '=' was seen.
      if (value < 0 || (pad > 0 && j < groupLength && groupLength == 4))
        throw CryptoError("The input is not a valid Base-64 string: bad character");
      v = (v << 6) | uint32_t(value);
    }
    out.push_back(char(v >> 16));
    // Each padding character removes one output byte: pad 0 gives three bytes, 1 gives two, 2
    // gives one.
    if (pad < 2) out.push_back(char((v >> 8) & 255));
    if (pad < 1) out.push_back(char(v & 255));
  }
  return out;
}

std::string Encrypt(BlockCipher cipher, std::string_view key, std::string_view iv, std::string_view plain) {
  return RunCipher(cipher, key, iv, plain, true);
}

std::string Decrypt(BlockCipher cipher, std::string_view key, std::string_view iv, std::string_view data) {
  return RunCipher(cipher, key, iv, data, false);
}

SigningKeyPair GenerateSigningKeyPair() {
  // An Ed25519 private key is just 32 random bytes; the public key is derived from them, so the
  // seed is what gets returned as the private half.
  std::string seed(32, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), 32) != 1)
    throw CryptoError(LastOpenSslError("no random bytes"));
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
  if (!key) throw CryptoError(LastOpenSslError("key generation failed"));
  std::string pub(32, '\0');
  size_t length = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pub.data()), &length) != 1)
    throw CryptoError(LastOpenSslError("key generation failed"));
  return {pub, seed};
}

std::string Sign(std::string_view privateKey, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size()));
  // OpenSSL refuses a raw key that is not 32 bytes long, so a wrong length ends here as an
  // exception.
  if (!key) throw CryptoError(LastOpenSslError("not an Ed25519 private key"));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  size_t length = signature.size();
  // No digest is named because Ed25519 does its own hashing, and the message must be passed whole
  // in one call, not in pieces.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    throw CryptoError(LastOpenSslError("signing failed"));
  signature.resize(length);
  return signature;
}

// Malformed keys, wrong lengths and mismatched signatures all give false, so callers cannot tell
// them apart and need no exception handling for them.
bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  const bool ok =
      key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // A rejected signature can leave entries in OpenSSL's error queue; without this, the next
  // CryptoError on this thread could report them as its own cause.
  ERR_clear_error();
  return ok;
}

}  // namespace engine::crypto
