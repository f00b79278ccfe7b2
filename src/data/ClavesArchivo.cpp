/*
 * Records an archive's keys in a table of its main database and gives them to the process once
 * that database is open. A key is packed into bytes, sealed under the current key for its row's
 * place, and written; reading goes the same way back, so the packed layout and the row number must
 * agree on both sides. Each write of the record runs in one transaction, either its own or the
 * caller's. CargarLlavesArchivo settles which key is current before it opens the earlier ones with
 * it.
 */
#include "data/ClavesArchivo.h"

#include <QDateTime>

#include "platform/db/Conexion.h"
#include "platform/db/Sellado.h"

namespace {

using bd::cifrado::Llave;

constexpr qint64 FilaActual = 0;
// Earlier keys are numbered from 1, so "Numero > 0" leaves out both this row and the current
// key's.
constexpr qint64 FilaPendiente = -1;

// A key as it is sealed: its kind, then an archive key's salt and key, or an old key's
// passphrase.
QByteArray Empaquetar(const Llave& llave) {
  // Into one buffer, which the caller wipes: a copy made on the way would be left unwiped.
  QByteArray frase = llave.Antigua() ? llave.Frase.toUtf8() : QByteArray();
  QByteArray paquete;
  // Room for everything is taken at once, so the appends need not move to a larger buffer and
  // leave key bytes behind in the old one.
  paquete.reserve(1 + frase.size() + llave.Sal.size() + llave.Clave.size());
  if (llave.Antigua())
    paquete.append('A').append(frase);
  else
    paquete.append('P').append(llave.Sal).append(llave.Clave);
  bd::cifrado::Borrar(frase);
  return paquete;
}

// The inverse of Empaquetar: the first byte tells the kind and the rest is read by it. The caller
// still has to wipe `datos`.
bool Desempaquetar(const QByteArray& datos, Llave& llave) {
  llave = {};
  // The letter alone, with no passphrase after it, is refused.
  if (datos.startsWith('A') && datos.size() > 1) {
    QString frase = QString::fromUtf8(datos.constData() + 1, datos.size() - 1);
    llave = bd::cifrado::LlaveAntigua(frase);
    bd::cifrado::Borrar(frase);
    return true;
  }
  // The length must match exactly: the salt starts at byte 1 and the key right after it, so a
  // shorter or longer packet cannot be split rightly.
  if (datos.startsWith('P') &&
      datos.size() == 1 + bd::cifrado::LongitudSal + bd::cifrado::LongitudClave) {
    llave = bd::cifrado::LlaveDeClave(datos.mid(1, bd::cifrado::LongitudSal),
                                      datos.mid(1 + bd::cifrado::LongitudSal));
    return llave.Valida();
  }
  return false;
}

// The row number is part of the place, so a key must be opened with the number it was sealed for;
// a row cannot simply be renumbered.
QByteArray LugarFila(qint64 numero) { return bd::sellado::Lugar("clau", 0, numero); }

// False has two meanings: with `ok` true there is no table, with `ok` false the query failed.
// Callers must look at `ok` before taking the table as missing. The server's name is in lower case
// because PostgreSQL folds unquoted names that way.
bool HayTabla(bd::Conexion& c, bool* ok) {
  const QVariant n =
      c.EsServidor()
          ? c.Escalar(QStringLiteral("select count(*) from information_schema.tables where "
                                     "table_schema = current_schema() and table_name = "
                                     "'clavesarchivo'"),
                      {}, ok)
          : c.Escalar(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                     "name='ClavesArchivo'"),
                      {}, ok);
  return *ok && n.toLongLong() > 0;
}

// Replaces the row by deleting and inserting, so it needs the caller's transaction: a failed
// insert would otherwise leave the row lost. An empty `sellada` is stored as NULL.
bool Escribir(bd::Conexion& c, qint64 numero, const QByteArray& sal, const QByteArray& id,
              const QByteArray& sellada) {
  return c.Ejecutar(QStringLiteral("delete from ClavesArchivo where Numero=?"), {numero}) &&
         c.Ejecutar(QStringLiteral("insert into ClavesArchivo (Numero, Sal, Identificador, "
                                   "Sellada, Fecha) values (?, ?, ?, ?, ?)"),
                    {numero, sal, id, sellada.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(sellada),
                     QDateTime::currentDateTime()});
}

// Runs `trabajo` in a transaction of its own unless the caller has one open.
template <typename F>
bool EnTransaccion(bd::Conexion& c, F trabajo) {
  // Inside the caller's transaction a failure is only returned; undoing what was already written
  // is up to whoever opened it.
  if (c.EnTransaccion()) return trabajo();
  if (!c.IniciarTransaccion()) return false;
  if (!trabajo()) {
    // The errors are put aside before the rollback and restored after it, so the caller sees why
    // the work failed and not what the rollback may have added.
    const auto errores = c.Errores();
    c.Deshacer();
    c.LimpiarErrores();
    for (const auto& e : errores) c.AnadirError(e.Numero, e.Descripcion);
    return false;
  }
  return c.Confirmar();
}

bool CrearTablaSiFalta(bd::Conexion& c) {
  bool ok = false;
  if (HayTabla(c, &ok)) return true;
  if (!ok) return false;
  for (const QString& s : SentenciasClaves())
    if (!c.Ejecutar(s)) return false;
  return true;
}

}  // namespace

QStringList SentenciasClaves() {
  return {QStringLiteral("CREATE TABLE ClavesArchivo (Numero INTEGER NOT NULL, Sal BLOB, "
                         "Identificador BLOB, Sellada BLOB, Fecha DATETIME, "
                         "CONSTRAINT Unica PRIMARY KEY (Numero))")};
}

EstadoClaves LeerEstadoClaves(bd::Conexion& c) {
  EstadoClaves e;
  bool ok = false;
  if (!HayTabla(c, &ok)) {
    // No table is a good reading of an archive without its own key; a failed query leaves Leido
    // false.
    e.Leido = ok;
    return e;
  }
  bd::Consulta q = c.Seleccionar(
      QStringLiteral("select Numero, Sal, Identificador from ClavesArchivo where Numero in (?, ?)"),
      {FilaActual, FilaPendiente});
  if (!q.Valida()) return e;
  for (; !q.Fin(); q.Siguiente()) {
    const qint64 numero = q.Valor(0).toLongLong();
    // The query asks for two row numbers, so the other branch can only be the pending change.
    if (numero == FilaActual) {
      e.Propia = true;
      e.Sal = q.Valor(1).toByteArray();
      e.Identificador = q.Valor(2).toByteArray();
    } else {
      e.CambioPendiente = true;
      e.IdentificadorPendiente = q.Valor(2).toByteArray();
    }
  }
  // Asked again after the loop, so that Leido answers for the whole reading and not just its
  // start.
  e.Leido = q.Valida();
  return e;
}

bool EsLlaveDelArchivo(const EstadoClaves& estado, const Llave& llave) {
  // Both salt and identifier must match row 0; a key of the old kind never does.
  return estado.Propia && !llave.Antigua() && llave.Valida() && llave.Sal == estado.Sal &&
         llave.Identificador() == estado.Identificador;
}

bool GrabarClaves(bd::Conexion& c, const Llave& actual, const QList<Llave>& anteriores) {
  if (actual.Antigua() || !actual.Valida()) {
    c.AnadirError(-1, QStringLiteral("an archive's record of keys needs a key of its own"));
    return false;
  }
  return EnTransaccion(c, [&] {
    // This empties the whole table, the pending change included. Earlier keys survive only if they
    // come in `anteriores`, so the caller must have read them beforehand.
    if (!CrearTablaSiFalta(c) || !c.Ejecutar(QStringLiteral("delete from ClavesArchivo")))
      return false;
    if (!Escribir(c, FilaActual, actual.Sal, actual.Identificador(), {})) return false;
    qint64 numero = 0;
    for (const Llave& anterior : anteriores) {
      // Skipped keys take no number: from a list of X, the current key and Y, X goes to row 1 and
      // Y to row 2.
      if (anterior == actual || !anterior.Valida()) continue;
      ++numero;
      QByteArray paquete = Empaquetar(anterior);
      const QByteArray sellada = bd::sellado::Sellar(paquete, LugarFila(numero), actual);
      bd::cifrado::Borrar(paquete);
      // An empty result means the sealing failed; returning false here keeps a record with a
      // missing key from being committed.
      if (sellada.isEmpty() ||
          !Escribir(c, numero, anterior.Sal, anterior.Identificador(), sellada))
        return false;
    }
    return true;
  });
}

bool LeerLlavesAnteriores(bd::Conexion& c, const Llave& actual, QList<Llave>& anteriores) {
  anteriores.clear();
  bool ok = false;
  if (!HayTabla(c, &ok)) return ok;
  bd::Consulta q = c.Seleccionar(
      QStringLiteral("select Numero, Sellada from ClavesArchivo where Numero > 0 order by Numero"));
  if (!q.Valida()) return false;
  // A row that does not open or unpack is passed over and the reading goes on, so the list may be
  // shorter than the table. The order is that of the row numbers.
  for (; !q.Fin(); q.Siguiente()) {
    QByteArray paquete;
    if (!bd::sellado::Abrir(q.Valor(1).toByteArray(), LugarFila(q.Valor(0).toLongLong()), actual,
                            paquete))
      continue;
    Llave llave;
    if (Desempaquetar(paquete, llave)) anteriores.append(llave);
    bd::cifrado::Borrar(paquete);
  }
  return q.Valida();
}

bool GrabarCambioPendiente(bd::Conexion& c, const Llave& actual, const Llave& siguiente) {
  return EnTransaccion(c, [&] {
    if (!CrearTablaSiFalta(c)) return false;
    QByteArray paquete = Empaquetar(siguiente);
    // An archive still under the old key has nothing to seal with: the record of a change
    // then names the next key's identifier only, and the key itself comes from whoever
    // resumes it (the secret store, or the person who typed it).
    const QByteArray sellada =
        actual.Antigua() ? QByteArray() : bd::sellado::Sellar(paquete, LugarFila(FilaPendiente), actual);
    bd::cifrado::Borrar(paquete);
    // With a key of its own, an empty seal is a failure and must not be stored as NULL, which is
    // how a change from the old key is recorded.
    if (!actual.Antigua() && sellada.isEmpty()) return false;
    // Takes the place of any earlier pending change, since they share one row.
    return Escribir(c, FilaPendiente, siguiente.Sal, siguiente.Identificador(), sellada);
  });
}

bool LeerCambioPendiente(bd::Conexion& c, const Llave& actual, Llave& siguiente) {
  siguiente = {};
  bool ok = false;
  if (!HayTabla(c, &ok)) return false;
  bd::Consulta q = c.Seleccionar(
      QStringLiteral("select Sellada from ClavesArchivo where Numero = ?"), {FilaPendiente});
  if (!q.Valida() || q.Fin()) return false;
  QByteArray paquete;
  if (!bd::sellado::Abrir(q.Valor(0).toByteArray(), LugarFila(FilaPendiente), actual, paquete))
    return false;
  const bool hecho = Desempaquetar(paquete, siguiente);
  bd::cifrado::Borrar(paquete);
  return hecho;
}

bool CargarLlavesArchivo(bd::Conexion& principal) {
  // A file's connection knows the key it was opened with; on a server the process's current key is
  // taken and checked below against the record.
  Llave actual = principal.EsServidor() ? bd::cifrado::LlaveActual() : principal.LlaveFichero();
  const EstadoClaves estado = LeerEstadoClaves(principal);
  if (principal.EsServidor()) {
    // An archive on the server made before keys of its own: its transfer files have the old
    // shared key.
    if (!estado.Propia) actual = bd::cifrado::LlaveAntigua();
    else if (!EsLlaveDelArchivo(estado, actual)) return false;
  }
  if (!actual.Valida()) return false;
  bd::cifrado::PonerLlaveActual(actual);
  // Earlier keys are sealed under a key of the archive's own, so with an old one there are none to
  // open.
  if (actual.Antigua()) return true;
  QList<Llave> anteriores;
  LeerLlavesAnteriores(principal, actual, anteriores);
  for (const Llave& l : anteriores) bd::cifrado::AnadirLlaveConocida(l);
  // Earlier keys that could not be read do not stop the loading, so their errors are not left in
  // the list for a later operation to show.
  principal.LimpiarErrores();
  return true;
}
