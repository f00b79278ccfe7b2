#include "platform/db/ClaveCifrado.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace bd::cifrado {

namespace {

QMutex cerrojo;
// Stretched keys by salt and passphrase: a wrong passphrase typed again costs nothing more,
// and the archive's files share one stretching.
QHash<QByteArray, QByteArray> cacheDerivadas;
// The old way's keys, by file salt and passphrase.
QHash<QByteArray, QByteArray> cacheAntiguas;
QList<Llave> llaves;  // the current key first when there is one
bool hayActual = false;
std::atomic<int> derivaciones{0};

QByteArray Indice(const QByteArray& sal, const QByteArray& frase) {
  QByteArray indice = sal;
  indice.append('\0').append(frase);
  return indice;
}

QByteArray Hmac(const QByteArray& clave, const QByteArray& datos) {
  unsigned char salida[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  if (!HMAC(EVP_sha256(), clave.constData(), int(clave.size()),
            reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size()),
            salida, &largo))
    return {};
  return QByteArray(reinterpret_cast<const char*>(salida), int(largo));
}

void BorrarCache(QHash<QByteArray, QByteArray>& cache) {
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    Borrar(it.value());
    // The index holds the passphrase. Its bytes are the cache's alone, and the cache is
    // emptied right after, so overwriting them under the table does no harm.
    const QByteArray& indice = it.key();
    if (indice.isDetached())
      OPENSSL_cleanse(const_cast<char*>(indice.constData()), size_t(indice.size()));
  }
  cache.clear();
}

}  // namespace

QByteArray Llave::Identificador() const {
  if (Clave.isEmpty()) return {};
  return Hmac(Clave, QByteArrayLiteral("Karvolenta identificador de clau")).left(LongitudIdentificador);
}

QString NormalizarFrase(const QString& frase) {
  return frase.normalized(QString::NormalizationForm_C);
}

Llave DerivarLlave(const QString& frase, const QByteArray& sal) {
  Llave llave;
  if (sal.size() != LongitudSal || frase.isEmpty()) return llave;
  // The normalised copy is wiped too (when the passphrase was already normalised it is the
  // caller's own, which Borrar leaves alone).
  QString normalizada = NormalizarFrase(frase);
  QByteArray fraseUtf8 = normalizada.toUtf8();
  Borrar(normalizada);
  QByteArray indice = Indice(sal, fraseUtf8);
  {
    QMutexLocker l(&cerrojo);
    auto it = cacheDerivadas.constFind(indice);
    if (it != cacheDerivadas.constEnd()) {
      llave.Sal = sal;
      llave.Clave = *it;
      Borrar(indice);
      Borrar(fraseUtf8);
      return llave;
    }
  }
  QByteArray clave(LongitudClave, '\0');
  const int ok = PKCS5_PBKDF2_HMAC(
      fraseUtf8.constData(), int(fraseUtf8.size()),
      reinterpret_cast<const unsigned char*>(sal.constData()), int(sal.size()), IteracionesKdf,
      EVP_sha512(), LongitudClave, reinterpret_cast<unsigned char*>(clave.data()));
  Borrar(fraseUtf8);
  if (ok != 1) {
    Borrar(indice);
    return llave;
  }
  derivaciones.fetch_add(1);
  {
    QMutexLocker l(&cerrojo);
    cacheDerivadas.insert(indice, clave);
  }
  Borrar(indice);
  llave.Sal = sal;
  llave.Clave = clave;
  return llave;
}

Llave LlaveDeClave(const QByteArray& sal, const QByteArray& clave) {
  Llave llave;
  if (sal.size() != LongitudSal || clave.size() != LongitudClave) return llave;
  llave.Sal = sal;
  llave.Clave = clave;
  return llave;
}

Llave LlaveAntigua(const QString& frase) {
  Llave llave;
  // The passphrase every copy of the program had before offices had keys of their own. It
  // opens only what was made with it, and nothing new is ever keyed with it: it stands here as
  // a number so that it is no text of the program's to be read out of it.
  constexpr int ClaveComun = 583916;
  llave.Frase = frase.isEmpty() ? QString::number(ClaveComun) : NormalizarFrase(frase);
  return llave;
}

bool EsClaveComun(const Llave& llave) {
  return llave.Antigua() && llave.Frase == LlaveAntigua().Frase;
}

QByteArray SalNueva() {
  QByteArray sal(LongitudSal, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), LongitudSal) != 1) return {};
  return sal;
}

QString TextoSal(const QByteArray& sal) {
  const QString hex = QString::fromLatin1(sal.toHex());
  QStringList grupos;
  for (int i = 0; i < hex.size(); i += 8) grupos.append(hex.mid(i, 8));
  return grupos.join(u'-');
}

QByteArray ClaveEnBruto(const QByteArray& clave, const QByteArray& sal) {
  // Into one buffer: the hex copy of the key is wiped, not just let go.
  QByteArray hex = clave.toHex();
  QByteArray enBruto;
  enBruto.reserve(hex.size() + 2 * sal.size() + 3);
  enBruto.append("x'").append(hex).append(sal.toHex()).append('\'');
  Borrar(hex);
  return enBruto;
}

QByteArray ClaveFichero(const Llave& llave, const QByteArray& salFichero) {
  if (!llave.Antigua()) return llave.Clave;
  if (salFichero.size() != LongitudSal) return {};
  QByteArray fraseUtf8 = llave.Frase.toUtf8();
  QByteArray indice = Indice(salFichero, fraseUtf8);
  {
    QMutexLocker l(&cerrojo);
    auto it = cacheAntiguas.constFind(indice);
    if (it != cacheAntiguas.constEnd()) {
      Borrar(indice);
      Borrar(fraseUtf8);
      return *it;
    }
  }
  QByteArray clave(LongitudClave, '\0');
  const int ok = PKCS5_PBKDF2_HMAC(
      fraseUtf8.constData(), int(fraseUtf8.size()),
      reinterpret_cast<const unsigned char*>(salFichero.constData()), int(salFichero.size()),
      IteracionesKdfAntigua, EVP_sha1(), LongitudClave,
      reinterpret_cast<unsigned char*>(clave.data()));
  Borrar(fraseUtf8);
  if (ok != 1) {
    Borrar(indice);
    return {};
  }
  derivaciones.fetch_add(1);
  QMutexLocker l(&cerrojo);
  cacheAntiguas.insert(indice, clave);
  Borrar(indice);
  return clave;
}

void PonerLlaveActual(const Llave& llave) {
  QMutexLocker l(&cerrojo);
  if (hayActual && !llaves.isEmpty()) llaves.removeFirst();
  llaves.removeAll(llave);
  llaves.prepend(llave);
  hayActual = true;
}

Llave LlaveActual() {
  QMutexLocker l(&cerrojo);
  return hayActual && !llaves.isEmpty() ? llaves.first() : Llave();
}

bool HayLlaveActual() {
  QMutexLocker l(&cerrojo);
  return hayActual;
}

void AnadirLlaveConocida(const Llave& llave) {
  if (!llave.Valida()) return;
  QMutexLocker l(&cerrojo);
  if (!llaves.contains(llave)) llaves.append(llave);
}

QList<Llave> LlavesConocidas() {
  QMutexLocker l(&cerrojo);
  return llaves;
}

void OlvidarLlaves() {
  QMutexLocker l(&cerrojo);
  for (Llave& llave : llaves) {
    Borrar(llave.Clave);
    Borrar(llave.Frase);
  }
  llaves.clear();
  hayActual = false;
  BorrarCache(cacheDerivadas);
  BorrarCache(cacheAntiguas);
}

QString FraseEntorno() { return qEnvironmentVariable("KARVOLENTA_DB_PASSWORD"); }

int DerivacionesRealizadas() { return derivaciones.load(); }

void Borrar(QByteArray& datos) {
  if (datos.isEmpty()) return;
  // Only the last holder overwrites the shared bytes; an earlier one would detach and leave
  // them where they were.
  if (datos.isDetached()) OPENSSL_cleanse(datos.data(), size_t(datos.size()));
  datos.clear();
}

void Borrar(QString& texto) {
  if (texto.isEmpty()) return;
  if (texto.isDetached()) OPENSSL_cleanse(texto.data(), size_t(texto.size()) * sizeof(QChar));
  texto.clear();
}

}  // namespace bd::cifrado
