/*
 * Derives file keys with OpenSSL and keeps them in one process-wide map, which the mutex guards;
 * the counter is atomic and needs no lock.
 */
#include "platform/db/ClaveCifrado.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace bd::cifrado {

namespace {

QMutex cerrojoCache;
// Keyed by passphrase and salt together: a change of password derives anew.
QHash<QByteArray, QByteArray> cache;
std::atomic<int> derivaciones{0};

}  // namespace

QByteArray ClaveDerivada(const QString& frase, const QByteArray& sal) {
  const QByteArray fraseUtf8 = frase.toUtf8();
  QByteArray indice = sal;
  indice.append('\0').append(fraseUtf8);
  {
    QMutexLocker l(&cerrojoCache);
    auto it = cache.constFind(indice);
    if (it != cache.constEnd()) return *it;
  }
  QByteArray clave(LongitudClave, '\0');
  // Runs outside the lock, so a slow derivation does not hold up lookups of other keys. Two
  // threads missing the same key both derive it: they store equal bytes, and the counter rises by
  // two.
  const int ok = PKCS5_PBKDF2_HMAC(
      fraseUtf8.constData(), int(fraseUtf8.size()),
      reinterpret_cast<const unsigned char*>(sal.constData()), int(sal.size()), IteracionesKdf,
      EVP_sha1(), LongitudClave, reinterpret_cast<unsigned char*>(clave.data()));
  // A failure is not cached, so the next call tries again; callers see it as an empty key.
  if (ok != 1) return {};
  derivaciones.fetch_add(1);
  QMutexLocker l(&cerrojoCache);
  cache.insert(indice, clave);
  return clave;
}

QByteArray SalNueva() {
  QByteArray sal(LongitudSal, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), LongitudSal) != 1) return {};
  return sal;
}

QByteArray ClaveEnBruto(const QByteArray& clave, const QByteArray& sal) {
  return "x'" + clave.toHex() + sal.toHex() + "'";
}

int DerivacionesRealizadas() { return derivaciones.load(); }

}  // namespace bd::cifrado
