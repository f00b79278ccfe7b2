#include "platform/db/Recifrado.h"

#include "platform/db/Contenido.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>
#include <vector>

namespace bd {

namespace {

// The cipher's version-3 page, as every file of the archive has it.
constexpr int TamanoPagina = 16384;
constexpr int LargoIv = 16;
constexpr int LargoHmac = 20;  // SHA-1
// IV and HMAC, rounded up to whole cipher blocks; the rest of the reserve is random.
constexpr int Reserva = 48;
constexpr int LargoSal = cifrado::LongitudSal;
// The HMAC's key is drawn from the file's key over the salt with this mask, in two rounds.
constexpr unsigned char MascaraSalHmac = 0x3a;
constexpr int IteracionesHmac = 2;
// Pages read, sealed again and written at a time.
constexpr int PaginasPorTramo = 256;

const unsigned char* U(const QByteArray& b) {
  return reinterpret_cast<const unsigned char*>(b.constData());
}

// A file's keys as the cipher uses them: the page key and the HMAC's.
struct ClavesPagina {
  QByteArray cifra, hmac;
  ~ClavesPagina() {
    cifrado::Borrar(cifra);
    cifrado::Borrar(hmac);
  }
};

bool Preparar(const QByteArray& clave, const QByteArray& sal, ClavesPagina& claves) {
  if (clave.size() != cifrado::LongitudClave || sal.size() != LargoSal) return false;
  claves.cifra = clave;
  claves.cifra.detach();
  QByteArray salHmac = sal;
  for (char& c : salHmac) c = char(uchar(c) ^ MascaraSalHmac);
  claves.hmac = QByteArray(cifrado::LongitudClave, '\0');
  return PKCS5_PBKDF2_HMAC_SHA1(clave.constData(), int(clave.size()), U(salHmac), LargoSal,
                                IteracionesHmac, cifrado::LongitudClave,
                                reinterpret_cast<unsigned char*>(claves.hmac.data())) == 1;
}

// A thread's ciphers for one file's keys, made once: a cipher or an HMAC made anew for every
// page costs the library's lookup and key schedule each time, as much as the page itself.
class Sellador {
 public:
  Sellador(const ClavesPagina& claves)
      : m_cifra(EVP_CIPHER_CTX_new()), m_descifra(EVP_CIPHER_CTX_new()) {
    if (EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr)) {
      m_hmac = EVP_MAC_CTX_new(mac);
      EVP_MAC_free(mac);
    }
    char digest[] = OSSL_DIGEST_NAME_SHA1;
    const OSSL_PARAM parametros[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    m_valido = m_cifra && m_descifra && m_hmac &&
               EVP_CipherInit_ex(m_cifra, EVP_aes_256_cbc(), nullptr, U(claves.cifra), nullptr, 1) == 1 &&
               EVP_CipherInit_ex(m_descifra, EVP_aes_256_cbc(), nullptr, U(claves.cifra), nullptr, 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_cifra, 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_descifra, 0) == 1 &&
               EVP_MAC_init(m_hmac, U(claves.hmac), size_t(claves.hmac.size()), parametros) == 1;
  }
  ~Sellador() {
    EVP_CIPHER_CTX_free(m_cifra);
    EVP_CIPHER_CTX_free(m_descifra);
    EVP_MAC_CTX_free(m_hmac);
  }
  Sellador(const Sellador&) = delete;
  Sellador& operator=(const Sellador&) = delete;
  bool Valido() const { return m_valido; }

  // HMAC-SHA1 over the bytes and the page's number, little-endian, as the cipher seals a page.
  bool Hmac(const unsigned char* datos, int largo, quint32 pagina, unsigned char* salida) {
    const unsigned char numero[4] = {uchar(pagina), uchar(pagina >> 8), uchar(pagina >> 16),
                                     uchar(pagina >> 24)};
    size_t n = 0;
    // Without a key the HMAC starts again under the one it was made with.
    return EVP_MAC_init(m_hmac, nullptr, 0, nullptr) == 1 &&
           EVP_MAC_update(m_hmac, datos, size_t(largo)) == 1 &&
           EVP_MAC_update(m_hmac, numero, 4) == 1 &&
           EVP_MAC_final(m_hmac, salida, &n, LargoHmac) == 1 && n == LargoHmac;
  }

  bool Cifrar(bool cifrar, const unsigned char* iv, const unsigned char* entrada, int largo,
              unsigned char* salida) {
    EVP_CIPHER_CTX* c = cifrar ? m_cifra : m_descifra;
    int n = 0, fin = 0;
    return EVP_CipherInit_ex(c, nullptr, nullptr, nullptr, iv, -1) == 1 &&
           EVP_CipherUpdate(c, salida, &n, entrada, largo) == 1 &&
           EVP_CipherFinal_ex(c, salida + n, &fin) == 1 && n + fin == largo;
  }

 private:
  EVP_CIPHER_CTX* m_cifra;
  EVP_CIPHER_CTX* m_descifra;
  EVP_MAC_CTX* m_hmac = nullptr;
  bool m_valido = false;
};

enum class Pagina { Hecha, Danada, Fallo };

// One page from the old key to the new one, in place in `p`. The first page begins with the
// salt, outside what is ciphered. An all-zero page is what the engine itself reads as a page
// never written, and stays so.
Pagina Recifrar(unsigned char* p, quint32 numero, Sellador& vieja, Sellador& nueva,
                const QByteArray& salNueva, unsigned char* plano) {
  const int desde = numero == 1 ? LargoSal : 0;
  unsigned char* region = p + desde;
  const int largo = TamanoPagina - desde - Reserva;
  unsigned char* iv = region + largo;
  // A written page has a random IV: only then is the whole page worth looking at.
  static const unsigned char vacia[TamanoPagina] = {};
  if (memcmp(iv, vacia, LargoIv + LargoHmac) == 0 && memcmp(p, vacia, TamanoPagina) == 0)
    return Pagina::Hecha;
  unsigned char* sello = iv + LargoIv;
  unsigned char calculado[LargoHmac];
  if (!vieja.Hmac(region, largo + LargoIv, numero, calculado)) return Pagina::Fallo;
  if (CRYPTO_memcmp(calculado, sello, LargoHmac) != 0) return Pagina::Danada;
  if (!vieja.Cifrar(false, iv, region, largo, plano)) return Pagina::Fallo;
  if (RAND_bytes(iv, Reserva) != 1) return Pagina::Fallo;
  const bool ok = nueva.Cifrar(true, iv, plano, largo, region) &&
                  nueva.Hmac(region, largo + LargoIv, numero, sello);
  OPENSSL_cleanse(plano, size_t(largo));
  if (!ok) return Pagina::Fallo;
  if (numero == 1) memcpy(p, salNueva.constData(), LargoSal);
  return Pagina::Hecha;
}

}  // namespace

bool RecifrarFichero(const QString& origen, const QString& destino, const cifrado::Llave& nueva,
                     const std::function<bool(int)>& seguir, QList<ErrorMotor>& errores,
                     quint32* paginaDanada) {
  errores.clear();
  if (paginaDanada) *paginaDanada = 0;
  const auto error = [&](const QString& texto) {
    errores.append({-1, texto});
    return false;
  };
  if (!nueva.Valida() || nueva.Antigua()) return error(QStringLiteral("the new key is not an archive's key"));
  if (QFileInfo::exists(destino) || QFileInfo(destino).isSymLink())
    return error(QStringLiteral("file already exists: %1").arg(destino));

  // The read lock for the whole copy: every writer of the file waits for it.
  Conexion fuente;
  if (fuente.Abrir(origen) != Apertura::Abierta) {
    errores = fuente.Errores();
    return false;
  }
  Contenido contenido;
  if (fuente.EsServidor() || !fuente.Ejecutar(QStringLiteral("BEGIN")) ||
      !LeerContenido(fuente, contenido)) {
    errores = fuente.Errores();
    if (errores.isEmpty()) errores.append({-1, QStringLiteral("the file cannot be read: %1").arg(origen)});
    return false;
  }

  QFile entrada(origen);
  if (!entrada.open(QIODevice::ReadOnly)) return error(entrada.errorString());
  const qint64 tamano = entrada.size();
  if (tamano % TamanoPagina != 0)
    return error(QStringLiteral("the file is not whole pages long: %1").arg(origen));
  const QByteArray salVieja = entrada.read(LargoSal);
  entrada.seek(0);
  ClavesPagina vieja, otra;
  {
    QByteArray claveVieja = cifrado::ClaveFichero(fuente.LlaveFichero(), salVieja);
    const bool ok = Preparar(claveVieja, salVieja, vieja) && Preparar(nueva.Clave, nueva.Sal, otra);
    cifrado::Borrar(claveVieja);
    if (!ok) return error(QStringLiteral("key derivation failed"));
  }

  QFile salida(destino);
  if (!salida.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return error(QStringLiteral("%1: %2").arg(destino, salida.errorString()));
  salida.setPermissions(entrada.permissions());
  const auto abandonar = [&](const QString& texto) {
    salida.close();
    QFile::remove(destino);
    return error(texto);
  };

  const qint64 paginas = tamano / TamanoPagina;
  QByteArray tramo(qsizetype(PaginasPorTramo) * TamanoPagina, Qt::Uninitialized);
  // Two threads share each stretch's pages: the cipher, not the disk, is the slow part.
  const unsigned hilos = qBound(1u, std::thread::hardware_concurrency(), 4u);
  for (qint64 primera = 0; primera < paginas; primera += PaginasPorTramo) {
    const int cuantas = int(qMin<qint64>(PaginasPorTramo, paginas - primera));
    const qint64 bytes = qint64(cuantas) * TamanoPagina;
    if (entrada.read(tramo.data(), bytes) != bytes) return abandonar(entrada.errorString());
    std::atomic<int> danada{0}, fallo{0};
    const auto trabajar = [&](unsigned hilo) {
      std::vector<unsigned char> plano(TamanoPagina);
      Sellador antes(vieja), despues(otra);
      if (!antes.Valido() || !despues.Valido()) {
        fallo.store(int(primera + 1));
        return;
      }
      for (int i = int(hilo); i < cuantas; i += int(hilos)) {
        const quint32 numero = quint32(primera + i + 1);
        switch (Recifrar(reinterpret_cast<unsigned char*>(tramo.data()) + qint64(i) * TamanoPagina,
                         numero, antes, despues, nueva.Sal, plano.data())) {
          case Pagina::Hecha: break;
          case Pagina::Danada: danada.store(int(numero)); return;
          case Pagina::Fallo: fallo.store(int(numero)); return;
        }
      }
    };
    std::vector<std::thread> otros;
    for (unsigned h = 1; h < hilos; ++h) otros.emplace_back(trabajar, h);
    trabajar(0);
    for (std::thread& t : otros) t.join();
    if (danada.load()) {
      if (paginaDanada) *paginaDanada = quint32(danada.load());
      abandonar(QStringLiteral("page %1 of %2 is damaged").arg(danada.load()).arg(origen));
      errores.last().Numero = ErrorPaginaDanada;
      return false;
    }
    if (fallo.load()) return abandonar(QStringLiteral("the cipher failed on page %1").arg(fallo.load()));
    if (salida.write(tramo.constData(), bytes) != bytes) return abandonar(salida.errorString());
    if (seguir && !seguir(int((primera + cuantas) * 100 / qMax<qint64>(1, paginas))))
      return abandonar(QStringLiteral("stopped"));
  }
  OPENSSL_cleanse(tramo.data(), size_t(tramo.size()));
  if (!salida.flush()) return abandonar(salida.errorString());
  salida.close();
  fuente.Deshacer();
  fuente.Cerrar();

  // The copy is judged as any later user will open it: on its own, by its key alone.
  cifrado::AnadirLlaveConocida(nueva);
  Conexion copia;
  Contenido copiado;
  const bool abre = copia.Abrir(destino) == Apertura::Abierta && copia.LlaveFichero() == nueva &&
                    LeerContenido(copia, copiado);
  const QList<ErrorMotor> deLaCopia = copia.Errores();
  copia.Cerrar();
  if (!abre || !(copiado == contenido)) {
    QFile::remove(destino);
    errores = deLaCopia;
    return error(QStringLiteral("the copy under the new key differs from the source: %1").arg(origen));
  }
  return true;
}

bool PaginasSinSello(Conexion& abierta, QList<quint32>& danadas, QList<ErrorMotor>& errores) {
  danadas.clear();
  errores.clear();
  const auto error = [&](const QString& texto) {
    errores.append({-1, texto});
    abierta.Deshacer();
    return false;
  };
  if (abierta.EsServidor() || !abierta.Abierta()) return error(QStringLiteral("not a file"));
  // The read lock: no writer changes a page while it is looked at.
  if (!abierta.Ejecutar(QStringLiteral("BEGIN")) ||
      !abierta.Escalar(QStringLiteral("select count(*) from sqlite_master")).isValid()) {
    errores = abierta.Errores();
    abierta.Deshacer();
    return false;
  }
  QFile entrada(abierta.Ruta());
  if (!entrada.open(QIODevice::ReadOnly)) return error(entrada.errorString());
  const QByteArray sal = entrada.read(LargoSal);
  entrada.seek(0);
  ClavesPagina claves;
  {
    QByteArray clave = cifrado::ClaveFichero(abierta.LlaveFichero(), sal);
    const bool ok = Preparar(clave, sal, claves);
    cifrado::Borrar(clave);
    if (!ok) return error(QStringLiteral("key derivation failed"));
  }
  Sellador sellador(claves);
  if (!sellador.Valido()) return error(QStringLiteral("the cipher failed"));
  static const unsigned char vacia[TamanoPagina] = {};
  QByteArray pagina(TamanoPagina, Qt::Uninitialized);
  auto* p = reinterpret_cast<unsigned char*>(pagina.data());
  for (quint32 numero = 1;; ++numero) {
    const qint64 leidos = entrada.read(pagina.data(), TamanoPagina);
    if (leidos == 0) break;
    if (leidos != TamanoPagina) {
      // A file cut inside a page: that page is lost.
      danadas.append(numero);
      break;
    }
    const int desde = numero == 1 ? LargoSal : 0;
    const int largo = TamanoPagina - desde - Reserva;
    const unsigned char* iv = p + desde + largo;
    if (memcmp(iv, vacia, LargoIv + LargoHmac) == 0 && memcmp(p, vacia, TamanoPagina) == 0)
      continue;
    unsigned char calculado[LargoHmac];
    if (!sellador.Hmac(p + desde, largo + LargoIv, numero, calculado))
      return error(QStringLiteral("the cipher failed on page %1").arg(numero));
    if (CRYPTO_memcmp(calculado, iv + LargoIv, LargoHmac) != 0) danadas.append(numero);
  }
  abierta.Deshacer();
  return true;
}

}  // namespace bd
