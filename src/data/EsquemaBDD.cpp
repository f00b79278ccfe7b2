#include "data/EsquemaBDD.h"

#include "data/ClavesArchivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "platform/db/ComparacionLike.h"
#include "platform/db/Conexion.h"

// Text columns compare without regard to letter case, as users expect of the archive; the
// text columns that must not hold "" say so with a check. The tables are keyed without a
// hidden row number: an integer key that stood for it would take a null as "the next
// number" instead of refusing it.
QStringList SentenciasEsquema() {
  return QStringList{
      QStringLiteral("CREATE TABLE Contadores ("
                     "NomTabla VARCHAR(255) COLLATE NOCASE NOT NULL CHECK (NomTabla <> ''), "
                     "Contador INTEGER, "
                     "CONSTRAINT Unica PRIMARY KEY (NomTabla)) WITHOUT ROWID"),
      QStringLiteral("CREATE TABLE Categorias ("
                     "IdCategoria INTEGER NOT NULL, "
                     "Nombre VARCHAR(50) COLLATE NOCASE, "
                     "Usuario INTEGER, "
                     "Fecha DATETIME, "
                     "CONSTRAINT Unica PRIMARY KEY (IdCategoria)) WITHOUT ROWID"),
      QStringLiteral("CREATE TABLE Documentos ("
                     "IdDocumento INTEGER NOT NULL, "
                     "Descripcion VARCHAR(150) COLLATE NOCASE, "
                     "IdCategoria INTEGER, "
                     "BaseDocumento VARCHAR(100) COLLATE NOCASE, "
                     "Usuario INTEGER, "
                     "Fecha DATETIME, "
                     "FechaDocumento DATETIME, "
                     "CONSTRAINT Unica PRIMARY KEY (IdDocumento)) WITHOUT ROWID"),
      QStringLiteral("CREATE TABLE ParGenerales ("
                     "IdPar INTEGER NOT NULL, "
                     "Descripcion VARCHAR(50) COLLATE NOCASE, "
                     "Valor VARCHAR(100) COLLATE NOCASE, "
                     "Editable TINYINT, "
                     "Mostrable TINYINT, "
                     "Usuario INTEGER, "
                     "Fecha DATETIME, "
                     "CONSTRAINT Unica PRIMARY KEY (IdPar)) WITHOUT ROWID"),
      QStringLiteral("create view ConsParGenerales as  select * from pargenerales where mostrable=1 "),
      QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,mostrable) "
                     " values (1000,'Iniciada BDD','0',0,0) "),
      QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,mostrable) "
                     " values (1001,'Numero BDD','0',0,0) "),
      QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,mostrable) "
                     " values (1002,'Longitud BDD','512000000',0,0) "),
  } + SentenciasIndices();
}

namespace {

// The page cache of the main database, in KiB: the documents of a large archive and their
// categories fit, so a query does not decipher the file again.
constexpr int CacheBDDPrincipalKB = 64 * 1024;

}  // namespace

QStringList NombresIndices() {
  return {QStringLiteral("DocumentosCategoriaFecha"), QStringLiteral("DocumentosFecha")};
}

QStringList SentenciasIndices() {
  const QStringList nombres = NombresIndices();
  return {
      QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Documentos (IdCategoria, FechaDocumento, "
                     "IdDocumento, Descripcion)")
          .arg(nombres.at(0)),
      QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Documentos (FechaDocumento)")
          .arg(nombres.at(1)),
      // The category index of earlier versions, which the one above takes the place of.
      QStringLiteral("DROP INDEX IF EXISTS DocumentosCategoria"),
  };
}

QStringList SentenciasServidor() {
  return bd::SentenciasPlegadoServidor()
         << bd::SentenciaIndicePlegadoServidor(QStringLiteral("DocumentosDescripcionPlegada"),
                                               QStringLiteral("documentos"),
                                               QStringLiteral("descripcion"));
}

bool PrepararBDDPrincipal(bd::Conexion& conexion) {
  conexion.PonerCacheKB(CacheBDDPrincipalKB);
  // The description's folding and its index, for an archive made before them. Each statement
  // makes what is missing and nothing else, and two workstations may run them at once: no lock.
  // The index is built once, holding other workstations' saves for that while.
  if (conexion.EsServidor()) {
    const QStringList sentencias = SentenciasServidor();
    for (const QString& sql : sentencias)
      if (!conexion.Ejecutar(sql)) break;
    conexion.LimpiarErrores();
  }
  // The text's tables of an archive made by an older version, on the same terms as the
  // indexes: made when the lock comes at once, else at a later start.
  PrepararTextos(conexion);
  conexion.LimpiarErrores();
  PrepararHuellas(conexion);
  conexion.LimpiarErrores();
  const QStringList nombres = NombresIndices();
  bool ok = false;
  const qlonglong hechos =
      conexion
          .Escalar(conexion.EsServidor()
                       ? QStringLiteral("select (to_regclass(lower(?)) is not null)::int + "
                                        "(to_regclass(lower(?)) is not null)::int")
                       : QStringLiteral("select count(*) from sqlite_master where type='index' "
                                        "and tbl_name='Documentos' and name in (?,?)"),
                   {nombres.at(0), nombres.at(1)}, &ok)
          .toLongLong();
  if (ok && hechos == nombres.size()) {
    conexion.LimpiarErrores();
    return true;
  }
  // Only a short wait for another workstation's lock: the start-up must not stall on it.
  ok = conexion.Bloquear();
  const QStringList sentencias = SentenciasIndices();
  for (int i = 0; ok && i < sentencias.size(); ++i) ok = conexion.Ejecutar(sentencias.at(i));
  if (ok) {
    ok = conexion.Confirmar();
  } else {
    conexion.Deshacer();
  }
  conexion.LimpiarErrores();
  return ok;
}

namespace {

// The schema into a new database (a file, or an empty database on the server), in one
// transaction: a creation that fails half way leaves nothing of the schema. False with the
// error recorded.
bool CrearEsquema(bd::Conexion& nueva, const QString& NomBDD) {
  bool ok = nueva.Crear(NomBDD) == bd::Apertura::Abierta && nueva.IniciarTransaccion();
  const QStringList sentencias =
      ok ? SentenciasEsquema() + SentenciasTextos(nueva.EsServidor()) + SentenciasHuellas() +
               (nueva.EsServidor() ? SentenciasServidor() : QStringList())
         : QStringList();
  for (int i = 0; ok && i < sentencias.size(); ++i) ok = nueva.Ejecutar(sentencias.at(i));
  // The archive's identity, which every volume it makes carries (volumes/IdentidadArchivo.h);
  // a new archive has no volume yet to mark.
  if (ok)
    ok = nueva.Ejecutar(QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,"
                                       "mostrable) values (1004,'Identidad BDD',?,0,0)"),
                        {QString::fromLatin1(bd::cifrado::SalNueva().toHex())}) &&
         nueva.Ejecutar(QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,"
                                       "mostrable) values (1005,'Volumenes BDD','1',0,0)"));
  // A new archive records its own key; one made under the old shared key has none to record.
  const bd::cifrado::Llave llave =
      nueva.EsServidor() ? bd::cifrado::LlaveActual() : nueva.LlaveFichero();
  if (ok && llave.Valida() && !llave.Antigua()) ok = GrabarClaves(nueva, llave, {});
  if (ok) ok = nueva.Confirmar();
  if (!ok) {
    PonerErrorEjecucion(nueva);
    nueva.Deshacer();
  }
  return ok;
}

}  // namespace

bool CrearBDD(const QString& NomBDD) {
  if (bd::EsRutaServidor(NomBDD)) {
    bd::Conexion nueva;
    return CrearEsquema(nueva, NomBDD);
  }
  if (QFile::exists(NomBDD) && !QFile::remove(NomBDD)) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                        TextoIdioma(QStringLiteral("No es pot esborrar el fitxer %1"),
                                    QStringLiteral("No se puede borrar el fichero %1"))
                            .arg(QDir::toNativeSeparators(NomBDD)));
    return false;
  }
  // Nothing is at that path now, unless another program put it there a moment ago: what is
  // there after a failure is this attempt's, and only then is it removed.
  const bool ajeno = QFileInfo::exists(NomBDD) || QFileInfo(NomBDD).isSymLink();
  bd::Conexion nueva;
  if (!CrearEsquema(nueva, NomBDD)) {
    nueva.Cerrar();
    // That empty file would pass for the main database at the next start, which would then
    // skip the folder chooser and fail on the missing tables every time.
    if (!ajeno) {
      QFile::remove(NomBDD);
      QFile::remove(NomBDD + QStringLiteral("-journal"));
    }
    return false;
  }
  return true;
}
