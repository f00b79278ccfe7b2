/*
 * Keeps one hash per page of a document, in a table keyed by document and page, and records,
 * reads, copies and reseals those hashes. ValorHuella turns a hash into its stored form and
 * AbrirHuella turns it back, so the code around them works on hashes in the clear. TablaHuellas is
 * asked before the table is touched, and an archive without it mostly counts as nothing to do.
 * PrepararHuellas and ResellarHuellasServidor end their own transactions; the other writers leave
 * confirming to their caller.
 */
#include "data/HuellasImagenes.h"

#include <limits>

#include "data/ValoresSellados.h"
#include "platform/Huella.h"
#include "platform/db/Conexion.h"

namespace {

// A page's hash on a server is sealed as its pages are: in the clear it would tell whoever
// reads the server's tables whether a document they hold a copy of is in the archive.
QVariant ValorHuella(bd::Conexion& conexion, ModoValores modo, qint64 IdDocumento,
                     qint64 pagina, const QString& huella,
                     const bd::cifrado::Llave& llave = bd::cifrado::LlaveActual()) {
  if (modo == ModoValores::Claro) return huella;
  QByteArray sellado;
  if (!SellarValor(conexion, modo, ClaseValor::Huella, IdDocumento, pagina, huella.toLatin1(),
                   sellado, llave))
    return {};
  // Base64 because the column holds text: its 200 characters take up to 150 sealed bytes, which
  // leaves 86 beside the 64 hex digits. A failed seal returns an invalid QVariant above, so
  // callers test isValid() before they write.
  return QString::fromLatin1(sellado.toBase64());
}

// The stored text decides how it is read. Sealed text goes to AbrirValor in either mode, while
// text in the clear is accepted only under Claro. `huella` is set only on success.
bool AbrirHuella(bd::Conexion& conexion, ModoValores modo, qint64 IdDocumento, qint64 pagina,
                 const QString& guardada, QString& huella) {
  if (!EsTextoSellado(guardada)) {
    if (modo != ModoValores::Claro) return false;
    huella = guardada;
    return true;
  }
  QByteArray claro;
  if (!AbrirValor(conexion, modo, ClaseValor::Huella, IdDocumento, pagina,
                  QByteArray::fromBase64(guardada.toLatin1()), claro))
    return false;
  huella = QString::fromLatin1(claro);
  return true;
}

}  // namespace

QStringList SentenciasHuellas() {
  return {
      QStringLiteral("CREATE TABLE HuellasImagenes ("
                     "IdDocumento INTEGER NOT NULL, "
                     "IdImagen INTEGER NOT NULL, "
                     "Huella VARCHAR(200) NOT NULL, "
                     "CONSTRAINT Unica PRIMARY KEY (IdDocumento, IdImagen)) WITHOUT ROWID")};
}

// The server folds unquoted names to lower case, hence the spelling given to to_regclass, which
// yields null for a missing table instead of an error. The file engine keeps the name as it was
// created.
bool TablaHuellas(bd::Conexion& conexion) {
  bool ok = false;
  const qlonglong n =
      conexion
          .Escalar(conexion.EsServidor()
                       ? QStringLiteral("select (to_regclass('huellasimagenes') is not null)::int")
                       : QStringLiteral("select count(*) from sqlite_master where type='table' "
                                        "and name='HuellasImagenes'"),
                   {}, &ok)
          .toLongLong();
  // Empties the whole list, errors from before the call included: a caller that needs those must
  // read them first.
  conexion.LimpiarErrores();
  return ok && n > 0;
}

bool PrepararHuellas(bd::Conexion& conexion) {
  // A first look without the lock, so that an archive already prepared costs no write lock.
  if (TablaHuellas(conexion)) return true;
  if (!conexion.Bloquear()) {
    if (conexion.HayConflictoBloqueo()) conexion.LimpiarErrores();
    return false;
  }
  // Looked at again under the lock: another workstation may have just made it.
  bool ok = true;
  if (!TablaHuellas(conexion)) {
    const QStringList sentencias = SentenciasHuellas();
    for (int i = 0; ok && i < sentencias.size(); ++i) ok = conexion.Ejecutar(sentencias.at(i));
  }
  // Runs also when the second look found the table, to end the transaction the lock opened.
  if (ok) ok = conexion.Confirmar();
  if (!ok) {
    conexion.Deshacer();
    if (conexion.HayConflictoBloqueo()) conexion.LimpiarErrores();
  }
  return ok;
}

QString HuellaDe(const QByteArray& datos) { return QString::fromLatin1(Sha256(datos).toHex()); }

bool GrabarHuella(bd::Conexion& conexion, qint64 IdDocumento, qint64 pagina,
                  const QString& huella) {
  if (!TablaHuellas(conexion)) return true;
  const QVariant guardada =
      ValorHuella(conexion, ModoValoresArchivo(conexion), IdDocumento, pagina, huella);
  if (!guardada.isValid()) return false;
  return conexion.Ejecutar(
      conexion.EsServidor()
          ? QStringLiteral("insert into HuellasImagenes (IdDocumento, IdImagen, Huella) values "
                           "(?, ?, ?) on conflict (IdDocumento, IdImagen) do update set Huella = "
                           "excluded.Huella")
          : QStringLiteral("insert or replace into HuellasImagenes (IdDocumento, IdImagen, "
                           "Huella) values (?, ?, ?)"),
      {IdDocumento, pagina, guardada});
}

bool BorrarHuellas(bd::Conexion& conexion, qint64 IdDocumento, qint64 ultima) {
  if (!TablaHuellas(conexion)) return true;
  // With `ultima` 3, a document that had 5 pages loses rows 4 and 5 and keeps 1 to 3.
  return conexion.Ejecutar(
      QStringLiteral("delete from HuellasImagenes where IdDocumento = ? and IdImagen > ?"),
      {IdDocumento, ultima});
}

bool LeerHuellas(bd::Conexion& conexion, QHash<quint64, HuellaGuardada>& huellas) {
  huellas.clear();
  if (!TablaHuellas(conexion)) return true;
  const ModoValores modo = ModoValoresArchivo(conexion);
  bd::Consulta c = conexion.Seleccionar(
      QStringLiteral("select IdDocumento, IdImagen, Huella from HuellasImagenes"));
  for (; c.Valida() && !c.Fin(); c.Siguiente()) {
    HuellaGuardada h{c.Entero(0), c.Entero(1), {}};
    // One that does not open is as good as none: the page is judged by what it holds.
    if (!AbrirHuella(conexion, modo, h.IdDocumento, h.Pagina, c.Valor(2).toString(), h.Huella))
      continue;
    // Document 5, page 3 gives (5 << 11) ^ 3 = 10243. The page has 11 bits, so pages 0 to 2047 of
    // a document get different keys.
    huellas.insert(ClaveHuella(h.IdDocumento, h.Pagina), h);
  }
  // The loop also stops when the query fails, so only this tells a full read from one cut short,
  // which leaves the map partly filled.
  const bool ok = c.Valida();
  if (ok) conexion.LimpiarErrores();
  return ok;
}

bool AnotarHuellaNueva(bd::Conexion& conexion, qint64 IdDocumento, qint64 pagina,
                       const QString& base, const QString& huella, bool* hecho) {
  if (hecho) *hecho = false;
  if (!TablaHuellas(conexion)) return true;
  const QVariant guardada =
      ValorHuella(conexion, ModoValoresArchivo(conexion), IdDocumento, pagina, huella);
  if (!guardada.isValid()) return false;
  qint64 filas = 0;
  // The checks and the insert are one statement. When a condition does not hold it inserts no row,
  // which is no error: the result is true and *hecho stays false.
  const bool ok = conexion.Ejecutar(
      QStringLiteral("insert into HuellasImagenes (IdDocumento, IdImagen, Huella) select ?, ?, ? "
                     "where exists (select 1 from Documentos where IdDocumento = ? and "
                     "BaseDocumento = ?) and not exists (select 1 from HuellasImagenes where "
                     "IdDocumento = ? and IdImagen = ?)"),
      {IdDocumento, pagina, guardada, IdDocumento, base, IdDocumento, pagina}, &filas);
  if (hecho) *hecho = ok && filas > 0;
  return ok;
}

bool CopiarHuellas(bd::Conexion& origen, bd::Conexion& destino) {
  QHash<quint64, HuellaGuardada> huellas;
  // Hashes travel in the clear between the two calls, so each side applies its own mode. Those
  // that do not open are not in the map and are not copied.
  if (!LeerHuellas(origen, huellas)) return false;
  for (const HuellaGuardada& h : std::as_const(huellas))
    if (!GrabarHuella(destino, h.IdDocumento, h.Pagina, h.Huella)) return false;
  return true;
}

bool ResellarHuellasServidor(bd::Conexion& principal, const bd::cifrado::Llave& nueva,
                             bool claroAdmitido, qint64* danados) {
  if (!TablaHuellas(principal)) return principal.Errores().isEmpty();
  const ModoValores lectura = claroAdmitido ? ModoValores::Claro : ModoValores::Sellado;
  // By key, a batch after the last one done, as the texts are: what a save wrote meanwhile is
  // already under the key the change makes current.
  qint64 ultimoDocumento = std::numeric_limits<qint64>::min(), ultimaPagina = 0;
  for (;;) {
    if (!principal.IniciarTransaccion()) return false;
    struct Fila {
      qint64 IdDocumento, Pagina;
      QString Guardada;
    };
    QList<Fila> lote;
    bool ok = true;
    {
      // The pair is compared as a whole: after (7, 3) come (7, 4) and then (8, 1). The rows stay
      // locked until the batch is confirmed, so no save can change a hash between its reading and
      // its update.
      bd::Consulta c = principal.Seleccionar(
          QStringLiteral("select IdDocumento, IdImagen, Huella from HuellasImagenes where "
                         "(IdDocumento, IdImagen) > (?, ?) order by IdDocumento, IdImagen "
                         "limit 2000 for update"),
          {ultimoDocumento, ultimaPagina});
      for (; c.Valida() && !c.Fin(); c.Siguiente())
        lote.append({c.Entero(0), c.Entero(1), c.Valor(2).toString()});
      ok = c.Valida();
    }
    for (qsizetype i = 0; ok && i < lote.size(); ++i) {
      const Fila& f = lote.at(i);
      // Already under the new key, so a run that was cut short can be started again from the
      // beginning.
      if (ValorBajoLlave(ClaseValor::Huella, f.IdDocumento, f.Pagina, f.Guardada, nueva)) continue;
      QString huella;
      if (!AbrirHuella(principal, lectura, f.IdDocumento, f.Pagina, f.Guardada, huella)) {
        principal.LimpiarErrores();
        // Added to the caller's count, which is not set to zero here. The row stays as it was and
        // the batch goes on.
        if (danados) ++*danados;
        continue;
      }
      const QVariant nuevaGuardada =
          ValorHuella(principal, ModoValores::Sellado, f.IdDocumento, f.Pagina, huella, nueva);
      ok = nuevaGuardada.isValid() &&
           principal.Ejecutar(QStringLiteral("update HuellasImagenes set Huella = ? where "
                                             "IdDocumento = ? and IdImagen = ?"),
                              {nuevaGuardada, f.IdDocumento, f.Pagina});
    }
    if (ok) ok = principal.Confirmar();
    if (!ok) {
      // Copied before the rollback and put back after it, so that the caller sees the error that
      // stopped the batch. Batches confirmed earlier stay resealed.
      const QList<bd::ErrorMotor> errores = principal.Errores();
      principal.Deshacer();
      principal.LimpiarErrores();
      for (const bd::ErrorMotor& e : errores) principal.AnadirError(e.Numero, e.Descripcion);
      return false;
    }
    // Only an empty batch ends the loop: 4500 rows take batches of 2000, 2000, 500 and 0.
    if (lote.isEmpty()) return true;
    // Taken from the last row read, even if it was skipped or did not open; otherwise the same
    // rows would be read again without end.
    ultimoDocumento = lote.constLast().IdDocumento;
    ultimaPagina = lote.constLast().Pagina;
  }
}
