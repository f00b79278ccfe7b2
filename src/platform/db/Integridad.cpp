#include "platform/db/Integridad.h"

#include <sqlite3.h>

namespace bd {

namespace {

// Lets the caller's function run every so many engine steps; its false interrupts the
// statement in hand.
class Vigilancia {
 public:
  Vigilancia(sqlite3* db, const std::function<bool()>& seguir) : m_db(db), m_seguir(seguir) {
    if (m_db && m_seguir) sqlite3_progress_handler(m_db, PasosEntreAvisos, &Avisar, this);
  }
  ~Vigilancia() {
    if (m_db && m_seguir) sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
  }
  Vigilancia(const Vigilancia&) = delete;
  Vigilancia& operator=(const Vigilancia&) = delete;

 private:
  static constexpr int PasosEntreAvisos = 1000;
  static int Avisar(void* p) { return static_cast<Vigilancia*>(p)->m_seguir() ? 0 : 1; }
  sqlite3* m_db;
  const std::function<bool()>& m_seguir;
};

bool EsDano(int numero) {
  return (numero & 0xff) == SQLITE_CORRUPT || (numero & 0xff) == SQLITE_NOTADB;
}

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
  Vigilancia vigilancia(db, seguir);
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

bool LeerFicheroBajoBloqueo(
    Conexion& conexion,
    const std::function<bool(qint64 tamano, const LectorFichero& leer)>& trabajo) {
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
  sqlite3_file* fichero = nullptr;
  if (ok && (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &fichero) != SQLITE_OK ||
             !fichero || !fichero->pMethods)) {
    conexion.AnadirError(SQLITE_MISUSE, QStringLiteral("the file's handle is not available"));
    ok = false;
  }
  sqlite3_int64 tamano = 0;
  if (ok && fichero->pMethods->xFileSize(fichero, &tamano) != SQLITE_OK) {
    conexion.AnadirError(SQLITE_IOERR, QStringLiteral("the file's size cannot be read"));
    ok = false;
  }
  if (ok) {
    const LectorFichero leer = [fichero, tamano](qint64 desde, char* datos, qint64 largo) {
      if (desde < 0 || largo < 0 || desde + largo > tamano || largo > (1 << 30)) return false;
      return fichero->pMethods->xRead(fichero, datos, int(largo), desde) == SQLITE_OK;
    };
    ok = trabajo(tamano, leer);
    if (!ok && conexion.Errores().isEmpty())
      conexion.AnadirError(SQLITE_IOERR, QStringLiteral("the file was not read to its end"));
  }
  // The rollback keeps the list as it is.
  conexion.Deshacer();
  return ok;
}

}  // namespace bd
