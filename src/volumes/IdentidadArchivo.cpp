/*
 * Reads, creates and stores the identity that ties volume files to one archive, and keeps the last
 * one read in memory with a key for the archive it belongs to. PrepararIdentidad works in two
 * locked steps on the main database: the first settles the identity, the second marks the folder's
 * files and records whether all were done. IdentidadArchivo refreshes the kept pair from the
 * shared connection. VolumenPropio compares a file with the kept identity only, so until one of
 * those two has stored an identity it accepts every file.
 */
#include "volumes/IdentidadArchivo.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>

#include "base/Estado.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Guards both strings below: they change together, so the key always tells whose identity is kept.
QMutex g_cerrojo;
QString g_clave;      // which archive the kept identity is of: server and path
QString g_identidad;  // guarded by g_cerrojo

QString ClaveConexion(const bd::Conexion& c) { return bd::Servidor() + u'|' + c.Ruta(); }

void Guardar(const QString& clave, const QString& identidad) {
  QMutexLocker l(&g_cerrojo);
  g_clave = clave;
  g_identidad = identidad;
}

// Hex doubles the length, so 16 bytes would give 32 characters, and the trimming done by the
// readers cannot alter it.
QString IdentidadNueva() { return QString::fromLatin1(bd::cifrado::SalNueva().toHex()); }

// Updates first and inserts only when no row was touched; an existing row therefore keeps its
// description and flags.
bool EscribirParametro(bd::Conexion& c, qint32 id, const QString& descripcion,
                       const QString& valor) {
  qint64 filas = 0;
  if (!c.Ejecutar(QStringLiteral("update pargenerales set valor=? where idpar=?"), {valor, id},
                  &filas))
    return false;
  if (filas > 0) return true;
  return c.Ejecutar(QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,"
                                   "mostrable) values (?,?,?,0,0)"),
                    {id, descripcion, valor});
}

}  // namespace

QString LeerIdentidadArchivo(bd::Conexion& principal, bool* ok) {
  bool leido = false;
  const QVariant v =
      principal.Escalar(QStringLiteral("select valor from pargenerales where idpar=?"),
                        {ParIdentidadArchivo}, &leido);
  if (ok) *ok = leido;
  // Empty text comes back both for a failed read and for a missing value; only ok tells them
  // apart.
  return leido && v.isValid() ? v.toString().trimmed() : QString();
}

QString LeerIdentidadVolumen(bd::Conexion& volumen, bool* ok) {
  if (ok) *ok = true;
  if (volumen.EsServidor()) return {};
  bool leido = false;
  // The catalogue is asked first, so a file without the table answers empty with ok true instead
  // of failing on the select.
  const qlonglong tabla =
      volumen
          .Escalar(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                  "name='IdentidadArchivo'"),
                   {}, &leido)
          .toLongLong();
  if (!leido) {
    if (ok) *ok = false;
    return {};
  }
  if (tabla == 0) return {};
  const QVariant v =
      volumen.Escalar(QStringLiteral("select Identidad from IdentidadArchivo"), {}, &leido);
  if (ok) *ok = leido;
  return leido && v.isValid() ? v.toString().trimmed() : QString();
}

bool MarcarVolumen(bd::Conexion& volumen, const QString& identidad) {
  if (volumen.EsServidor() || identidad.isEmpty()) return true;
  // Inside a caller's transaction this neither commits nor rolls back: on false, undoing is left
  // to the caller.
  const bool propia = !volumen.EnTransaccion();
  if (propia && !volumen.IniciarTransaccion()) return false;
  bool ok = volumen.Ejecutar(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS IdentidadArchivo (Identidad VARCHAR(64) NOT NULL)"));
  // Leaves exactly one row, which LeerIdentidadVolumen relies on, as it selects without a
  // condition.
  ok = ok && volumen.Ejecutar(QStringLiteral("delete from IdentidadArchivo"));
  ok = ok &&
       volumen.Ejecutar(QStringLiteral("insert into IdentidadArchivo values (?)"), {identidad});
  if (propia) {
    if (ok) ok = volumen.Confirmar();
    if (!ok) volumen.Deshacer();
  }
  return ok;
}

bool PrepararIdentidad(bd::Conexion& principal, const QString& carpetaVolumenes) {
  bool ok = false;
  QString identidad = LeerIdentidadArchivo(principal, &ok);
  if (!ok) return false;
  // A failed read here counts as not marked; that only repeats the walk, which skips volumes
  // already carrying an identity.
  const bool marcados = principal
                            .Escalar(QStringLiteral("select valor from pargenerales where idpar=?"),
                                     {ParVolumenesMarcados})
                            .toString()
                            .trimmed() == QLatin1String("1");
  principal.LimpiarErrores();
  if (!identidad.isEmpty() && marcados) {
    Guardar(ClaveConexion(principal), identidad);
    return true;
  }
  // Turns a failed lock into the result: true with the errors cleared when another holds it, false
  // otherwise.
  const auto ocupado = [&principal] {
    const bool ajeno = principal.HayConflictoBloqueo();
    principal.Deshacer();
    if (ajeno) principal.LimpiarErrores();
    return ajeno;
  };
  if (identidad.isEmpty()) {
    if (!principal.Bloquear()) return ocupado();
    // Read again under the lock: another workstation may have just made it.
    identidad = LeerIdentidadArchivo(principal, &ok);
    if (ok && identidad.isEmpty()) {
      identidad = IdentidadNueva();
      // On a server there are no files to mark, so the marker starts at 1; elsewhere 0 makes the
      // second step run.
      ok = EscribirParametro(principal, ParIdentidadArchivo, QStringLiteral("Identidad BDD"),
                             identidad) &&
           EscribirParametro(principal, ParVolumenesMarcados, QStringLiteral("Volumenes BDD"),
                             principal.EsServidor() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (ok) ok = principal.Confirmar();
    if (!ok) {
      principal.Deshacer();
      return false;
    }
  }
  // Kept before the second lock, so the identity is known here even if the marking has to wait.
  Guardar(ClaveConexion(principal), identidad);
  if (principal.EsServidor() || bd::EsRutaServidor(carpetaVolumenes)) return true;

  // The volumes, under the lock: no roll-over makes a new one meanwhile (it is marked when
  // made anyway), and two starts do not mark the same file together.
  if (!principal.Bloquear()) return ocupado();
  bool todos = true;
  const QStringList nombres =
      QDir(carpetaVolumenes).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
  for (const QString& n : nombres) {
    // Takes imagen0.mdb and IMAGEN12345.mdb, but not imagen.mdb or imagen123456.mdb.
    static const QRegularExpression patron(QStringLiteral("^imagen\\d{1,5}\\.mdb$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const bool volumen = patron.match(n).hasMatch();
    if (!volumen) continue;
    bd::Conexion c;
    if (c.Abrir(QDir(carpetaVolumenes).filePath(n)) != bd::Apertura::Abierta) {
      // A volume that does not open now is marked at a later start.
      todos = false;
      continue;
    }
    bool leido = false;
    const QString suya = LeerIdentidadVolumen(c, &leido);
    if (!leido || (suya.isEmpty() && !MarcarVolumen(c, identidad))) todos = false;
  }
  // With a volume pending nothing is written and ok stays true: the marker remains unset and the
  // next start walks the folder again.
  ok = !todos || EscribirParametro(principal, ParVolumenesMarcados, QStringLiteral("Volumenes BDD"),
                                   QStringLiteral("1"));
  if (ok) ok = principal.Confirmar();
  if (!ok) principal.Deshacer();
  principal.LimpiarErrores();
  return ok;
}

QString IdentidadArchivo() {
  if (!Conexion.Abierta()) return {};
  const QString clave = ClaveConexion(Conexion);
  {
    // Released before the query below, because Guardar takes the same non-recursive mutex.
    QMutexLocker l(&g_cerrojo);
    if (g_clave == clave && !g_identidad.isEmpty()) return g_identidad;
  }
  // Read outside a transaction of the caller's: the lock's own reads see the same row.
  bool ok = false;
  const QString identidad = LeerIdentidadArchivo(Conexion, &ok);
  Conexion.LimpiarErrores();
  // An empty identity is kept too, replacing that of an archive opened earlier, but the test above
  // never serves it, so it is read again each time.
  if (ok) Guardar(clave, identidad);
  return identidad;
}

QString IdentidadConocida() {
  QMutexLocker l(&g_cerrojo);
  return g_identidad;
}

bool VolumenPropio(bd::Conexion& volumen) {
  if (volumen.EsServidor()) return true;
  const QString nuestra = IdentidadConocida();
  if (nuestra.isEmpty()) return true;
  bool ok = false;
  const QString suya = LeerIdentidadVolumen(volumen, &ok);
  volumen.LimpiarErrores();
  // Only a proven mismatch refuses: with "a1" kept, a file carrying "b2" gives false, while an
  // unmarked or unreadable one gives true.
  return !ok || suya.isEmpty() || suya == nuestra;
}
