#include "maintenance/CopiaSeguridad.h"

#include <openssl/evp.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QTextStream>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/Estado.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/Bitacora.h"
#include "platform/CopiaFicheros.h"
#include "platform/Durabilidad.h"
#include "platform/FicherosPrivados.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/Integridad.h"
#include "transfer/MudanzaArchivo.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString M(int n) { return Traduccion.SustMen(309, qint16(n)); }

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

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

using Escritura = EscrituraCopia;

// Work on a thread of its own while the caller goes on and keeps its window answering: the
// caller asks now and then whether it is done. The work is asked to stop, and waited for, when
// the task goes before it is done.
class Tarea {
 public:
  using Trabajo = std::function<bool(const std::atomic<bool>& parar)>;
  explicit Tarea(Trabajo trabajo) : m_trabajo(std::move(trabajo)), m_hilo([this] { Trabajar(); }) {}
  ~Tarea() {
    m_parar = true;
    if (m_hilo.joinable()) m_hilo.join();
  }
  Tarea(const Tarea&) = delete;
  Tarea& operator=(const Tarea&) = delete;

  // Waits up to `ms`; true once the work is done.
  bool Esperar(int ms) {
    std::unique_lock<std::mutex> l(m_mutex);
    return m_fin.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_terminada; });
  }
  // The work's answer, once Esperar said it was done.
  bool Resultado() {
    if (m_hilo.joinable()) m_hilo.join();
    return m_ok;
  }

 private:
  void Trabajar() {
    const bool ok = m_trabajo(m_parar);
    std::lock_guard<std::mutex> l(m_mutex);
    m_ok = ok;
    m_terminada = true;
    m_fin.notify_all();
  }
  Trabajo m_trabajo;
  std::atomic<bool> m_parar{false};
  std::mutex m_mutex;
  std::condition_variable m_fin;
  bool m_terminada = false;
  bool m_ok = false;
  std::thread m_hilo;  // last: it starts once everything it touches is made
};

// The SHA-256 of a file's first `tamano` bytes read through `descriptor` at given offsets (its
// own position is not touched), counting in `hechos` what it has read. The pieces are small
// enough to be hashed while they are still in the processor's cache.
bool HuellaDeDescriptor(int descriptor, qint64 tamano, const std::atomic<bool>& parar,
                        std::atomic<qint64>& hechos, QByteArray& huella) {
  constexpr qint64 Pieza = 1024 * 1024;
  std::unique_ptr<char[]> bufer(new char[size_t(Pieza)]);
  Sha256 h;
  for (qint64 desde = 0; desde < tamano;) {
    if (parar) return false;
    const qint64 n = LeerEnPosicion(descriptor, bufer.get(), qMin(Pieza, tamano - desde), desde);
    if (n <= 0) return false;
    h.Anadir(bufer.get(), n);
    desde += n;
    hechos = desde;
  }
  huella = h.Hex();
  return true;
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

// A file's modification time as the system keeps it (0 when it cannot be read): with the size
// and the first page, what tells a file unchanged without reading it.
qint64 Modificacion(const QString& ruta) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(std::filesystem::path(ruta.toStdU16String()), ec);
  return ec ? 0 : qint64(t.time_since_epoch().count());
}

qint64 TamanoDe(const QString& ruta) {
  const QFileInfo i(ruta);
  return i.isFile() ? i.size() : -1;
}

QByteArray Sha256De(const QByteArray& datos) {
  Sha256 h;
  h.Anadir(datos.constData(), datos.size());
  return h.Hex();
}

// Where a backup's files go in its manifest: the main database first, the volumes by number, each
// earlier copy kept beside its file right after it.
std::pair<int, bool> OrdenEnManifiesto(const QString& fichero) {
  const bool anterior = fichero.endsWith(SufijoAnterior, Qt::CaseInsensitive);
  return {NumeroDeVolumen(anterior ? fichero.chopped(SufijoAnterior.size()) : fichero), anterior};
}

// The date in a backup folder's name, and the number a second backup of the same second gets.
bool FechaDeCopia(const QString& nombre, QDateTime& fecha, int& numero) {
  if (!nombre.startsWith(PrefijoCopia)) return false;
  const QString resto = nombre.mid(PrefijoCopia.size());
  fecha = QDateTime::fromString(resto.left(15), QStringLiteral("yyyyMMdd-HHmmss"));
  if (!fecha.isValid()) return false;
  numero = 1;
  if (resto.size() == 15) return true;
  bool ok = false;
  numero = resto.mid(16).toInt(&ok);
  return resto.at(15) == QLatin1Char('-') && ok;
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

// The name of a new backup: its date, and a number when backups of the same second are there
// already, higher than theirs, so that the newest is always last in order (one of the same
// second that the retention removed does not give its name back to a newer one).
QString NombreCopiaNueva(const QString& destino) {
  const QString base =
      PrefijoCopia + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  int mayor = 0;
  for (QString n : QDir(destino).entryList(
           {base + QStringLiteral("*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    for (const QString& sufijo : {SufijoCerrojo, SufijoParcial})
      if (n.endsWith(sufijo)) n.chop(sufijo.size());
    QDateTime fecha;
    int numero = 0;
    if (FechaDeCopia(n, fecha, numero) && n.startsWith(base)) mayor = qMax(mayor, numero);
  }
  return mayor == 0 ? base : base + QLatin1Char('-') + QString::number(mayor + 1);
}

class Copia {
 public:
  Copia(const QString& principal, const QString& volumenes, const QString& destino,
        const AvisoCopia& aviso, const OpcionesCopia& opciones)
      : m_principal(principal),
        m_volumenes(volumenes),
        m_destino(destino),
        m_aviso(aviso),
        m_opciones(opciones) {}

  ResultadoCopiaSeguridad Ejecutar() {
    ResultadoCopiaSeguridad r = Hacer();
    if (!r.Hecha && r.Fallo == FalloCopia::Ninguno)
      r.Fallo = r.Parada ? FalloCopia::Parada : FalloCopia::Otro;
    return r;
  }

 private:
  ResultadoCopiaSeguridad Hacer() {
    if (m_destino.trimmed().isEmpty()) return Fallar(M(40));
    const bool destinoNuevo = !QFileInfo::exists(m_destino);
    if (!QDir().mkpath(m_destino)) {
      FallarEscritura(m_destino, errno, M(24).arg(Nativa(m_destino)));
      return m_r;
    }
    if (destinoNuevo) AplicarPermisosCarpeta(m_destino);
    const QString anterior = UltimaCopia(m_destino);
    int serie = -1;
    if (!anterior.isEmpty()) {
      QList<EntradaManifiesto> entradas;
      m_r.CopiaAnterior = anterior;
      if (LeerManifiesto(anterior, entradas, nullptr, &serie)) {
        for (const EntradaManifiesto& e : entradas) m_anterior.emplace(e.Fichero.toLower(), e);
        m_carpetaAnterior = anterior;
      } else {
        // Nothing of it can be trusted: every file is copied afresh.
        m_r.ManifiestoAnteriorDanado = true;
      }
    }
    // Every file compared whole: when asked, on the first backup here (all is copied and
    // hashed), after a manifest that does not say how long ago that was, and on schedule.
    m_verificar = m_opciones.Verificar || m_anterior.empty() || serie < 0 ||
                  serie + 1 >= CopiasEntreVerificaciones;
    // A server's archive is copied whole every time.
    if (bd::EsRutaServidor(m_principal)) m_verificar = true;
    m_serie = m_verificar ? 0 : serie + 1;
    QuitarParciales();
    const QString nombre = NombreCopiaNueva(m_destino);
    m_trabajo = QDir(m_destino).filePath(nombre + SufijoParcial);
    const QString final = QDir(m_destino).filePath(nombre);
    // Held until the backup has its final name: while it is, no other backup takes this folder
    // for one left behind.
    QLockFile cerrojo(m_trabajo + SufijoCerrojo);
    cerrojo.setStaleLockTime(CaducidadCerrojoMs);
    if (!cerrojo.tryLock(0) || !QDir().mkpath(m_trabajo)) {
      FallarEscritura(m_trabajo, errno, M(24).arg(Nativa(m_trabajo)));
      return m_r;
    }
    AplicarPermisosCarpeta(m_trabajo);

    const bool hecho = bd::EsRutaServidor(m_principal) ? CopiarServidor() : CopiarFicheros();
    if (!hecho) {
      QDir(m_trabajo).removeRecursively();
      return m_r;
    }
    if (!Asentar()) {
      QDir(m_trabajo).removeRecursively();
      return m_r;
    }
    // The manifest names the main database first, the volumes after it by number, whatever
    // order they were copied in.
    std::stable_sort(m_entradas.begin(), m_entradas.end(),
                     [](const EntradaManifiesto& a, const EntradaManifiesto& b) {
                       return OrdenEnManifiesto(a.Fichero) < OrdenEnManifiesto(b.Fichero);
                     });
    if (!EscribirManifiesto(m_trabajo, m_entradas, m_serie) || !CarpetaADisco(m_trabajo)) {
      FallarEscritura(QDir(m_trabajo).filePath(NombreManifiesto), 0,
                      M(26).arg(Nativa(QDir(m_trabajo).filePath(NombreManifiesto))));
      QDir(m_trabajo).removeRecursively();
      return m_r;
    }
    if (!QDir().rename(m_trabajo, final)) {
      FallarEscritura(final, errno, M(24).arg(Nativa(final)));
      QDir(m_trabajo).removeRecursively();
      return m_r;
    }
    CarpetaADisco(m_destino);
    m_r.Carpeta = final;
    m_r.Hecha = true;
    m_r.Verificada = m_verificar;
    m_r.CopiasHastaVerificar = CopiasEntreVerificaciones - 1 - m_serie;
    Retener();
    m_r.Informe = TextoCopia(m_r);
    Avisar(100, QString());
    return m_r;
  }

  ResultadoCopiaSeguridad Fallar(const QString& texto) {
    m_r.Informe = texto;
    return m_r;
  }

  // A write into the backup that failed: a full disk and a destination that cannot be written
  // are told as such, anything else by `otro`. `error` is the system's (0 when unknown: the
  // destination itself is looked at).
  void FallarEscritura(const QString& ruta, int error, const QString& otro = QString()) {
    QString carpeta = m_destino;
    while (!QFileInfo::exists(carpeta) && QFileInfo(carpeta).absolutePath() != carpeta)
      carpeta = QFileInfo(carpeta).absolutePath();
    const QStorageInfo disco(carpeta);
    const bool sinEspacio = error == ENOSPC || error == EFBIG
#ifdef EDQUOT
                            || error == EDQUOT
#endif
        ;
    const bool sinPermiso = error == EROFS || error == EACCES || error == EPERM;
    // An error the system did not give, or another one: the destination itself tells.
    const bool conocido = sinEspacio || sinPermiso;
    const bool lleno =
        sinEspacio || (!conocido && disco.isValid() && disco.bytesAvailable() < Trozo);
    const bool soloLectura =
        sinPermiso || (!conocido && (disco.isReadOnly() || !QFileInfo(carpeta).isWritable()));
    if (lleno) {
      m_r.Fallo = FalloCopia::DestinoLleno;
      m_r.Informe = M(56).arg(Nativa(m_destino));
    } else if (soloLectura) {
      m_r.Fallo = FalloCopia::DestinoSoloLectura;
      m_r.Informe = M(57).arg(Nativa(m_destino));
    } else {
      m_r.Fallo = FalloCopia::Otro;
      m_r.Informe = otro.isEmpty() ? M(26).arg(Nativa(ruta)) : otro;
    }
  }

  // The older backups beyond what the retention keeps go, once the new one reads back whole:
  // its manifest, and every file it names of the size it names. Not when anything was found
  // damaged: the backups that came before it may be the only good copies. Each goes by taking
  // its names away (its files that a later backup links to stay that backup's), first renamed
  // as a cut backup, so that one stopped half way is cleared by the next backup.
  void Retener() {
    if (m_opciones.Retencion.Ultimas <= 0) return;
    if (m_r.Danos()) {
      m_r.AvisoRetencion = M(63);
      return;
    }
    QList<EntradaManifiesto> nuevas;
    bool entera = LeerManifiesto(m_r.Carpeta, nuevas);
    for (const EntradaManifiesto& e : std::as_const(nuevas))
      entera = entera && TamanoDe(QDir(m_r.Carpeta).filePath(e.Fichero)) == e.Tamano;
    if (!entera) {
      m_r.AvisoRetencion = M(63);
      return;
    }
    QStringList nombres;
    for (const QString& n : QDir(m_destino).entryList({PrefijoCopia + QStringLiteral("*")},
                                                      QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (n.endsWith(SufijoParcial)) continue;
      QList<EntradaManifiesto> e;
      // Only backups of this program that read whole are judged; anything else is left alone.
      if (LeerManifiesto(QDir(m_destino).filePath(n), e)) nombres.append(n);
    }
    const QString nueva = QFileInfo(m_r.Carpeta).fileName();
    for (const QString& n : CopiasSobrantes(nombres, m_opciones.Retencion)) {
      if (n == nueva) continue;
      const QString carpeta = QDir(m_destino).filePath(n);
      const QString cortada = carpeta + SufijoParcial;
      if (QFileInfo::exists(cortada) || !QDir().rename(carpeta, cortada)) {
        m_r.AvisoRetencion = M(64).arg(Nativa(carpeta));
        continue;
      }
      if (!QDir(cortada).removeRecursively()) m_r.AvisoRetencion = M(64).arg(Nativa(carpeta));
      m_r.Retiradas.append(n);
    }
    if (!m_r.Retiradas.isEmpty()) CarpetaADisco(m_destino);
  }
  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso || m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    m_r.Fallo = FalloCopia::Parada;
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

  // The volumes first, the main database last. Only the newest volumes gain rows, and an image
  // is written to its volume before the document's row names it; rows leave a volume only
  // after the main database stopped naming them (a transfer marks its documents first, a
  // document goes before its pages). So while the main database is held still under its read
  // lock, the newest volumes are brought up to it: each one that changed since its copy, or
  // that was begun since, is copied again. Every image the copied main database names is then
  // in the copied volumes; what they hold beyond it is rows nobody names, which the check
  // reports as removable.
  bool CopiarFicheros() {
    const std::map<int, QString> volumenes = VolumenesDeCarpeta(m_volumenes);
    m_total = QFileInfo(m_principal).size();
    for (const auto& v : volumenes) m_total += QFileInfo(v.second).size();
    for (const auto& [k, ruta] : volumenes) {
      if (!CopiarUno(NombreVolumen(k), ruta, true)) return false;
      m_masAlto = k;
    }
    return CopiarUno(QFileInfo(m_principal).fileName(), m_principal, true,
                     [this] { return AlcanzarVolumenes(); });
  }

  // Inside the main database's read lock: the volumes from the newest copied on, copied again
  // when they changed since, and any begun since copied.
  bool AlcanzarVolumenes() {
    for (const auto& [k, ruta] : VolumenesDeCarpeta(m_volumenes)) {
      if (k < m_masAlto) continue;
      const QString nombre = NombreVolumen(k);
      const QString copia = QDir(m_trabajo).filePath(nombre);
      if (QFileInfo::exists(copia)) {
        bd::Conexion c;
        bool igual = false;
        if (c.Abrir(ruta) == bd::Apertura::Abierta)
          bd::LeerFicheroBajoBloqueo(c, [&](const bd::FicheroBloqueado& f) {
            igual = MismoFichero(f.Leer, f.Tamano, copia);
            return true;
          });
        if (igual) continue;
        Descartar(nombre);
      }
      m_total += QFileInfo(ruta).size();
      if (!CopiarUno(nombre, ruta, false)) return false;
    }
    return true;
  }

  // A file's copy taken out of the backup, to be copied again.
  void Descartar(const QString& nombre) {
    const QString ruta = QDir(m_trabajo).filePath(nombre);
    QFile::remove(ruta);
    m_sincronizados.remove(ruta);
    m_enlazados.remove(ruta);
    for (qsizetype i = 0; i < m_entradas.size(); ++i)
      if (m_entradas[i].Fichero == nombre) m_entradas.removeAt(i--);
    if (m_reutilizados.remove(nombre))
      --m_r.Reutilizados;
    else
      --m_r.Copiados;
  }

  // What the earlier backup's copy of a file is worth to this backup.
  enum class Previa {
    Enlazada,           // it stands for the file: linked (or copied) into this backup
    Copiar,             // the file is copied afresh
    CopiarConservando,  // copied afresh, and the earlier copy kept beside it
    Fallo,              // stopped, or the file could not be read
  };

  // One file under its read lock: the earlier backup's copy when the file has not changed
  // since, else the file itself. `dentro`, when given, runs inside the lock once the file is
  // copied.
  bool CopiarUno(const QString& nombre, const QString& ruta, bool reutilizable,
                 const std::function<bool()>& dentro = {}) {
    const QString detalle = M(20).arg(nombre);
    if (!Avisar(Porcentaje(), detalle)) return false;
    bd::Conexion c;
    const bd::Apertura a = c.Abrir(ruta);
    if (a != bd::Apertura::Abierta) {
      m_r.Informe = a == bd::Apertura::NoEsBaseDatos ? M(42).arg(Nativa(ruta))
                                                     : M(25).arg(Nativa(ruta), c.TextoErrores());
      return false;
    }
    // The first page, the one every save writes anew.
    const qint64 pagina =
        qMax<qint64>(512, c.Escalar(QStringLiteral("PRAGMA page_size")).toLongLong());
    const QString destino = QDir(m_trabajo).filePath(nombre);
    EntradaManifiesto entrada;
    entrada.Fichero = nombre;
    std::optional<EntradaManifiesto> conservar;  // the earlier copy kept beside this one
    bool escrito = false, parado = false;
    const auto copiar = [&](const bd::FicheroBloqueado& fichero) {
      const qint64 tamano = fichero.Tamano;
      const bd::LectorFichero& leer = fichero.Leer;
      entrada.Tamano = tamano;
      entrada.Modificado = Modificacion(ruta);
      {
        QByteArray primera(int(qMin(pagina, tamano)), Qt::Uninitialized);
        if (!leer(0, primera.data(), primera.size())) return false;
        entrada.Sello = Sha256De(primera);
      }
      const auto previa = m_anterior.find(nombre.toLower());
      if (reutilizable && previa != m_anterior.end()) {
        switch (CompararConAnterior(fichero, ruta, previa->second, entrada, destino)) {
          case Previa::Enlazada:
            ++m_r.Reutilizados;
            m_reutilizados.insert(nombre);
            m_hechos += tamano;
            return escrito = true;
          case Previa::Fallo:
            return !(parado = m_r.Parada);
          case Previa::CopiarConservando:
            conservar = previa->second;
            break;
          case Previa::Copiar:
            break;
        }
      }
      if (fichero.Descriptor >= 0) {
        const int r = CopiarPorSistema(fichero, ruta, destino, detalle, entrada.Sha256);
        if (r == 1) {
          ++m_r.Copiados;
          ++m_r.CopiadosPorSistema;
          return escrito = true;
        }
        if (r == 0) return !(parado = m_r.Parada);
      }
      // Where the system cannot copy the file, it passes through the program, hashed on the way.
      Escritura e(destino);
      if (!e.Abrir()) {
        FallarEscritura(destino, e.Error());
        return false;
      }
      Sha256 h;
      const std::unique_ptr<char[]> trozo(new char[size_t(qMax<qint64>(1, qMin(Trozo, tamano)))]);
      for (qint64 desde = 0; desde < tamano;) {
        const qint64 n = qMin(Trozo, tamano - desde);
        if (!leer(desde, trozo.get(), n)) {
          e.Quitar();
          return false;
        }
        h.Anadir(trozo.get(), n);
        if (!e.Escribir(trozo.get(), n)) {
          e.Quitar();
          FallarEscritura(destino, e.Error());
          return false;
        }
        desde += n;
        m_hechos += n;
        m_r.Bytes += n;
        if (!Avisar(Porcentaje(), detalle)) {
          e.Quitar();
          parado = true;
          return false;
        }
      }
      if (!e.Cerrar(false) || !SincronizarDespues(destino)) {
        const int error = e.Error();
        QFile::remove(destino);
        FallarEscritura(destino, error);
        return false;
      }
      entrada.Sha256 = h.Hex();
      ++m_r.Copiados;
      return escrito = true;
    };
    const bool ok = bd::LeerFicheroBajoBloqueo(c, [&](const bd::FicheroBloqueado& fichero) {
      if (!copiar(fichero)) return false;
      entrada.ModificadoCopia = Modificacion(destino);
      m_entradas.append(entrada);
      return !dentro || dentro();
    });
    if (ok && escrito) {
      // The last good copy of a file that changed without a save: kept beside the new one, and
      // carried on from the earlier backup until the file is saved again.
      const auto suya = m_anterior.find((nombre + SufijoAnterior).toLower());
      const auto previa = m_anterior.find(nombre.toLower());
      if (conservar) {
        if (!Conservar(*conservar, nombre + SufijoAnterior, true)) return Fracaso(c, ruta, parado);
      } else if (reutilizable && suya != m_anterior.end() && previa != m_anterior.end() &&
                 !previa->second.Sello.isEmpty() && previa->second.Sello == entrada.Sello) {
        if (!Conservar(suya->second, suya->second.Fichero, false)) return Fracaso(c, ruta, parado);
      }
      return true;
    }
    return Fracaso(c, ruta, parado);
  }

  bool Fracaso(bd::Conexion& c, const QString& ruta, bool parado) {
    if (parado || m_r.Parada) {
      m_r.Parada = true;
      m_r.Fallo = FalloCopia::Parada;
      m_r.Informe = M(23);
    } else if (m_r.Informe.isEmpty()) {
      m_r.Informe = M(25).arg(Nativa(ruta), c.TextoErrores());
    }
    return false;
  }

  // Decides, inside the file's read lock, whether the earlier backup's copy `previa` stands
  // for the file; when it does it is already in this backup as `destino`, and `entrada` has
  // the hash. The quick way first (see the header); otherwise a file saved since is copied,
  // and one that was not is compared whole with the earlier copy and its manifest.
  Previa CompararConAnterior(const bd::FicheroBloqueado& fichero, const QString& ruta,
                             const EntradaManifiesto& previa, EntradaManifiesto& entrada,
                             const QString& destino) {
    const QString suya = QDir(m_carpetaAnterior).filePath(previa.Fichero);
    const bool conEstado = !previa.Sello.isEmpty() && previa.Modificado != 0;
    if (!m_verificar && conEstado && previa.Tamano == entrada.Tamano &&
        previa.Sello == entrada.Sello && previa.Modificado == entrada.Modificado &&
        TamanoDe(suya) == previa.Tamano && Modificacion(suya) == previa.ModificadoCopia) {
      if (Reutilizar(suya, destino, previa.Sha256)) {
        entrada.Sha256 = previa.Sha256;
        return Previa::Enlazada;
      }
      return m_r.Parada ? Previa::Fallo : Previa::Copiar;
    }
    const bool sinGuardar = !previa.Sello.isEmpty() && previa.Sello == entrada.Sello;
    // Saved since; or, by a manifest of an earlier version, of another size.
    if (!previa.Sello.isEmpty() ? !sinGuardar : previa.Tamano != entrada.Tamano)
      return Previa::Copiar;
    // The file and the earlier copy read at once, the copy on a thread of its own: the whole
    // comparison takes the time of one reading rather than of two.
    QByteArray copia;
    Tarea hiloCopia([&](const std::atomic<bool>& parar) {
      if (TamanoDe(suya) == previa.Tamano)
        copia = HuellaFichero(suya, [&](qint64) { return !parar; });
      return true;
    });
    QByteArray viva;
    const bool leida = HuellaBloqueada(fichero, ruta, entrada.Fichero, viva);
    while (!hiloCopia.Esperar(100))
      if (!Avisar(Porcentaje(), M(21).arg(entrada.Fichero))) return Previa::Fallo;
    hiloCopia.Resultado();
    if (!leida) return Previa::Fallo;
    if (viva == previa.Sha256) {
      if (copia == previa.Sha256 && Reutilizar(suya, destino, previa.Sha256)) {
        entrada.Sha256 = viva;
        return Previa::Enlazada;
      }
      if (m_r.Parada) return Previa::Fallo;
      if (copia != previa.Sha256) m_r.CopiasDanadas.append(previa.Fichero);
      return Previa::Copiar;
    }
    // Changed, by a manifest of an earlier version that cannot tell a save.
    if (!sinGuardar) return Previa::Copiar;
    // Changed with no save since: the file may be damaged, unless the earlier copy is.
    m_r.PosiblesDanos.append(entrada.Fichero);
    if (copia == previa.Sha256) return Previa::CopiarConservando;
    m_r.CopiasDanadas.append(previa.Fichero);
    return Previa::Copiar;
  }

  // The earlier backup's copy `previa` kept in this backup as `nombre`, when it still matches
  // its manifest: by its size and time, or read whole when this backup compares every file or
  // those do not match (`comprobada`: it was just read whole). A damaged one is left out and
  // said. False only when stopped or when this backup cannot be written.
  bool Conservar(const EntradaManifiesto& previa, const QString& nombre, bool comprobada) {
    const QString suya = QDir(m_carpetaAnterior).filePath(previa.Fichero);
    bool buena = comprobada;
    if (!buena && !m_verificar && TamanoDe(suya) == previa.Tamano &&
        Modificacion(suya) == previa.ModificadoCopia)
      buena = true;
    if (!buena) {
      buena = HuellaCopia(suya, previa.Tamano, nombre) == previa.Sha256;
      if (m_r.Parada) return false;
    }
    if (!buena) {
      m_r.CopiasDanadas.append(previa.Fichero);
      return true;
    }
    const QString destino = QDir(m_trabajo).filePath(nombre);
    if (!Reutilizar(suya, destino, previa.Sha256)) {
      if (!m_r.Parada) FallarEscritura(destino, 0);
      return false;
    }
    EntradaManifiesto e = previa;
    e.Fichero = nombre;
    e.ModificadoCopia = Modificacion(destino);
    m_entradas.append(e);
    m_reutilizados.insert(nombre);
    m_r.Conservadas.append(nombre);
    return true;
  }

  // The whole file's SHA-256, read under its lock. False when stopped or unreadable.
  bool HuellaBloqueada(const bd::FicheroBloqueado& fichero, const QString& ruta,
                       const QString& nombre, QByteArray& huella) {
    Sha256 h;
    QByteArray trozo(int(qMin(Trozo, qMax<qint64>(1, fichero.Tamano))), Qt::Uninitialized);
    for (qint64 desde = 0; desde < fichero.Tamano;) {
      const qint64 n = qMin(Trozo, fichero.Tamano - desde);
      if (!fichero.Leer(desde, trozo.data(), n)) {
        m_r.Informe = M(44).arg(Nativa(ruta));
        return false;
      }
      h.Anadir(trozo.constData(), n);
      desde += n;
      if (!Avisar(Porcentaje(), M(21).arg(nombre))) return false;
    }
    huella = h.Hex();
    return true;
  }

  // The SHA-256 of an earlier backup's copy; empty when it is missing, of another size than
  // `tamano`, unreadable, or when stopped.
  QByteArray HuellaCopia(const QString& ruta, qint64 tamano, const QString& nombre) {
    if (TamanoDe(ruta) != tamano) return {};
    return HuellaFichero(ruta, [&](qint64) { return Avisar(Porcentaje(), M(21).arg(nombre)); });
  }

  // The file copied by the system while a thread hashes it: 1 when done, with its hash; 0 on
  // failure or stop (the answer says which); -1 when the system cannot copy into the backup's
  // folder, with nothing written, so the caller copies through the program.
  int CopiarPorSistema(const bd::FicheroBloqueado& fichero, const QString& ruta,
                       const QString& destino, const QString& detalle, QByteArray& huella) {
    Escritura e(destino);
    if (!e.Abrir()) {
      FallarEscritura(destino, e.Error());
      return 0;
    }
    std::atomic<qint64> leidos{0};
    Tarea hash([&](const std::atomic<bool>& parar) {
      return HuellaDeDescriptor(fichero.Descriptor, fichero.Tamano, parar, leidos, huella);
    });
    const qint64 antes = m_hechos;
    // The hash is the slower of the two: the share done is what it has read.
    const auto avisar = [&](qint64 copiados) {
      m_hechos = antes + qMin<qint64>(copiados, leidos);
      return Avisar(Porcentaje(), detalle);
    };
    for (qint64 desde = 0; desde < fichero.Tamano;) {
      const qint64 n = qMin(Trozo, fichero.Tamano - desde);
      const int r = e.CopiarDe(fichero.Descriptor, desde, n);
      if (r <= 0) {
        e.Quitar();
        if (r == 0) FallarEscritura(destino, e.Error());
        return r;
      }
      desde += n;
      m_r.Bytes += n;
      if (!avisar(desde)) {
        e.Quitar();
        return 0;
      }
    }
    if (!e.Cerrar(false)) {
      const int error = e.Error();
      QFile::remove(destino);
      FallarEscritura(destino, error);
      return 0;
    }
    // The disk finishes the copy while the hash is still being taken; the lock is not held
    // for it, since it writes the backup only.
    if (!SincronizarDespues(destino)) {
      FallarEscritura(destino, 0);
      return 0;
    }
    while (!hash.Esperar(100))
      if (!avisar(fichero.Tamano)) return 0;
    m_hechos = antes + fichero.Tamano;
    if (!hash.Resultado()) {
      m_r.Informe = M(44).arg(Nativa(ruta));
      return 0;
    }
    return 1;
  }

  // The disk finishes the file on a thread while the work goes on; Asentar waits for it.
  bool SincronizarDespues(const QString& ruta) {
    if (!m_sincronias.Anadir(ruta)) return false;
    m_sincronizados.insert(ruta);
    return true;
  }

  // Every copied file on the disk. A linked file was put there by the backup that wrote it;
  // its new name is made durable with the folder.
  bool Asentar() {
    // On threads, while the window goes on answering.
    QStringList restantes;
    for (const EntradaManifiesto& e : std::as_const(m_entradas)) {
      const QString ruta = QDir(m_trabajo).filePath(e.Fichero);
      if (!m_sincronizados.contains(ruta) && !m_enlazados.contains(ruta)) restantes.append(ruta);
    }
    QString fallido;
    Tarea resto([&](const std::atomic<bool>& parar) {
      for (const QString& ruta : std::as_const(restantes))
        if (parar || !FicheroADisco(ruta)) return fallido = ruta, false;
      return true;
    });
    while (!m_sincronias.Esperar(100))
      if (!Avisar(99, QString())) return false;
    if (m_sincronias.Fallida()) m_sincroniaFallida = true;
    while (!resto.Esperar(100))
      if (!Avisar(99, QString())) return false;
    if (!resto.Resultado()) m_sincroniaFallida = true;
    if (m_sincroniaFallida) {
      FallarEscritura(fallido.isEmpty() ? m_trabajo : fallido, 0);
      return false;
    }
    return true;
  }

  // Whether the copy `suya` is the file being read: the same size and the same first page.
  static bool MismoFichero(const bd::LectorFichero& leer, qint64 tamano, const QString& suya) {
    const qint64 n = qMin(Cabecera, tamano);
    QByteArray actual(int(n), Qt::Uninitialized);
    if (!leer(0, actual.data(), n)) return false;
    QFile f(suya);
    if (!f.open(QIODevice::ReadOnly) || f.size() != tamano) return false;
    return f.read(n) == actual;
  }

  // The earlier backup's copy `suya`, which stands for the file, put in this backup as
  // `destino`: linked, or else copied, the copy then matching `huella`. False when it cannot
  // be had (or when stopped).
  bool Reutilizar(const QString& suya, const QString& destino, const QByteArray& huella) {
    std::error_code ec;
    std::filesystem::create_hard_link(std::filesystem::path(suya.toStdU16String()),
                                      std::filesystem::path(destino.toStdU16String()), ec);
    if (!ec) {
      m_enlazados.insert(destino);
      return true;
    }
    QByteArray copiada;
    if (CopiarFichero(suya, destino, &copiada,
                      [this, destino](qint64) {
                        return Avisar(Porcentaje(), M(20).arg(QFileInfo(destino).fileName()));
                      }) &&
        copiada == huella)
      return true;
    QFile::remove(destino);
    return false;
  }

  // A server's archive: its tables copied into files of the archive's form by the move, which
  // reads every image back from the copy before it answers.
  bool CopiarServidor() {
    UbicacionArchivo origen;
    origen.Servidor = bd::Servidor();
    UbicacionArchivo destino;
    destino.Carpeta = m_trabajo;
    destino.CarpetaVolumenes = m_trabajo;
    const ResultadoMudanza r = MoverArchivo(
        origen, destino,
        [this](FaseMudanza, int porcentaje, const QString& d) { return Avisar(porcentaje, d); });
    if (!r.Hecha) {
      if (r.Parada) {
        m_r.Parada = true;
        m_r.Fallo = FalloCopia::Parada;
        m_r.Informe = M(23);
      } else {
        m_r.Informe = r.Informe;
      }
      return false;
    }
    // The main database and the volumes the move wrote; nothing else it may have left.
    QStringList nombres = QDir(m_trabajo).entryList(QDir::Files);
    nombres.removeIf([](const QString& n) {
      return n.compare(NombreFicheroBDD, Qt::CaseInsensitive) != 0 && NumeroDeVolumen(n) < 0;
    });
    m_total = 0;
    for (const QString& n : nombres) m_total += QFileInfo(QDir(m_trabajo).filePath(n)).size();
    m_hechos = 0;
    for (const QString& n : nombres) {
      EntradaManifiesto e;
      e.Fichero = n;
      e.Tamano = QFileInfo(QDir(m_trabajo).filePath(n)).size();
      const qint64 antes = m_hechos;
      e.Sha256 = HuellaFichero(QDir(m_trabajo).filePath(n), [&](qint64 leidos) {
        m_hechos = antes + leidos;
        return Avisar(Porcentaje(), M(20).arg(n));
      });
      if (m_r.Parada) return false;
      m_hechos = antes + e.Tamano;
      if (e.Sha256.isEmpty()) {
        m_r.Informe = M(44).arg(Nativa(QDir(m_trabajo).filePath(n)));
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
  const OpcionesCopia m_opciones;
  QString m_trabajo, m_carpetaAnterior;
  std::map<QString, EntradaManifiesto> m_anterior;
  QList<EntradaManifiesto> m_entradas;
  qint64 m_total = 0, m_hechos = 0;
  ResultadoCopiaSeguridad m_r;
  // The copies the disk is finishing, a few at a time, and the files it has been asked to
  // finish.
  SincroniasCopia m_sincronias;
  QSet<QString> m_sincronizados;
  bool m_sincroniaFallida = false;
  QSet<QString> m_reutilizados;  // the files linked to the earlier backup's
  QSet<QString> m_enlazados;     // their paths where they are hard links
  bool m_verificar = true;       // every file compared whole
  int m_serie = 0;               // backups since the last that compared every file whole
  int m_masAlto = -1;            // the newest volume copied before the main database
};

}  // namespace

bool LeerManifiesto(const QString& carpeta, QList<EntradaManifiesto>& entradas, QString* fallo,
                    int* serie) {
  entradas.clear();
  if (serie) *serie = -1;
  QFile f(QDir(carpeta).filePath(NombreManifiesto));
  if (!f.open(QIODevice::ReadOnly)) {
    if (fallo) *fallo = M(27).arg(Nativa(carpeta));
    return false;
  }
  const QByteArray todo = f.readAll();
  const QList<QByteArray> lineas = todo.split('\n');
  const auto invalido = [&](int linea) {
    if (fallo) *fallo = M(28).arg(Nativa(carpeta)).arg(linea);
    entradas.clear();
    return false;
  };
  struct Estado {
    qint64 Modificado = 0, ModificadoCopia = 0;
    QByteArray Sello;
  };
  std::map<QString, Estado> estados;
  bool ampliado = false, resumido = false;
  int serieLeida = -1;
  qint64 desde = 0;
  for (int i = 0; i < lineas.size(); ++i) {
    QByteArray cruda = lineas.at(i);
    const qint64 inicio = desde;
    desde += cruda.size() + 1;
    if (cruda.endsWith('\r')) cruda.chop(1);
    const QString l = QString::fromUtf8(cruda);
    const int linea = i + 1;
    if (i == 0) {
      if (l != LineaManifiesto) {
        if (fallo) *fallo = M(27).arg(Nativa(carpeta));
        return false;
      }
      continue;
    }
    if (l.isEmpty()) continue;
    // Nothing after the summary: it covers the whole manifest.
    if (resumido) return invalido(linea);
    if (l.startsWith(QLatin1String("#+"))) {
      ampliado = true;
      const QStringList p = l.split(QLatin1Char('\t'));
      bool ok = false;
      if (p.at(0) == QLatin1String("#+resumen") && p.size() == 2) {
        if (Sha256De(todo.left(inicio)) != p.at(1).toLatin1()) return invalido(linea);
        resumido = true;
      } else if (p.at(0) == QLatin1String("#+serie") && p.size() == 2) {
        serieLeida = p.at(1).toInt(&ok);
        if (!ok || serieLeida < 0) return invalido(linea);
      } else if (p.at(0) == QLatin1String("#+estado") && p.size() == 5) {
        Estado e;
        bool ok2 = false;
        e.Modificado = p.at(2).toLongLong(&ok);
        e.ModificadoCopia = p.at(3).toLongLong(&ok2);
        e.Sello = p.at(4).toLatin1();
        if (!ok || !ok2 || e.Sello.size() != 64) return invalido(linea);
        estados[p.at(1)] = e;
      } else {
        return invalido(linea);
      }
      continue;
    }
    if (l.startsWith(QLatin1Char('#'))) continue;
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
        e.Fichero != QFileInfo(e.Fichero).fileName() || e.Fichero.startsWith(QLatin1Char('.')))
      return invalido(linea);
    entradas.append(e);
  }
  // A manifest of this version ends with its summary; one cut or damaged where the summary was
  // is not taken for one of an earlier version.
  if (ampliado && !resumido) return invalido(int(lineas.size()));
  if (entradas.isEmpty()) {
    if (fallo) *fallo = M(27).arg(Nativa(carpeta));
    return false;
  }
  for (EntradaManifiesto& e : entradas) {
    const auto s = estados.find(e.Fichero);
    if (s == estados.end()) continue;
    e.Modificado = s->second.Modificado;
    e.ModificadoCopia = s->second.ModificadoCopia;
    e.Sello = s->second.Sello;
  }
  if (serie) *serie = serieLeida;
  return true;
}

bool EscribirManifiesto(const QString& carpeta, const QList<EntradaManifiesto>& entradas,
                        int serie) {
  QByteArray t = LineaManifiesto.toUtf8() + '\n';
  t += "# " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '\n';
  for (const EntradaManifiesto& e : entradas)
    t += e.Fichero.toUtf8() + '\t' + QByteArray::number(e.Tamano) + '\t' + e.Sha256 + '\n';
  for (const EntradaManifiesto& e : entradas)
    if (e.Sello.size() == 64)
      t += "#+estado\t" + e.Fichero.toUtf8() + '\t' + QByteArray::number(e.Modificado) + '\t' +
           QByteArray::number(e.ModificadoCopia) + '\t' + e.Sello + '\n';
  t += "#+serie\t" + QByteArray::number(qMax(0, serie)) + '\n';
  t += "#+resumen\t" + Sha256De(t) + '\n';
  QSaveFile f(QDir(carpeta).filePath(NombreManifiesto));
  if (!f.open(QIODevice::WriteOnly)) return false;
  AplicarPermisosCarpeta(f);
  if (f.write(t) != t.size()) return false;
  return f.commit();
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
  // The names carry their date, and a number after it for a second backup of the same second:
  // the last in that order is the latest.
  const auto clave = [](const QString& n) {
    QDateTime fecha;
    int numero = 0;
    FechaDeCopia(n, fecha, numero);
    return std::pair{fecha.isValid() ? fecha.toMSecsSinceEpoch() : 0, numero};
  };
  std::stable_sort(nombres.begin(), nombres.end(),
                   [&](const QString& a, const QString& b) { return clave(a) < clave(b); });
  for (auto n = nombres.crbegin(); n != nombres.crend(); ++n) {
    if (n->endsWith(SufijoParcial)) continue;
    const QString carpeta = QDir(destino).filePath(*n);
    if (QFileInfo::exists(QDir(carpeta).filePath(NombreManifiesto))) return carpeta;
  }
  return {};
}

ResultadoCopiaSeguridad HacerCopiaSeguridad(const QString& rutaPrincipal,
                                            const QString& carpetaVolumenes, const QString& destino,
                                            const AvisoCopia& aviso,
                                            const OpcionesCopia& opciones) {
  // The archive's identity tells support which archive a backup was of; the folders, where.
  QString identidad;
  {
    bd::Conexion principal;
    if (principal.Abrir(rutaPrincipal) == bd::Apertura::Abierta)
      identidad = LeerIdentidadArchivo(principal);
  }
  qCInfo(lcMantenimiento).noquote() << "backup of archive" << identidad << "at"
                                    << Nativa(rutaPrincipal) << "into" << Nativa(destino);
  QElapsedTimer reloj;
  reloj.start();
  const ResultadoCopiaSeguridad r =
      Copia(rutaPrincipal, carpetaVolumenes, destino, aviso, opciones).Ejecutar();
  qCInfo(lcMantenimiento).noquote()
      << "backup" << (r.Hecha ? "done" : r.Parada ? "stopped" : "failed") << "in"
      << reloj.elapsed() << "ms:" << r.Copiados << "files copied (" << r.CopiadosPorSistema
      << "by the system)," << r.Reutilizados << "linked," << r.Bytes << "bytes, fault"
      << int(r.Fallo);
  return r;
}

QString TextoCopia(const ResultadoCopiaSeguridad& r) {
  QStringList l;
  l << M(22).arg(Nativa(r.Carpeta)).arg(r.Copiados).arg(TextoTamano(r.Bytes)).arg(r.Reutilizados);
  if (r.Verificada)
    l << (r.CopiaAnterior.isEmpty() ? M(65) : M(45));
  else
    l << (r.CopiasHastaVerificar <= 0 ? M(47) : M(46).arg(r.CopiasHastaVerificar + 1));
  if (r.ManifiestoAnteriorDanado) l << M(54).arg(Nativa(r.CopiaAnterior));
  for (const QString& f : r.CopiasDanadas) l << M(51).arg(f, Nativa(r.CopiaAnterior));
  for (const QString& f : r.PosiblesDanos)
    l << (r.Conservadas.contains(f + SufijoAnterior) ? M(52).arg(f, f + SufijoAnterior)
                                                     : M(53).arg(f));
  for (const QString& c : r.Conservadas)
    if (!r.PosiblesDanos.contains(c.chopped(SufijoAnterior.size()))) l << M(55).arg(c);
  if (!r.Retiradas.isEmpty()) l << M(62).arg(r.Retiradas.size());
  if (!r.AvisoRetencion.isEmpty()) l << r.AvisoRetencion;
  return l.join(QLatin1Char('\n'));
}

int CopiasHastaVerificacion(const QString& destino) {
  const QString ultima = UltimaCopia(destino);
  QList<EntradaManifiesto> entradas;
  int serie = -1;
  if (ultima.isEmpty() || !LeerManifiesto(ultima, entradas, nullptr, &serie) || serie < 0) return 0;
  return qMax(0, CopiasEntreVerificaciones - 1 - serie);
}

QStringList CopiasSobrantes(const QStringList& nombres, const RetencionCopias& retencion) {
  if (retencion.Ultimas <= 0) return {};
  struct Copia {
    QString Nombre;
    QDateTime Fecha;
    int Numero = 1;
  };
  std::vector<Copia> copias;
  for (const QString& n : nombres) {
    Copia c;
    c.Nombre = n;
    if (FechaDeCopia(n, c.Fecha, c.Numero)) copias.push_back(c);
  }
  // The newest first.
  std::sort(copias.begin(), copias.end(), [](const Copia& a, const Copia& b) {
    return a.Fecha != b.Fecha ? a.Fecha > b.Fecha : a.Numero > b.Numero;
  });
  QSet<QString> guardar;
  for (size_t i = 0; i < copias.size() && int(i) < retencion.Ultimas; ++i)
    guardar.insert(copias[i].Nombre);
  // The newest of each period, for as many periods (that have one) as are kept.
  const auto porPeriodo = [&](int cuantos, const std::function<qint64(const QDate&)>& periodo) {
    qint64 ultimo = -1;
    int vistos = 0;
    for (const Copia& c : copias) {
      const qint64 p = periodo(c.Fecha.date());
      if (p == ultimo) continue;
      ultimo = p;
      if (vistos++ >= cuantos) break;
      guardar.insert(c.Nombre);
    }
  };
  porPeriodo(retencion.Semanales, [](const QDate& d) {
    int ano = 0;
    const int semana = d.weekNumber(&ano);
    return qint64(ano) * 100 + semana;
  });
  porPeriodo(retencion.Mensuales,
             [](const QDate& d) { return qint64(d.year()) * 100 + d.month(); });
  QStringList r;
  for (const Copia& c : copias)
    if (!guardar.contains(c.Nombre)) r.append(c.Nombre);
  return r;
}
