#include "platform/db/Sellado.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace bd::sellado {

namespace {

constexpr char Marca[] = "KVS1";
constexpr int LargoMarca = 4;
constexpr int LargoNonce = 12;
constexpr int LargoEtiqueta = 16;
constexpr int Cabecera = LargoMarca + cifrado::LongitudIdentificador + LargoNonce;

// The sealing key is drawn from the archive's key for this use alone: the files' cipher
// never sees it, nor this cipher the files' key.
QByteArray ClaveSellado(const cifrado::Llave& llave) {
  static const QByteArray uso = QByteArrayLiteral("Karvolenta segell AES-256-GCM");
  unsigned char salida[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  if (!HMAC(EVP_sha256(), llave.Clave.constData(), int(llave.Clave.size()),
            reinterpret_cast<const unsigned char*>(uso.constData()), size_t(uso.size()), salida,
            &largo))
    return {};
  return QByteArray(reinterpret_cast<const char*>(salida), int(largo));
}

struct Contexto {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~Contexto() { EVP_CIPHER_CTX_free(c); }
};

const unsigned char* U(const QByteArray& b) {
  return reinterpret_cast<const unsigned char*>(b.constData());
}

}  // namespace

QByteArray Lugar(const char* clase, qint64 documento, qint64 pagina) {
  return QByteArray(clase) + '/' + QByteArray::number(documento) + '/' +
         QByteArray::number(pagina);
}

bool EstaSellado(const QByteArray& datos) {
  return datos.size() >= Cabecera + LargoEtiqueta && datos.startsWith(Marca);
}

QByteArray Sellar(const QByteArray& datos, const QByteArray& lugar, const cifrado::Llave& llave) {
  if (llave.Antigua() || !llave.Valida()) return {};
  QByteArray clave = ClaveSellado(llave);
  if (clave.isEmpty()) return {};
  QByteArray salida(Cabecera + datos.size() + LargoEtiqueta, Qt::Uninitialized);
  char* p = salida.data();
  memcpy(p, Marca, LargoMarca);
  const QByteArray id = llave.Identificador();
  memcpy(p + LargoMarca, id.constData(), cifrado::LongitudIdentificador);
  unsigned char* nonce = reinterpret_cast<unsigned char*>(p + LargoMarca + cifrado::LongitudIdentificador);
  Contexto x;
  int largo = 0;
  const bool ok =
      x.c && RAND_bytes(nonce, LargoNonce) == 1 &&
      EVP_EncryptInit_ex(x.c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(x.c, EVP_CTRL_GCM_SET_IVLEN, LargoNonce, nullptr) == 1 &&
      EVP_EncryptInit_ex(x.c, nullptr, nullptr, U(clave), nonce) == 1 &&
      EVP_EncryptUpdate(x.c, nullptr, &largo, U(lugar), int(lugar.size())) == 1 &&
      EVP_EncryptUpdate(x.c, reinterpret_cast<unsigned char*>(p + Cabecera), &largo, U(datos),
                        int(datos.size())) == 1 &&
      EVP_EncryptFinal_ex(x.c, reinterpret_cast<unsigned char*>(p + Cabecera + largo), &largo) == 1 &&
      EVP_CIPHER_CTX_ctrl(x.c, EVP_CTRL_GCM_GET_TAG, LargoEtiqueta,
                          p + Cabecera + datos.size()) == 1;
  cifrado::Borrar(clave);
  return ok ? salida : QByteArray();
}

bool Abrir(const QByteArray& sellado, const QByteArray& lugar, const cifrado::Llave& llave,
           QByteArray& datos) {
  datos.clear();
  if (!EstaSellado(sellado) || llave.Antigua() || !llave.Valida()) return false;
  if (sellado.mid(LargoMarca, cifrado::LongitudIdentificador) != llave.Identificador()) return false;
  QByteArray clave = ClaveSellado(llave);
  if (clave.isEmpty()) return false;
  const qsizetype largoCifrado = sellado.size() - Cabecera - LargoEtiqueta;
  QByteArray salida(largoCifrado, Qt::Uninitialized);
  const auto* p = U(sellado);
  Contexto x;
  int largo = 0, final = 0;
  QByteArray etiqueta = sellado.right(LargoEtiqueta);
  const bool ok =
      x.c && EVP_DecryptInit_ex(x.c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(x.c, EVP_CTRL_GCM_SET_IVLEN, LargoNonce, nullptr) == 1 &&
      EVP_DecryptInit_ex(x.c, nullptr, nullptr, U(clave),
                         p + LargoMarca + cifrado::LongitudIdentificador) == 1 &&
      EVP_DecryptUpdate(x.c, nullptr, &largo, U(lugar), int(lugar.size())) == 1 &&
      EVP_DecryptUpdate(x.c, reinterpret_cast<unsigned char*>(salida.data()), &largo,
                        p + Cabecera, int(largoCifrado)) == 1 &&
      EVP_CIPHER_CTX_ctrl(x.c, EVP_CTRL_GCM_SET_TAG, LargoEtiqueta, etiqueta.data()) == 1 &&
      EVP_DecryptFinal_ex(x.c, reinterpret_cast<unsigned char*>(salida.data()) + largo, &final) == 1;
  cifrado::Borrar(clave);
  if (!ok) return false;
  datos = salida;
  return true;
}

bool Abrir(const QByteArray& sellado, const QByteArray& lugar, QByteArray& datos) {
  if (!EstaSellado(sellado)) return false;
  const QByteArray id = sellado.mid(LargoMarca, cifrado::LongitudIdentificador);
  for (const cifrado::Llave& llave : cifrado::LlavesConocidas())
    if (!llave.Antigua() && llave.Identificador() == id) return Abrir(sellado, lugar, llave, datos);
  datos.clear();
  return false;
}

}  // namespace bd::sellado
