/*
 * Hashes the buffer in one OpenSSL call, keeping no state between calls.
 */
#include "platform/Huella.h"

#include <openssl/evp.h>

QByteArray Sha256(const QByteArray& datos) {
  // Left uninitialised: a successful digest overwrites all 32 bytes.
  QByteArray r(32, Qt::Uninitialized);
  unsigned int largo = 0;
  if (EVP_Digest(datos.constData(), size_t(datos.size()),
                 reinterpret_cast<unsigned char*>(r.data()), &largo, EVP_sha256(), nullptr) != 1 ||
      largo != 32)
    return {};
  return r;
}
