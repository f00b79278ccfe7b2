#include "platform/db/Integridad.h"

#include <sqlite3.h>

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>
#endif

#include "platform/CopiaFicheros.h"
#include "platform/db/Vigilancia.h"

namespace bd {

namespace {

// The check's work between the caller's progress checks, in engine steps.
constexpr int PasosComprobacion = 1000;

bool EsDano(int numero) {
  return (numero & 0xff) == SQLITE_CORRUPT || (numero & 0xff) == SQLITE_NOTADB;
}

#ifdef Q_OS_UNIX
// The engine's unix files begin with their methods, the VFS that made them, their inode's
// record and the descriptor, as they have since the unix VFS took its present form. The
// descriptor is trusted only when the file names that VFS as its maker and the descriptor is
// the very file the connection has open; anything else gives -1, and the caller reads through
// the engine instead.
struct ComienzoFicheroUnix {
  const sqlite3_io_methods* metodos;
  sqlite3_vfs* vfs;
  void* inodo;
  int descriptor;
};

int DescriptorDelMotor(sqlite3* db, sqlite3_file* fichero) {
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs ||
      !vfs->zName || std::strncmp(vfs->zName, "unix", 4) != 0 ||
      vfs->szOsFile < int(sizeof(ComienzoFicheroUnix)))
    return -1;
  const auto* comienzo = reinterpret_cast<const ComienzoFicheroUnix*>(fichero);
  if (comienzo->vfs != vfs || comienzo->descriptor < 0) return -1;
  const char* nombre = sqlite3_db_filename(db, "main");
  struct stat suyo {}, delNombre {};
  if (!nombre || ::fstat(comienzo->descriptor, &suyo) != 0 || ::stat(nombre, &delNombre) != 0 ||
      !S_ISREG(suyo.st_mode) || suyo.st_dev != delNombre.st_dev || suyo.st_ino != delNombre.st_ino)
    return -1;
  return comienzo->descriptor;
}
#endif

}  // namespace

bool ComprobarIntegridad(Conexion& conexion, QStringList& fallos,
                         const std::function<bool()>& seguir) {
  conexion.LimpiarErrores();
  fallos.clear();
  if (conexion.EsServidor()) return true;
  auto* db = static_cast<sqlite3*>(conexion.Manejador());
  if (!db) {
    conexion.AnadirError(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return false;
  }
  Vigilancia vigilancia(db, seguir, PasosComprobacion);
  Consulta filas = conexion.Seleccionar(QStringLiteral("PRAGMA integrity_check(100)"));
  for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
    const QString r = filas.Valor(0).toString();
    if (r != QLatin1String("ok")) fallos.append(r);
  }
  if (filas.Valida()) return true;
  // A file whose structure the engine cannot even begin to read is a finding of the check, not
  // a check that could not run.
  const QList<ErrorMotor> errores = conexion.Errores();
  if (!errores.isEmpty() && EsDano(errores.first().Numero)) {
    conexion.LimpiarErrores();
    fallos.append(errores.first().Descripcion);
    return true;
  }
  if (errores.isEmpty())
    conexion.AnadirError(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
  return false;
}

bool LeerFicheroBajoBloqueo(Conexion& conexion,
                            const std::function<bool(const FicheroBloqueado& fichero)>& trabajo) {
  conexion.LimpiarErrores();
  auto* db = static_cast<sqlite3*>(conexion.Manejador());
  if (conexion.EsServidor() || !db) {
    conexion.AnadirError(SQLITE_MISUSE, QStringLiteral("no file of the engine is open"));
    return false;
  }
  if (conexion.EnTransaccion()) {
    conexion.AnadirError(SQLITE_MISUSE, QStringLiteral("a transaction is open"));
    return false;
  }
  if (!conexion.Ejecutar(QStringLiteral("BEGIN"))) return false;
  // The first read of the transaction takes the shared lock, kept to its end.
  bool ok = false;
  conexion.Escalar(QStringLiteral("select count(*) from sqlite_master"), {}, &ok);
  sqlite3_file* manejador = nullptr;
  if (ok && (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &manejador) != SQLITE_OK ||
             !manejador || !manejador->pMethods)) {
    conexion.AnadirError(SQLITE_MISUSE, QStringLiteral("the file's handle is not available"));
    ok = false;
  }
  sqlite3_int64 tamano = 0;
  if (ok && manejador->pMethods->xFileSize(manejador, &tamano) != SQLITE_OK) {
    conexion.AnadirError(SQLITE_IOERR, QStringLiteral("the file's size cannot be read"));
    ok = false;
  }
  if (ok) {
    FicheroBloqueado fichero;
    fichero.Tamano = tamano;
    fichero.Leer = [manejador, tamano](qint64 desde, char* datos, qint64 largo) {
      if (desde < 0 || largo < 0 || desde + largo > tamano || largo > (1 << 30)) return false;
      return manejador->pMethods->xRead(manejador, datos, int(largo), desde) == SQLITE_OK;
    };
#ifdef Q_OS_UNIX
    if (!CopiaPorProgramaForzada()) fichero.Descriptor = DescriptorDelMotor(db, manejador);
#endif
    ok = trabajo(fichero);
    if (!ok && conexion.Errores().isEmpty())
      conexion.AnadirError(SQLITE_IOERR, QStringLiteral("the file was not read to its end"));
  }
  // The rollback keeps the list as it is.
  conexion.Deshacer();
  return ok;
}

}  // namespace bd
