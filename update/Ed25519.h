#pragma once

#include <QByteArray>

// Ed25519 signatures through OpenSSL. Keys travel as PEM text: a private key in PKCS#8
// ("BEGIN PRIVATE KEY"), a public key as SubjectPublicKeyInfo ("BEGIN PUBLIC KEY").
namespace Ed25519 {

struct KeyPair {
  QByteArray privatePem;
  QByteArray publicPem;
};

// A fresh key pair (for tests and for a publisher setting up).
KeyPair Generate();

// The 64-byte signature of `message`; empty when `privatePem` is not an Ed25519 private key.
QByteArray Sign(const QByteArray& privatePem, const QByteArray& message);

// True only for a valid signature of exactly `message` by the holder of `publicPem`'s key.
bool Verify(const QByteArray& publicPem, const QByteArray& message, const QByteArray& signature);

}  // namespace Ed25519
