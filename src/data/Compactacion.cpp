#include "data/Compactacion.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <thread>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>
#include <filesystem>
#include <system_error>

#include "base/Errores.h"
#include "base/Estado.h"
#include "platform/FicherosPrivados.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"

namespace {

const QString NombreCopia = QStringLiteral("temp.mdb");
const QString NombreResultado = QStringLiteral("tempaux.mdb");
// Two workstations sharing the image folder must not compact through the same scratch files.
const QString NombreCerrojo = QStringLiteral("temp.mdb.lock");
// A lock file older than this, left by a workstation that stopped, no longer counts.
constexpr int CaducidadCerrojoMs = 60 * 60 * 1000;
// 1 MiB, which bounds the memory a copy needs whatever the file's size and is also the amount of
// work done between two chances to stop.
constexpr qint64 TrozoCopia = qint64(1) << 20;
// The window is given a chance to run this often.
constexpr int IntervaloAvisoMs = 50;

// Windows paths go through wide characters and the others through Qt's file name encoding, so a
// name with accents reaches std::filesystem as the same file Qt sees.
std::filesystem::path RutaSistema(const QString& ruta) {
#ifdef Q_OS_WIN
  return std::filesystem::path(ruta.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(ruta).toStdString());
#endif
}

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// The "-journal" side file goes too, so that nothing left over from an earlier scratch file is
// paired with the next one of the same name. The result of the removal is not returned: a caller
// that needs the path free checks it with ExisteAlgo.
void QuitarFicheroTrabajo(const QString& ruta) {
  QFile::remove(ruta);
  QFile::remove(ruta + QStringLiteral("-journal"));
}

// exists() follows links and answers false for a link whose target is gone. Such a link still
// occupies the name, so it is tested apart.
bool ExisteAlgo(const QString& ruta) {
  const QFileInfo info(ruta);
  return info.exists() || info.isSymLink();
}

// The engine's errors of a connection, each as "number: text", for the end of a message.
QString NoModificado() {
  return TextoIdioma(QStringLiteral("El fitxer original no s'ha modificat."),
                     QStringLiteral("El fichero original no se ha modificado."));
}

// Passes progress to the caller's function at most every IntervaloAvisoMs, and at once when a
// new phase begins (a short phase would otherwise pass unseen, and with it a stop asked during
// it), and remembers a stop.
class Avisador {
 public:
  explicit Avisador(const AvisoCompactacion& aviso) : m_aviso(aviso) {}
  bool operator()(FaseCompactacion fase, int porcentaje) {
    if (m_parado) return false;
    if (!m_aviso) return true;
    if (m_reloj.isValid() && m_reloj.elapsed() < IntervaloAvisoMs && fase == m_fase) return true;
    m_reloj.start();
    m_fase = fase;
    if (!m_aviso(fase, porcentaje)) m_parado = true;
    return !m_parado;
  }
  bool Parado() const { return m_parado; }

 private:
  const AvisoCompactacion& m_aviso;
  QElapsedTimer m_reloj;
  FaseCompactacion m_fase{};
  bool m_parado = false;
};

// Copies the open file `fuente` from its start into the new file `destino`. False with the
// reason in `error`.
bool CopiarContenido(QFile& fuente, QFileDevice& destino, Avisador& avisar, FaseCompactacion fase,
                     QString& error) {
  // The size is taken once, before reading, and serves both the percentage and the final check
  // that everything was copied.
  const qint64 total = fuente.size();
  if (!fuente.seek(0)) {
    error = fuente.errorString();
    return false;
  }
  QByteArray trozo;
  qint64 hecho = 0;
  while (true) {
    trozo = fuente.read(TrozoCopia);
    // An empty read means either the end of the file or a failure, and only the device's error
    // tells them apart.
    if (trozo.isEmpty()) {
      if (fuente.error() != QFileDevice::NoError) {
        error = fuente.errorString();
        return false;
      }
      break;
    }
    if (destino.write(trozo) != trozo.size()) {
      error = destino.errorString();
      return false;
    }
    hecho += trozo.size();
    // With 3 MiB in all, the first piece reports 1048576 * 100 / 3145728 = 33. A stop returns
    // false and leaves `error` empty, which is how callers tell it from a failure.
    if (!avisar(fase, total > 0 ? int(hecho * 100 / total) : -1)) return false;
  }
  // Writes may still sit in the device's buffer. Flushing here brings out a late failure, such as
  // a full disk, while it can still be reported.
  if (!destino.flush()) {
    error = destino.errorString();
    return false;
  }
  // A file that shrank or grew while it was being read gives a different count, and its copy is
  // refused.
  if (hecho != total) {
    error = TextoIdioma(QStringLiteral("còpia incompleta"), QStringLiteral("copia incompleta"));
    return false;
  }
  return true;
}

}  // namespace

QString RutaCopiaCompactacion(const QString& carpetaTrabajo) {
  return PonerBarra(carpetaTrabajo) + NombreCopia;
}

QString RutaResultadoCompactacion(const QString& carpetaTrabajo) {
  return PonerBarra(carpetaTrabajo) + NombreResultado;
}

bool EsNombreFicheroTrabajo(const QString& nombre) {
  return nombre.compare(NombreCopia, Qt::CaseInsensitive) == 0 ||
         nombre.compare(NombreResultado, Qt::CaseInsensitive) == 0;
}

// The file system decides, so two spellings or a link to one file compare equal. A path that
// cannot be resolved gives false through `ec` instead of an exception.
bool MismoFichero(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(RutaSistema(a), RutaSistema(b), ec) && !ec;
}

// `Conexion` without a namespace is the program's shared connection, not the bd::Conexion class
// used for the connections opened below.
bool EsBaseDatosAbierta(const QString& ruta) {
  return Conexion.Abierta() && MismoFichero(ruta, Conexion.Ruta());
}

ResultadoCompactacion CompactarFichero(const QString& ruta, const QString& carpetaTrabajo,
                                       const AvisoCompactacion& aviso) {
  if (ruta.isEmpty()) return {EstadoCompactacion::RutaVacia, Traduccion.SustMen(301, 10)};
  if (!QFileInfo(ruta).isFile())
    return {EstadoCompactacion::NoExiste, Traduccion.SustMen(301, 11) + ruta};

  // The rename must replace the file itself, not a link that points at it.
  const QString real = QFileInfo(ruta).canonicalFilePath();
  const QString copia = RutaCopiaCompactacion(carpetaTrabajo);
  const QString resultado = RutaResultadoCompactacion(carpetaTrabajo);
  if (MismoFichero(real, copia) || MismoFichero(real, resultado) ||
      (MismoFichero(QFileInfo(real).absolutePath(), carpetaTrabajo) &&
       EsNombreFicheroTrabajo(QFileInfo(real).fileName())))
    return {EstadoCompactacion::FicheroTrabajo,
            TextoIdioma(QStringLiteral("El fitxer %1 és un fitxer de treball de la compactació: "
                                       "no es pot compactar."),
                        QStringLiteral("El fichero %1 es un fichero de trabajo de la "
                                       "compactación: no se puede compactar."))
                .arg(Nativa(ruta))};
  if (EsBaseDatosAbierta(real))
    return {EstadoCompactacion::BaseAbierta,
            TextoIdioma(QStringLiteral("No es pot compactar la base de dades principal mentre el "
                                       "programa la té oberta."),
                        QStringLiteral("No se puede compactar la base de datos principal mientras "
                                       "el programa la tiene abierta."))};

  // A main database is compacted only while no program has its archive open: the others would
  // go on with a file that is no longer the archive's.
  std::unique_ptr<ArchivoExclusivo> solo;
  if (QFileInfo(real).fileName().compare(NombreFicheroBDD, Qt::CaseInsensitive) == 0) {
    solo = std::make_unique<ArchivoExclusivo>(real);
    if (solo->Estado() == EstadoPresencia::Ocupada)
      return {EstadoCompactacion::EnUso, Traduccion.SustMen(320, 6)};
  }

  QLockFile cerrojo(PonerBarra(carpetaTrabajo) + NombreCerrojo);
  cerrojo.setStaleLockTime(CaducidadCerrojoMs);
  bool tomado = cerrojo.tryLock(0);
  if (!tomado && cerrojo.error() == QLockFile::LockFailedError) {
    // A lock file with nothing in it was left by a process that died between making it and
    // writing who it is (a live one writes that at once): nobody can tell it stale by its
    // owner, and it would keep every compaction out for the lock's whole lifetime.
    const QString rutaCerrojo = PonerBarra(carpetaTrabajo) + NombreCerrojo;
    if (QFileInfo(rutaCerrojo).size() == 0) {
      QThread::msleep(200);
      if (QFileInfo::exists(rutaCerrojo) && QFileInfo(rutaCerrojo).size() == 0) {
        QFile::remove(rutaCerrojo);
        tomado = cerrojo.tryLock(0);
      }
    }
  }
  if (!tomado) {
    if (cerrojo.error() == QLockFile::LockFailedError)
      return {EstadoCompactacion::OtraEnCurso,
              TextoIdioma(QStringLiteral("Ja s'està compactant una base de dades amb els fitxers "
                                         "de treball de la carpeta %1. Torni-ho a provar quan "
                                         "acabi."),
                          QStringLiteral("Ya se está compactando una base de datos con los "
                                         "ficheros de trabajo de la carpeta %1. Vuelva a "
                                         "intentarlo cuando acabe."))
                  .arg(Nativa(carpetaTrabajo))};
    return {EstadoCompactacion::Fallida,
            TextoIdioma(QStringLiteral("No es pot escriure a la carpeta %1."),
                        QStringLiteral("No se puede escribir en la carpeta %1."))
                .arg(Nativa(carpetaTrabajo))};
  }

  // Scratch files an earlier run left behind are of no use to anybody.
  for (const QString& r : {copia, resultado}) {
    QuitarFicheroTrabajo(r);
    if (ExisteAlgo(r))
      return {EstadoCompactacion::Fallida,
              TextoIdioma(QStringLiteral("No es pot esborrar el fitxer de treball %1."),
                          QStringLiteral("No se puede borrar el fichero de trabajo %1."))
                  .arg(Nativa(r))};
  }

  bd::Conexion origen;
  const bd::Apertura apertura = origen.Abrir(real);
  const auto enUso = [&ruta] {
    return ResultadoCompactacion{
        EstadoCompactacion::EnUso,
        TextoIdioma(QStringLiteral("Un altre procés està fent servir el fitxer %1. Torni-ho a "
                                   "provar quan l'hagi deixat. "),
                    QStringLiteral("Otro proceso está usando el fichero %1. Vuelva a intentarlo "
                                   "cuando lo haya dejado. "))
                .arg(Nativa(ruta)) +
            NoModificado()};
  };
  if (apertura != bd::Apertura::Abierta) {
    if (apertura == bd::Apertura::NoEsBaseDatos)
      return {EstadoCompactacion::NoEsBaseDatos,
              TextoIdioma(QStringLiteral("El fitxer %1 no és una base de dades del programa o "
                                         "té una altra contrasenya. "),
                          QStringLiteral("El fichero %1 no es una base de datos del programa o "
                                         "tiene otra contraseña. "))
                      .arg(Nativa(ruta)) +
                  NoModificado()};
    if (origen.HayConflictoBloqueo()) return enUso();
    return {EstadoCompactacion::Fallida,
            TextoIdioma(QStringLiteral("No es pot obrir el fitxer %1 (%2). "),
                        QStringLiteral("No se puede abrir el fichero %1 (%2). "))
                    .arg(Nativa(ruta), origen.TextoErrores()) +
                NoModificado()};
  }

  // Opened before the lock is taken and closed only after it is let go: on POSIX systems
  // closing any descriptor of a file drops every lock the process holds on it.
  QFile fuente(real);
  if (!fuente.open(QIODevice::ReadOnly))
    return {EstadoCompactacion::Fallida,
            TextoIdioma(QStringLiteral("No es pot llegir el fitxer %1 (%2). "),
                        QStringLiteral("No se puede leer el fichero %1 (%2). "))
                    .arg(Nativa(ruta), fuente.errorString()) +
                NoModificado()};
  // The write lock keeps every other workstation from changing the file until the compacted
  // copy has taken its place: a change made meanwhile would be lost with the old file.
  if (!origen.Bloquear()) {
    if (origen.HayConflictoBloqueo()) return enUso();
    return {EstadoCompactacion::Fallida,
            TextoIdioma(QStringLiteral("No es pot bloquejar el fitxer %1 (%2). "),
                        QStringLiteral("No se puede bloquear el fichero %1 (%2). "))
                    .arg(Nativa(ruta), origen.TextoErrores()) +
                NoModificado()};
  }

  Avisador avisar(aviso);
  const auto fallo = [&](EstadoCompactacion estado, const QString& texto) {
    origen.Deshacer();
    origen.Cerrar();
    QuitarFicheroTrabajo(copia);
    QuitarFicheroTrabajo(resultado);
    return ResultadoCompactacion{estado, texto};
  };
  const auto parada = [&] {
    return fallo(EstadoCompactacion::Parada,
                 Traduccion.SustMen(0, 9) + QStringLiteral(". ") + NoModificado());
  };

  {
    QFile destino(copia);
    QString error;
    bool copiado = destino.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    // A copy of an archive's file: the user's alone, or the shared folder's, as the archive's
    // own files are.
    if (copiado) AplicarPermisosCarpeta(destino);
    copiado =
        copiado && CopiarContenido(fuente, destino, avisar, FaseCompactacion::Copiando, error);
    if (error.isEmpty() && !copiado && !avisar.Parado()) error = destino.errorString();
    destino.close();
    if (avisar.Parado()) return parada();
    if (!copiado)
      return fallo(EstadoCompactacion::Fallida,
                   TextoIdioma(QStringLiteral("No s'ha pogut copiar el fitxer %1 a %2 (%3). "),
                               QStringLiteral("No se ha podido copiar el fichero %1 a %2 (%3). "))
                           .arg(Nativa(ruta), Nativa(copia), error) +
                       NoModificado());
  }

  {
    bd::Conexion trabajo;
    if (trabajo.Abrir(copia) != bd::Apertura::Abierta)
      return fallo(EstadoCompactacion::Fallida,
                   TextoIdioma(QStringLiteral("No es pot obrir el fitxer de treball %1 (%2). "),
                               QStringLiteral("No se puede abrir el fichero de trabajo %1 (%2). "))
                           .arg(Nativa(copia), trabajo.TextoErrores()) +
                       NoModificado());
    const double tamano = double(qMax<qint64>(1, fuente.size()));
    const bool compactado = trabajo.CompactarEn(resultado, [&] {
      const int porcentaje = int(qMin(99.0, double(QFileInfo(resultado).size()) * 100 / tamano));
      return avisar(FaseCompactacion::Compactando, porcentaje);
    });
    const QString detalle = trabajo.TextoErrores();
    trabajo.Cerrar();
    if (avisar.Parado()) return parada();
    if (!compactado)
      return fallo(EstadoCompactacion::Fallida,
                   TextoIdioma(QStringLiteral("No s'ha pogut compactar el fitxer %1 (%2). "),
                               QStringLiteral("No se ha podido compactar el fichero %1 (%2). "))
                           .arg(Nativa(ruta), detalle) +
                       NoModificado());
  }

  // The compacted file takes the place of the original with one rename: at every moment the
  // path holds either the whole original or the whole compacted copy.
  const QFileDevice::Permissions permisos = QFile::permissions(real);
  QFile::setPermissions(resultado, permisos);
  // A connection this process keeps for reading the file would go on reading the old one.
  bd::SoltarConexiones(real);
#ifdef Q_OS_WIN
  // Windows refuses to replace a file that is open: it is let go just before.
  origen.Deshacer();
  origen.Cerrar();
  fuente.close();
#endif
  std::error_code ec;
  std::filesystem::rename(RutaSistema(resultado), RutaSistema(real), ec);
  QString error;
  if (ec == std::errc::cross_device_link) {
    // Another file system: the copy is written next to the file first, then renamed over it.
    QFile compactada(resultado);
    QSaveFile destino(real);
    ec.clear();
    if (!compactada.open(QIODevice::ReadOnly) || !destino.open(QIODevice::WriteOnly)) {
      error = compactada.isOpen() ? destino.errorString() : compactada.errorString();
    } else if (!CopiarContenido(compactada, destino, avisar, FaseCompactacion::Compactando,
                                error)) {
      destino.cancelWriting();
      if (avisar.Parado()) return parada();
    } else {
      destino.setPermissions(permisos);
      if (!destino.commit()) error = destino.errorString();
    }
  } else if (ec) {
    error = QString::fromLocal8Bit(ec.message().c_str());
  }
  if (!error.isEmpty())
    return fallo(EstadoCompactacion::Fallida,
                 TextoIdioma(QStringLiteral("No s'ha pogut posar la còpia compactada al lloc del "
                                            "fitxer %1 (%2). "),
                             QStringLiteral("No se ha podido poner la copia compactada en lugar "
                                            "del fichero %1 (%2). "))
                         .arg(Nativa(ruta), error) +
                     NoModificado());

  origen.Deshacer();
  origen.Cerrar();
  fuente.close();
  QuitarFicheroTrabajo(copia);
  QuitarFicheroTrabajo(resultado);
  return {EstadoCompactacion::Compactada, {}};
}

ResultadoCompactacion CompactarEnServidor(const QString& nombre, const AvisoCompactacion& aviso) {
  static const QRegularExpression volumen(QStringLiteral("^imagen\\d{1,5}\\.mdb$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString n = nombre.trimmed();
  if (n.isEmpty()) return {EstadoCompactacion::RutaVacia, {}};
  const bool esVolumen = volumen.match(n).hasMatch();
  if (!esVolumen && n.compare(NombreFicheroBDD, Qt::CaseInsensitive) != 0)
    return {EstadoCompactacion::NoExiste, Traduccion.SustMen(301, 11) + QLatin1Char(' ') + n};
  const QString ruta = bd::RutaServidor(esVolumen ? n : NombreFicheroBDD);
  bd::Conexion propia;
  std::unique_ptr<ArchivoExclusivo> solo;
  if (!esVolumen) {
    solo = ArchivoParaSi(ruta, &Conexion, propia);
    if (solo->Estado() == EstadoPresencia::Ocupada)
      return {EstadoCompactacion::EnUso, Traduccion.SustMen(320, 6)};
  }
  const QString sentencia =
      esVolumen ? QStringLiteral("VACUUM FULL imgpedidos")
                : QStringLiteral("VACUUM FULL contadores, categorias, documentos, pargenerales");

  std::atomic<bool> terminado{false};
  std::atomic<qint64> proceso{0};
  bd::Apertura apertura = bd::Apertura::Fallida;
  bool ok = false;
  QList<bd::ErrorMotor> errores;
  std::thread trabajo([&] {
    bd::Conexion c;
    apertura = c.Abrir(ruta);
    if (apertura == bd::Apertura::Abierta) {
      proceso = c.Escalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
      ok = c.Ejecutar(sentencia);
    }
    errores = c.Errores();
    terminado = true;
  });
  bool parada = false;
  while (!terminado) {
    if (!parada && aviso && !aviso(FaseCompactacion::Compactando, -1)) {
      parada = true;
      // The server undoes the rewrite it has not finished.
      if (proceso > 0) {
        bd::Conexion otra;
        if (otra.Abrir(bd::RutaServidor(NombreFicheroBDD)) == bd::Apertura::Abierta)
          otra.Escalar(QStringLiteral("select pg_cancel_backend(?::int)"), {qlonglong(proceso)});
      }
    }
    QThread::msleep(40);
  }
  trabajo.join();
  if (apertura == bd::Apertura::NoExiste)
    return {EstadoCompactacion::NoExiste, Traduccion.SustMen(301, 11) + QLatin1Char(' ') + n};
  if (ok) return {EstadoCompactacion::Compactada, {}};
  if (parada)
    return {EstadoCompactacion::Parada,
            TextoIdioma(QStringLiteral("S'ha aturat la compactació; la taula ha quedat com era."),
                        QStringLiteral("Se ha detenido la compactación; la tabla ha quedado como "
                                       "estaba."))};
  return {EstadoCompactacion::Fallida,
          errores.isEmpty() ? QString()
                            : QString::number(errores.first().Numero) + QStringLiteral(": ") +
                                  errores.first().Descripcion};
}
