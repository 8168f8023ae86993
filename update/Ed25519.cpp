/*
 * Signs and checks with Ed25519 keys held as PEM text. Each call reads the PEM from a memory BIO,
 * keeps the key only if it is Ed25519, and drives OpenSSL's one-shot EVP_DigestSign or
 * EVP_DigestVerify. The unique_ptr types free every OpenSSL object on each return path.
 */
#include "update/Ed25519.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>
#include <memory>

namespace Ed25519 {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdFree>;

Bio ReadBio(const QByteArray& bytes) {
  // The BIO reads the QByteArray's bytes in place, so `bytes` must outlive it.
  return Bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// Only Ed25519 keys are taken: a key of another kind must not pass for ours.
Key Ed25519Only(EVP_PKEY* raw) {
  Key key(raw);
  if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

// Runs `write` into a memory BIO and copies out what it wrote. The result is empty when the BIO
// cannot be made or the write does not return 1.
QByteArray Written(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) return {};
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, static_cast<qsizetype>(n));
}

}  // namespace

KeyPair Generate() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return {};
  KeyPair pair;
  pair.privatePem = Written([&](BIO* b) {
    // With no cipher and no password, the private key is written as unencrypted PKCS#8.
    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  pair.publicPem = Written([&](BIO* b) { return PEM_write_bio_PUBKEY(b, key.get()); });
  return pair;
}

QByteArray Sign(const QByteArray& privatePem, const QByteArray& message) {
  Bio bio = ReadBio(privatePem);
  if (!bio) return {};
  Key key = Ed25519Only(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  MdContext ctx(EVP_MD_CTX_new());
  // Ed25519 does its hashing inside the signature itself, so the init takes no digest.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return {};
  size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.constData());
  // The first call, with no buffer, only sets `length`. The second call writes the signature,
  // which is 64 bytes for Ed25519.
  if (EVP_DigestSign(ctx.get(), nullptr, &length, data, static_cast<size_t>(message.size())) != 1)
    return {};
  QByteArray signature(static_cast<qsizetype>(length), '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                     static_cast<size_t>(message.size())) != 1)
    return {};
  signature.resize(static_cast<qsizetype>(length));
  return signature;
}

bool Verify(const QByteArray& publicPem, const QByteArray& message, const QByteArray& signature) {
  Bio bio = ReadBio(publicPem);
  if (!bio) return false;
  Key key = Ed25519Only(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  MdContext ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // Only 1 means success. A result of 0 is a bad signature and a negative value is an error, and
  // both give false.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          static_cast<size_t>(signature.size()),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size())) == 1;
}

}  // namespace Ed25519
