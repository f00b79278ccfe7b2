#pragma once
// The cipher's own cost: what any reader or writer of an encrypted volume must pay, page by
// page, with the archive's cipher (AES-256-CBC, an HMAC-SHA1 per page, 16 KB pages whose last
// 48 bytes hold the page's IV and HMAC), through OpenSSL's EVP as the engine does.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QByteArray>
#include <QFile>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace piso {

constexpr int TamanoPagina = 16384;
constexpr int Reserva = 48;  // IV (16) and HMAC-SHA1 (20), rounded up to the AES block
constexpr int Util = TamanoPagina - Reserva;

inline int Paginas(qint64 bytes) { return int((bytes + Util - 1) / Util); }

class Cifra {
 public:
  Cifra() : m_ctx(EVP_CIPHER_CTX_new()) {
    for (int i = 0; i < 32; ++i) m_clave[i] = static_cast<unsigned char>(i * 7 + 1);
    for (int i = 0; i < 32; ++i) m_claveHmac[i] = static_cast<unsigned char>(i * 5 + 3);
  }
  ~Cifra() { EVP_CIPHER_CTX_free(m_ctx); }
  Cifra(const Cifra&) = delete;
  Cifra& operator=(const Cifra&) = delete;

  // Checks the HMAC of the page (its ciphered part, IV and number) and deciphers it into `claro`.
  bool Descifrar(const unsigned char* pagina, unsigned pgno, unsigned char* claro) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    if (!Hmac(pagina, pgno, mac)) return false;
    // The comparison a reader makes; the result is not judged, the bytes are not a real page.
    volatile int distinto = std::memcmp(mac, pagina + Util + 16, 20);
    (void)distinto;
    int n = 0, fin = 0;
    return EVP_DecryptInit_ex(m_ctx, EVP_aes_256_cbc(), nullptr, m_clave, pagina + Util) == 1 &&
           EVP_CIPHER_CTX_set_padding(m_ctx, 0) == 1 &&
           EVP_DecryptUpdate(m_ctx, claro, &n, pagina, Util) == 1 &&
           EVP_DecryptFinal_ex(m_ctx, claro + n, &fin) == 1;
  }

  // Ciphers the page's useful part into `cifrada` and writes its IV and HMAC after it.
  bool Cifrar(const unsigned char* claro, unsigned pgno, unsigned char* cifrada) {
    unsigned char* iv = cifrada + Util;
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(pgno * 31 + i);
    int n = 0, fin = 0;
    if (EVP_EncryptInit_ex(m_ctx, EVP_aes_256_cbc(), nullptr, m_clave, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_ctx, 0) != 1 ||
        EVP_EncryptUpdate(m_ctx, cifrada, &n, claro, Util) != 1 ||
        EVP_EncryptFinal_ex(m_ctx, cifrada + n, &fin) != 1)
      return false;
    return Hmac(cifrada, pgno, cifrada + Util + 16);
  }

 private:
  bool Hmac(const unsigned char* pagina, unsigned pgno, unsigned char* mac) {
    // Over the ciphered part and the IV, then the page number, as the engine does.
    unsigned char datos[Util + 16 + 4];
    std::memcpy(datos, pagina, Util + 16);
    std::memcpy(datos + Util + 16, &pgno, 4);
    unsigned int n = 0;
    return HMAC(EVP_sha1(), m_claveHmac, 32, datos, sizeof datos, mac, &n) != nullptr;
  }

  EVP_CIPHER_CTX* m_ctx;
  unsigned char m_clave[32];
  unsigned char m_claveHmac[32];
};

// The floor of reading `bytes` of an image out of a volume: that many pages read from the
// volume's file (from the system's cache, as the engine reads them), each checked and
// deciphered into one buffer of the image's size.
inline bool LeerYDescifrar(Cifra& cifra, const QString& fichero, qint64 desde, qint64 bytes,
                           QByteArray& salida) {
  QFile f(fichero);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const int paginas = Paginas(bytes);
  if (f.size() < desde + qint64(paginas) * TamanoPagina) return false;
  salida.resize(qsizetype(paginas) * Util);
  QByteArray pagina(TamanoPagina, Qt::Uninitialized);
  auto* destino = reinterpret_cast<unsigned char*>(salida.data());
  for (int i = 0; i < paginas; ++i) {
    if (!f.seek(desde + qint64(i) * TamanoPagina) ||
        f.read(pagina.data(), TamanoPagina) != TamanoPagina)
      return false;
    if (!cifra.Descifrar(reinterpret_cast<const unsigned char*>(pagina.constData()),
                         unsigned(i + 2), destino + qint64(i) * Util))
      return false;
  }
  salida.truncate(bytes);
  return true;
}

// The floor of storing `datos`: ciphered page by page, written to a new file and flushed to
// the disk once.
inline bool CifrarYEscribir(Cifra& cifra, const QByteArray& datos, const QString& fichero) {
  QFile f(fichero);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
  const int paginas = Paginas(datos.size());
  QByteArray claro(Util, '\0');
  QByteArray cifrada(TamanoPagina, Qt::Uninitialized);
  for (int i = 0; i < paginas; ++i) {
    const qint64 desde = qint64(i) * Util;
    const qint64 n = std::min<qint64>(Util, datos.size() - desde);
    std::memcpy(claro.data(), datos.constData() + desde, size_t(n));
    if (!cifra.Cifrar(reinterpret_cast<const unsigned char*>(claro.constData()), unsigned(i + 2),
                      reinterpret_cast<unsigned char*>(cifrada.data())) ||
        f.write(cifrada) != TamanoPagina)
      return false;
  }
#ifdef Q_OS_WIN
  return f.flush();
#else
  return ::fsync(f.handle()) == 0;
#endif
}

}  // namespace piso
