#include "maintenance/CopiaSeguridad.h"

#include <openssl/evp.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTextStream>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Estado.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/Integridad.h"
#include "platform/db/ConexionesGuardadas.h"
#include "transfer/MudanzaArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString M(int n) { return Traduccion.SustMen(309, qint16(n)); }

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

QString TextoMotor(const bd::Conexion& c) {
  QStringList partes;
  for (const bd::ErrorMotor& e : c.Errores())
    partes.append(QString::number(e.Numero) + QStringLiteral(": ") + e.Descripcion);
  return partes.join(QStringLiteral("; "));
}

// What is read and written at a time: large enough that the disk, not the calls, sets the pace.
constexpr qint64 Trozo = 8 * 1024 * 1024;
// The part of a file every commit rewrites: the first page, whatever the page size.
constexpr qint64 Cabecera = 64 * 1024;

// Beside a backup's folder while it is written; the system's lock file notes the process that
// holds it, so one left by a process that is gone is taken over at once. One of another
// machine is taken over only after a day.
const QString SufijoCerrojo = QStringLiteral(".cerrojo");
constexpr int CaducidadCerrojoMs = 24 * 3600 * 1000;

// The first line of a manifest: what tells it from any other text file.
const QString LineaManifiesto = QStringLiteral("# Karvolenta 1");

class Sha256 {
 public:
  Sha256() : m_ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(m_ctx); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Anadir(const char* datos, qint64 largo) { EVP_DigestUpdate(m_ctx, datos, size_t(largo)); }
  QByteArray Hex() {
    unsigned char r[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(m_ctx, r, &n);
    return QByteArray(reinterpret_cast<const char*>(r), int(n)).toHex();
  }

 private:
  EVP_MD_CTX* m_ctx;
};

QByteArray HuellaDe(const char* datos, qint64 largo) {
  Sha256 h;
  h.Anadir(datos, largo);
  return h.Hex();
}

// The hashes of the files a backup copies, taken on a thread of their own: the copy reads and
// writes while the hash of what it read a moment earlier is taken, so the backup goes at the
// pace of the disk, not of the hash. The pieces are read into a ring of buffers that the thread
// gives back once hashed; a piece waits for its buffer rather than take new memory, so the
// memory held stays bounded and no page is mapped anew for each piece.
class HuellasEnHilo {
 public:
  HuellasEnHilo() : m_anillo(Buferes), m_hilo([this] { Trabajar(); }) {}
  ~HuellasEnHilo() { Terminar(); }
  HuellasEnHilo(const HuellasEnHilo&) = delete;
  HuellasEnHilo& operator=(const HuellasEnHilo&) = delete;

  // The next free buffer of `largo` bytes (at most Trozo), to read a piece into.
  char* Bufer(qint64 largo) {
    std::unique_lock<std::mutex> l(m_mutex);
    m_hueco.wait(l, [this] { return m_enUso < Buferes; });
    // Made once, whole, and never cleared: every byte is read over before it is used.
    std::unique_ptr<char[]>& b = m_anillo[size_t(m_siguiente)];
    if (!b) b.reset(new char[size_t(Trozo)]);
    Q_ASSERT(largo <= Trozo);
    return b.get();
  }
  // The buffer Bufer gave, holding a piece of file `indice` (0, 1, ... in the order the files
  // are begun), for the hash.
  void Anadir(int indice, qint64 largo) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_cola.push_back({indice, m_siguiente, largo});
    m_siguiente = (m_siguiente + 1) % Buferes;
    ++m_enUso;
    m_hay.notify_one();
  }
  // Waits for every piece; the hash of each file by its index.
  std::map<int, QByteArray> Terminar() {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_fin = true;
      m_hay.notify_one();
    }
    if (m_hilo.joinable()) m_hilo.join();
    if (m_actual >= 0) m_huellas[m_actual] = m_hash->Hex();
    m_actual = -1;
    return m_huellas;
  }

 private:
  static constexpr int Buferes = 6;
  struct Pieza {
    int indice;
    int bufer;
    qint64 largo;
  };
  void Trabajar() {
    for (;;) {
      Pieza p{};
      {
        std::unique_lock<std::mutex> l(m_mutex);
        m_hay.wait(l, [this] { return m_fin || !m_cola.empty(); });
        if (m_cola.empty()) return;
        p = m_cola.front();
        m_cola.pop_front();
      }
      if (p.indice != m_actual) {
        if (m_actual >= 0) m_huellas[m_actual] = m_hash->Hex();
        m_hash = std::make_unique<Sha256>();
        m_actual = p.indice;
      }
      // The buffer is the thread's until it is given back below: the copy waits for it.
      m_hash->Anadir(m_anillo[size_t(p.bufer)].get(), p.largo);
      std::lock_guard<std::mutex> l(m_mutex);
      --m_enUso;
      m_hueco.notify_one();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_hay, m_hueco;
  std::deque<Pieza> m_cola;
  std::vector<std::unique_ptr<char[]>> m_anillo;
  int m_siguiente = 0;  // the buffer Bufer gives next
  int m_enUso = 0;      // buffers handed over and not yet hashed
  bool m_fin = false;
  // Touched by the thread alone until it is joined.
  int m_actual = -1;
  std::unique_ptr<Sha256> m_hash;
  std::map<int, QByteArray> m_huellas;
  std::thread m_hilo;
};

// Writes to a new file and makes it durable: a backup must be on the disk before it is named
// complete.
class Escritura {
 public:
  explicit Escritura(const QString& ruta) : m_f(ruta) {}
  bool Abrir() { return m_f.open(QIODevice::WriteOnly | QIODevice::NewOnly); }
  bool Escribir(const char* datos, qint64 largo) { return m_f.write(datos, largo) == largo; }
  // With `durable` false the disk is only asked to begin writing the file, and Sincronizar
  // makes it durable later: the disk writes while the next file is read.
  bool Cerrar(bool durable = true) {
    bool ok = m_f.flush();
    if (ok && durable) ok = ::fsync(m_f.handle()) == 0;
    if (ok && !durable) ::sync_file_range(m_f.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    m_f.close();
    return ok && m_f.error() == QFileDevice::NoError;
  }
  void Quitar() {
    m_f.close();
    m_f.remove();
  }

 private:
  QFile m_f;
};

bool Sincronizar(const QString& ruta) {
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// A new name in a folder is durable once the folder itself is flushed.
bool SincronizarCarpeta(const QString& carpeta) {
  const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Copies a file that nothing writes (a backup's file), hashing what it writes.
bool CopiarFichero(const QString& origen, const QString& destino, QByteArray* huella,
                   const std::function<bool(qint64)>& seguir) {
  QFile f(origen);
  if (!f.open(QIODevice::ReadOnly)) return false;
  Escritura e(destino);
  if (!e.Abrir()) return false;
  Sha256 h;
  QByteArray trozo(int(Trozo), Qt::Uninitialized);
  qint64 hechos = 0;
  for (;;) {
    const qint64 n = f.read(trozo.data(), Trozo);
    if (n < 0) {
      e.Quitar();
      return false;
    }
    if (n == 0) break;
    h.Anadir(trozo.constData(), n);
    if (!e.Escribir(trozo.constData(), n)) {
      e.Quitar();
      return false;
    }
    hechos += n;
    if (seguir && !seguir(hechos)) {
      e.Quitar();
      return false;
    }
  }
  if (!e.Cerrar()) {
    QFile::remove(destino);
    return false;
  }
  if (huella) *huella = h.Hex();
  return true;
}

bool EscribirManifiesto(const QString& carpeta, const QList<EntradaManifiesto>& entradas) {
  QSaveFile f(QDir(carpeta).filePath(NombreManifiesto));
  if (!f.open(QIODevice::WriteOnly)) return false;
  QTextStream s(&f);
  s << LineaManifiesto << '\n';
  s << "# " << QDateTime::currentDateTime().toString(Qt::ISODate) << '\n';
  for (const EntradaManifiesto& e : entradas)
    s << e.Fichero << '\t' << e.Tamano << '\t' << QString::fromLatin1(e.Sha256) << '\n';
  s.flush();
  return f.commit();
}

// The volume files of a folder (top level), by number.
std::map<int, QString> VolumenesDeCarpeta(const QString& carpeta) {
  std::map<int, QString> r;
  const QStringList nombres =
      QDir(carpeta).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
  for (const QString& n : nombres)
    if (const int k = NumeroDeVolumen(n); k >= 0) r.emplace(k, QDir(carpeta).filePath(n));
  return r;
}

QString NombreCopiaNueva(const QString& destino) {
  const QString base =
      PrefijoCopia + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString nombre = base;
  // Two backups within one second: the second gets a number.
  for (int i = 2; QFileInfo::exists(QDir(destino).filePath(nombre)) ||
                  QFileInfo::exists(QDir(destino).filePath(nombre + SufijoParcial)) ||
                  QFileInfo::exists(QDir(destino).filePath(nombre + SufijoParcial + SufijoCerrojo));
       ++i)
    nombre = base + QLatin1Char('-') + QString::number(i);
  return nombre;
}

class Copia {
 public:
  Copia(const QString& principal, const QString& volumenes, const QString& destino,
        const AvisoCopia& aviso)
      : m_principal(principal), m_volumenes(volumenes), m_destino(destino), m_aviso(aviso) {}

  ResultadoCopiaSeguridad Ejecutar() {
    if (m_destino.trimmed().isEmpty()) return Fallar(M(40));
    if (!QDir().mkpath(m_destino)) return Fallar(M(24).arg(Nativa(m_destino)));
    const QString anterior = UltimaCopia(m_destino);
    if (!anterior.isEmpty()) {
      QList<EntradaManifiesto> entradas;
      if (LeerManifiesto(anterior, entradas))
        for (const EntradaManifiesto& e : entradas) m_anterior.emplace(e.Fichero.toLower(), e);
      m_carpetaAnterior = anterior;
    }
    QuitarParciales();
    const QString nombre = NombreCopiaNueva(m_destino);
    m_trabajo = QDir(m_destino).filePath(nombre + SufijoParcial);
    const QString final = QDir(m_destino).filePath(nombre);
    // Held until the backup has its final name: while it is, no other backup takes this folder
    // for one left behind.
    QLockFile cerrojo(m_trabajo + SufijoCerrojo);
    cerrojo.setStaleLockTime(CaducidadCerrojoMs);
    if (!cerrojo.tryLock(0) || !QDir().mkpath(m_trabajo))
      return Fallar(M(24).arg(Nativa(m_trabajo)));

    const bool hecho = bd::EsRutaServidor(m_principal) ? CopiarServidor() : CopiarFicheros();
    if (!hecho) {
      m_huellas.Terminar();
      QDir(m_trabajo).removeRecursively();
      return m_r;
    }
    if (!Asentar()) {
      QDir(m_trabajo).removeRecursively();
      return m_r;
    }
    if (!EscribirManifiesto(m_trabajo, m_entradas) || !SincronizarCarpeta(m_trabajo)) {
      QDir(m_trabajo).removeRecursively();
      return Fallar(M(26).arg(Nativa(QDir(m_trabajo).filePath(NombreManifiesto))));
    }
    if (!QDir().rename(m_trabajo, final)) {
      QDir(m_trabajo).removeRecursively();
      return Fallar(M(24).arg(Nativa(final)));
    }
    SincronizarCarpeta(m_destino);
    m_r.Carpeta = final;
    m_r.Hecha = true;
    Avisar(100, QString());
    return m_r;
  }

 private:
  ResultadoCopiaSeguridad Fallar(const QString& texto) {
    m_r.Informe = texto;
    return m_r;
  }
  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso || m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    m_r.Informe = M(23);
    return false;
  }
  // The folders of backups that were cut (a killed process, a machine that went down) hold
  // nothing anybody can use: they go, unless their backup is still being written.
  void QuitarParciales() {
    const QStringList parciales = QDir(m_destino).entryList(
        {PrefijoCopia + QStringLiteral("*") + SufijoParcial}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : parciales) {
      const QString carpeta = QDir(m_destino).filePath(n);
      QLockFile cerrojo(carpeta + SufijoCerrojo);
      cerrojo.setStaleLockTime(CaducidadCerrojoMs);
      if (!cerrojo.tryLock(0)) continue;
      QDir(carpeta).removeRecursively();
    }
    // A lock whose folder was never made: the process was cut between the two, perhaps before
    // the lock file said whose it is, which would keep it from ever looking stale. A minute
    // is far longer than a backup takes to make its folder after its lock.
    const QStringList cerrojos = QDir(m_destino).entryList(
        {PrefijoCopia + QStringLiteral("*") + SufijoParcial + SufijoCerrojo}, QDir::Files);
    for (const QString& n : cerrojos) {
      const QString ruta = QDir(m_destino).filePath(n);
      const QString carpeta = ruta.chopped(SufijoCerrojo.size());
      if (!QFileInfo::exists(carpeta) &&
          QFileInfo(ruta).lastModified().secsTo(QDateTime::currentDateTime()) > 60)
        QFile::remove(ruta);
    }
  }
  int Porcentaje() const {
    return m_total > 0 ? int(qMin<qint64>(99, 100 * m_hechos / m_total)) : -1;
  }

  bool CopiarFicheros() {
    std::vector<std::pair<QString, QString>> ficheros;  // name in the backup, source path
    ficheros.emplace_back(QFileInfo(m_principal).fileName(), m_principal);
    for (const auto& [k, ruta] : VolumenesDeCarpeta(m_volumenes))
      ficheros.emplace_back(NombreVolumen(k), ruta);
    for (const auto& f : ficheros) m_total += QFileInfo(f.second).size();
    for (const auto& [nombre, ruta] : ficheros)
      if (!CopiarUno(nombre, ruta, nombre != ficheros.front().first)) return false;
    return true;
  }

  // One file under its read lock: the earlier backup's copy when the file has not changed
  // since, else the file itself.
  bool CopiarUno(const QString& nombre, const QString& ruta, bool reutilizable) {
    const QString detalle = M(20).arg(nombre);
    if (!Avisar(Porcentaje(), detalle)) return false;
    bd::Conexion c;
    const bd::Apertura a = c.Abrir(ruta);
    if (a != bd::Apertura::Abierta) {
      m_r.Informe = a == bd::Apertura::NoEsBaseDatos ? M(42).arg(Nativa(ruta))
                                                     : M(25).arg(Nativa(ruta), TextoMotor(c));
      return false;
    }
    const QString destino = QDir(m_trabajo).filePath(nombre);
    EntradaManifiesto entrada;
    entrada.Fichero = nombre;
    bool escrito = false, parado = false;
    const bool ok = bd::LeerFicheroBajoBloqueo(c, [&](qint64 tamano,
                                                 const bd::LectorFichero& leer) {
      entrada.Tamano = tamano;
      const auto previa = m_anterior.find(nombre.toLower());
      if (reutilizable && previa != m_anterior.end() && previa->second.Tamano == tamano) {
        const QString suya = QDir(m_carpetaAnterior).filePath(previa->second.Fichero);
        if (Reutilizar(leer, tamano, suya, destino)) {
          entrada.Sha256 = previa->second.Sha256;
          ++m_r.Reutilizados;
          m_hechos += tamano;
          return escrito = true;
        }
        if (m_r.Parada) return !(parado = true);
      }
      Escritura e(destino);
      if (!e.Abrir()) return false;
      const int indice = m_siguienteHuella++;
      for (qint64 desde = 0; desde < tamano;) {
        const qint64 n = qMin(Trozo, tamano - desde);
        char* trozo = m_huellas.Bufer(n);
        if (!leer(desde, trozo, n)) {
          e.Quitar();
          return false;
        }
        if (!e.Escribir(trozo, n)) {
          e.Quitar();
          m_r.Informe = M(26).arg(Nativa(destino));
          return false;
        }
        m_huellas.Anadir(indice, n);
        desde += n;
        m_hechos += n;
        m_r.Bytes += n;
        if (!Avisar(Porcentaje(), detalle)) {
          e.Quitar();
          parado = true;
          return false;
        }
      }
      if (tamano == 0) {
        m_huellas.Bufer(0);
        m_huellas.Anadir(indice, 0);
      }
      if (!e.Cerrar(false)) {
        QFile::remove(destino);
        m_r.Informe = M(26).arg(Nativa(destino));
        return false;
      }
      // The hash is known once the thread has had every piece: Asentar fills it in.
      m_pendientes.emplace_back(int(m_entradas.size()), indice);
      ++m_r.Copiados;
      return escrito = true;
    });
    if (!ok || !escrito) {
      if (parado || m_r.Parada) {
        m_r.Parada = true;
        m_r.Informe = M(23);
      } else if (m_r.Informe.isEmpty()) {
        m_r.Informe = M(25).arg(Nativa(ruta), TextoMotor(c));
      }
      return false;
    }
    m_entradas.append(entrada);
    return true;
  }

  // Every copied file's hash into its entry, and every copied file on the disk.
  bool Asentar() {
    // The disk's writing first: the hashes are still being taken meanwhile.
    for (const EntradaManifiesto& e : std::as_const(m_entradas)) {
      const QString ruta = QDir(m_trabajo).filePath(e.Fichero);
      if (!Sincronizar(ruta)) {
        m_r.Informe = M(26).arg(Nativa(ruta));
        return false;
      }
    }
    const std::map<int, QByteArray> huellas = m_huellas.Terminar();
    for (const auto& [entrada, indice] : m_pendientes) {
      const auto h = huellas.find(indice);
      if (h == huellas.end()) {
        m_r.Informe = M(26).arg(Nativa(m_trabajo));
        return false;
      }
      m_entradas[entrada].Sha256 = h->second;
    }
    return true;
  }

  // The earlier backup's copy stands for the file when its size and first page are the file's.
  // Linked, or else copied; false when it does not stand for it (or cannot be had).
  bool Reutilizar(const bd::LectorFichero& leer, qint64 tamano, const QString& suya,
                  const QString& destino) {
    const qint64 n = qMin(Cabecera, tamano);
    QByteArray actual(int(n), Qt::Uninitialized);
    if (!leer(0, actual.data(), n)) return false;
    QFile f(suya);
    if (!f.open(QIODevice::ReadOnly) || f.size() != tamano) return false;
    const QByteArray previa = f.read(n);
    f.close();
    if (previa.size() != n || HuellaDe(previa.constData(), n) != HuellaDe(actual.constData(), n))
      return false;
    std::error_code ec;
    std::filesystem::create_hard_link(std::filesystem::path(suya.toStdU16String()),
                                      std::filesystem::path(destino.toStdU16String()), ec);
    if (!ec) return true;
    return CopiarFichero(suya, destino, nullptr, [this, destino](qint64) {
      return Avisar(Porcentaje(), M(20).arg(QFileInfo(destino).fileName()));
    });
  }

  // A server's archive: its tables copied into files of the archive's form by the move, which
  // reads every image back from the copy before it answers.
  bool CopiarServidor() {
    UbicacionArchivo origen;
    origen.Servidor = bd::Servidor();
    UbicacionArchivo destino;
    destino.Carpeta = m_trabajo;
    destino.CarpetaVolumenes = m_trabajo;
    const ResultadoMudanza r =
        MoverArchivo(origen, destino, [this](FaseMudanza, int porcentaje, const QString& d) {
          return Avisar(porcentaje, d);
        });
    if (!r.Hecha) {
      if (r.Parada) {
        m_r.Parada = true;
        m_r.Informe = M(23);
      } else {
        m_r.Informe = r.Informe;
      }
      return false;
    }
    const QStringList nombres = QDir(m_trabajo).entryList(QDir::Files);
    for (const QString& n : nombres) {
      EntradaManifiesto e;
      e.Fichero = n;
      e.Tamano = QFileInfo(QDir(m_trabajo).filePath(n)).size();
      e.Sha256 = HuellaFichero(QDir(m_trabajo).filePath(n));
      if (e.Sha256.isEmpty()) {
        m_r.Informe = M(25).arg(Nativa(QDir(m_trabajo).filePath(n)), QString());
        return false;
      }
      m_r.Bytes += e.Tamano;
      ++m_r.Copiados;
      m_entradas.append(e);
    }
    return true;
  }

  QString m_principal, m_volumenes, m_destino;
  const AvisoCopia& m_aviso;
  QString m_trabajo, m_carpetaAnterior;
  std::map<QString, EntradaManifiesto> m_anterior;
  QList<EntradaManifiesto> m_entradas;
  qint64 m_total = 0, m_hechos = 0;
  ResultadoCopiaSeguridad m_r;
  HuellasEnHilo m_huellas;
  int m_siguienteHuella = 0;
  std::vector<std::pair<int, int>> m_pendientes;  // entry, hash index
};

// ---------------------------------------------------------------------------------------------

struct Sustitucion {
  QString Destino;  // the archive's file
  QString Nuevo;    // the restored file beside it, before it takes the name
  QString Aparte;   // where the file it replaces is kept, "" when there was none
};

bool Renombrar(const QString& de, const QString& a) {
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(de.toStdU16String()),
                          std::filesystem::path(a.toStdU16String()), ec);
  return !ec;
}

class Restauracion {
 public:
  Restauracion(const QString& copia, const QString& principal, const QString& volumenes,
               const AvisoCopia& aviso)
      : m_copia(copia), m_principal(principal), m_volumenes(volumenes), m_aviso(aviso) {}

  ResultadoRestauracion Ejecutar() {
    if (bd::EsRutaServidor(m_principal)) return Fallar(M(36));
    QString fallo;
    if (!LeerManifiesto(m_copia, m_entradas, &fallo)) return Fallar(fallo);
    if (!ComprobarCopia()) return m_r;
    m_sello = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!PrepararFicheros()) {
      QuitarNuevos();
      return m_r;
    }
    if (!Sustituir()) {
      QuitarNuevos();
      return m_r;
    }
    bd::SoltarConexiones();
    if (!ComprobarRestaurado()) {
      Reponer();
      return m_r;
    }
    for (const QString& carpeta : std::as_const(m_carpetasAparte)) QDir(carpeta).removeRecursively();
    m_r.Hecha = true;
    m_r.Informe = M(33).arg(Nativa(m_copia));
    return m_r;
  }

 private:
  ResultadoRestauracion Fallar(const QString& texto) {
    m_r.Informe = texto;
    return m_r;
  }
  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso || m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    m_r.Informe = M(35);
    return false;
  }

  // Every file of the manifest, whole and the same, before anything is touched.
  bool ComprobarCopia() {
    qint64 total = 0, hechos = 0;
    for (const EntradaManifiesto& e : m_entradas) total += e.Tamano;
    for (const EntradaManifiesto& e : m_entradas) {
      const QString ruta = QDir(m_copia).filePath(e.Fichero);
      if (!QFileInfo(ruta).isFile()) {
        m_r.Informe = M(29).arg(Nativa(ruta));
        return false;
      }
      if (QFileInfo(ruta).size() != e.Tamano) {
        m_r.Informe = M(30).arg(Nativa(ruta));
        return false;
      }
      const qint64 antes = hechos;
      const QByteArray h = HuellaFichero(ruta, [&](qint64 leidos) {
        hechos = antes + leidos;
        return Avisar(total > 0 ? int(30 * hechos / total) : -1, M(21).arg(e.Fichero));
      });
      if (m_r.Parada) return false;
      if (h != e.Sha256) {
        m_r.Informe = M(30).arg(Nativa(ruta));
        return false;
      }
    }
    return true;
  }

  QString CarpetaAparte(const QString& carpeta) {
    const QString r = QDir(carpeta).filePath(QStringLiteral("Karvolenta-reemplazados-") + m_sello);
    if (!m_carpetasAparte.contains(r)) m_carpetasAparte.append(r);
    return r;
  }

  // The restored files are written beside the ones they replace, under a name of their own, so
  // that taking their place is a rename.
  bool PrepararFicheros() {
    qint64 total = 0, hechos = 0;
    for (const EntradaManifiesto& e : m_entradas) total += e.Tamano;
    for (const EntradaManifiesto& e : m_entradas) {
      Sustitucion s;
      if (e.Fichero.compare(QFileInfo(m_principal).fileName(), Qt::CaseInsensitive) == 0) {
        s.Destino = m_principal;
      } else if (NumeroDeVolumen(e.Fichero) >= 0) {
        s.Destino = LocalizarVolumen(m_volumenes + e.Fichero);
      } else {
        continue;
      }
      s.Nuevo = s.Destino + QStringLiteral(".restaurando");
      QFile::remove(s.Nuevo);
      const qint64 antes = hechos;
      if (!CopiarFichero(QDir(m_copia).filePath(e.Fichero), s.Nuevo, nullptr, [&](qint64 n) {
            hechos = antes + n;
            return Avisar(30 + (total > 0 ? int(40 * hechos / total) : 0), M(31).arg(e.Fichero));
          })) {
        if (!m_r.Parada) m_r.Informe = M(26).arg(Nativa(s.Nuevo));
        return false;
      }
      m_sustituciones.append(s);
    }
    // Volumes the backup does not have are newer than it: kept aside with the rest, since the
    // restored series will make files of those numbers again.
    for (const auto& [k, ruta] : VolumenesDeCarpeta(m_volumenes)) {
      const bool enCopia = std::any_of(m_sustituciones.cbegin(), m_sustituciones.cend(),
                                       [&](const Sustitucion& s) { return s.Destino == ruta; });
      if (!enCopia) m_sustituciones.append({ruta, QString(), QString()});
    }
    return true;
  }

  // The swap itself, under the main database's exclusive lock: no workstation is in the middle
  // of anything while the files change.
  bool Sustituir() {
    bd::Conexion guardia;
    const bool habia = QFileInfo::exists(m_principal);
    if (habia) {
      const bd::Apertura a = guardia.Abrir(m_principal);
      if (a == bd::Apertura::Abierta &&
          !guardia.Ejecutar(QStringLiteral("BEGIN EXCLUSIVE"))) {
        m_r.Informe = M(32);
        return false;
      }
      // A main database that cannot be opened is what a restore is for: it is replaced.
    }
    for (Sustitucion& s : m_sustituciones) {
      if (QFileInfo::exists(s.Destino)) {
        const QString aparte = CarpetaAparte(QFileInfo(s.Destino).absolutePath());
        if (!QDir().mkpath(aparte)) {
          m_r.Informe = M(24).arg(Nativa(aparte));
          Deshacer();
          return false;
        }
        s.Aparte = QDir(aparte).filePath(QFileInfo(s.Destino).fileName());
        if (!Renombrar(s.Destino, s.Aparte)) {
          m_r.Informe = M(39).arg(Nativa(s.Destino), QString());
          s.Aparte.clear();
          Deshacer();
          return false;
        }
        // A journal of the replaced file belongs to it, never to the restored one.
        const QString diario = s.Destino + QStringLiteral("-journal");
        if (QFileInfo::exists(diario)) Renombrar(diario, s.Aparte + QStringLiteral("-journal"));
      }
      if (!s.Nuevo.isEmpty() && !Renombrar(s.Nuevo, s.Destino)) {
        m_r.Informe = M(39).arg(Nativa(s.Destino), QString());
        Deshacer();
        return false;
      }
      if (!s.Nuevo.isEmpty()) s.Nuevo.clear();
      m_hechas.append(s);
    }
    guardia.Deshacer();
    for (const QString& carpeta : {QFileInfo(m_principal).absolutePath(), m_volumenes})
      SincronizarCarpeta(carpeta);
    return true;
  }

  bool ComprobarRestaurado() {
    bd::Conexion c;
    if (c.Abrir(m_principal) != bd::Apertura::Abierta) {
      m_r.Informe = M(34).arg(M(42).arg(Nativa(m_principal)));
      return false;
    }
    const InformeComprobacion informe =
        ComprobarArchivo(c, m_volumenes, [this](int porcentaje, const QString& detalle) {
          return Avisar(70 + 30 * porcentaje / 100, detalle);
        });
    c.Cerrar();
    if (informe.Parada) return false;
    if (!informe.Sano()) {
      m_r.Informe = M(34).arg(TextoInforme(informe));
      return false;
    }
    return true;
  }

  // Puts back what was replaced: the restored files go, the kept ones return to their names.
  void Deshacer() {
    for (auto s = m_hechas.crbegin(); s != m_hechas.crend(); ++s) {
      if (QFileInfo::exists(s->Destino) && !s->Aparte.isEmpty()) QFile::remove(s->Destino);
      if (!s->Aparte.isEmpty()) {
        Renombrar(s->Aparte, s->Destino);
        if (QFileInfo::exists(s->Aparte + QStringLiteral("-journal")))
          Renombrar(s->Aparte + QStringLiteral("-journal"), s->Destino + QStringLiteral("-journal"));
      } else {
        QFile::remove(s->Destino);
      }
    }
    m_hechas.clear();
    for (const QString& carpeta : std::as_const(m_carpetasAparte)) QDir().rmdir(carpeta);
  }

  void Reponer() {
    bd::SoltarConexiones();
    Deshacer();
    bd::SoltarConexiones();
  }

  void QuitarNuevos() {
    for (const Sustitucion& s : std::as_const(m_sustituciones))
      if (!s.Nuevo.isEmpty()) QFile::remove(s.Nuevo);
  }

  QString m_copia, m_principal, m_volumenes;
  const AvisoCopia& m_aviso;
  QList<EntradaManifiesto> m_entradas;
  QList<Sustitucion> m_sustituciones, m_hechas;
  QStringList m_carpetasAparte;
  QString m_sello;
  ResultadoRestauracion m_r;
};

}  // namespace

bool LeerManifiesto(const QString& carpeta, QList<EntradaManifiesto>& entradas, QString* fallo) {
  entradas.clear();
  QFile f(QDir(carpeta).filePath(NombreManifiesto));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (fallo) *fallo = M(27).arg(Nativa(carpeta));
    return false;
  }
  QTextStream s(&f);
  if (s.readLine() != LineaManifiesto) {
    if (fallo) *fallo = M(27).arg(Nativa(carpeta));
    return false;
  }
  for (int linea = 2; !s.atEnd(); ++linea) {
    const QString l = s.readLine();
    if (l.isEmpty() || l.startsWith(QLatin1Char('#'))) continue;
    const QStringList p = l.split(QLatin1Char('\t'));
    bool ok = false;
    EntradaManifiesto e;
    if (p.size() == 3) {
      e.Fichero = p.at(0);
      e.Tamano = p.at(1).toLongLong(&ok);
      e.Sha256 = p.at(2).toLatin1();
    }
    // Only a plain name of the folder: a manifest never sends a restore anywhere else.
    if (!ok || e.Tamano < 0 || e.Sha256.size() != 64 || e.Fichero.isEmpty() ||
        e.Fichero != QFileInfo(e.Fichero).fileName() || e.Fichero.startsWith(QLatin1Char('.'))) {
      if (fallo) *fallo = M(28).arg(Nativa(carpeta)).arg(linea);
      entradas.clear();
      return false;
    }
    entradas.append(e);
  }
  if (entradas.isEmpty()) {
    if (fallo) *fallo = M(27).arg(Nativa(carpeta));
    return false;
  }
  return true;
}

QByteArray HuellaFichero(const QString& ruta, const std::function<bool(qint64)>& seguir) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  Sha256 h;
  QByteArray trozo(int(Trozo), Qt::Uninitialized);
  qint64 leidos = 0;
  for (;;) {
    const qint64 n = f.read(trozo.data(), Trozo);
    if (n < 0) return {};
    if (n == 0) break;
    h.Anadir(trozo.constData(), n);
    leidos += n;
    if (seguir && !seguir(leidos)) return {};
  }
  return h.Hex();
}

QString UltimaCopia(const QString& destino) {
  QStringList nombres = QDir(destino).entryList({PrefijoCopia + QStringLiteral("*")},
                                                QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // The names carry their date: the last in order is the latest.
  for (auto n = nombres.crbegin(); n != nombres.crend(); ++n) {
    if (n->endsWith(SufijoParcial)) continue;
    const QString carpeta = QDir(destino).filePath(*n);
    if (QFileInfo::exists(QDir(carpeta).filePath(NombreManifiesto))) return carpeta;
  }
  return {};
}

ResultadoCopiaSeguridad HacerCopiaSeguridad(const QString& rutaPrincipal,
                                            const QString& carpetaVolumenes,
                                            const QString& destino, const AvisoCopia& aviso) {
  return Copia(rutaPrincipal, carpetaVolumenes, destino, aviso).Ejecutar();
}

ResultadoRestauracion RestaurarCopia(const QString& copia, const QString& rutaPrincipal,
                                     const QString& carpetaVolumenes, const AvisoCopia& aviso) {
  return Restauracion(copia, rutaPrincipal, carpetaVolumenes, aviso).Ejecutar();
}
