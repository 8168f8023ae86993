#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace morvex {

// SHA-256 over OpenSSL's EVP interface, fed piece by piece.
class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // A number as 8 bytes, least significant first.
  void UpdateNumber(uint64_t value);
  // The digest of everything fed so far; the object is spent afterwards.
  Digest Finish();

  static Digest Of(std::string_view bytes);
  static std::string Hex(const Digest& digest);
  // Exactly 64 hexadecimal digits, either case; nullopt otherwise.
  static std::optional<Digest> FromHex(std::string_view text);

 private:
  EVP_MD_CTX* context_ = nullptr;
};

}  // namespace morvex
