/*
 * Wraps one OpenSSL digest context set up for SHA-256. Bytes go in through Update and
 * UpdateNumber, and Finish reads the 32-byte result once. Of runs that sequence for a single
 * buffer. Hex and FromHex turn a digest into 64 hex digits and back.
 */
#include "morvex/bases/Sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

#include "platform/posix/HexDigit.h"

namespace morvex {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_) throw std::bad_alloc();
  // A constructor that throws gets no destructor call, so the context is freed here before
  // throwing.
  if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context_);
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::Update(std::string_view bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("SHA-256 failed");
}

void Sha256::UpdateNumber(uint64_t value) {
  char bytes[8];
  // Least significant byte first: 0x0102 gives 02 01 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xff);
  Update(std::string_view(bytes, sizeof bytes));
}

Sha256::Digest Sha256::Finish() {
  Digest digest{};
  unsigned int length = 0;
  // A length other than 32 is treated as a failure too, so a partly filled digest is never
  // returned.
  if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size())
    throw std::runtime_error("SHA-256 failed");
  return digest;
}

Sha256::Digest Sha256::Of(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.Finish();
}

std::string Sha256::Hex(const Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    // The high nibble comes first: byte 0xa7 gives "a7".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<Sha256::Digest> Sha256::FromHex(std::string_view text) {
  Digest digest{};
  // Anything but 64 characters is refused before any digit is read.
  if (text.size() != digest.size() * 2) return std::nullopt;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = posix::HexDigit(text[2 * i]);
    const int low = posix::HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "a7" gives high 10 and low 7, which makes 0xa7.
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digest;
}

}  // namespace morvex
