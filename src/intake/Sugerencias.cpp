/*
 * Proposes a category, date and description for a document, and keeps the word counts behind the
 * category in two tables of the archive. SugerenciasDocumentos records what a document added, so
 * that it can be subtracted later; SugerenciasCategorias holds the sums, with a version renewed at
 * each write. Learning changes both tables in one transaction. A suggestion first brings a copy in
 * memory up to date by comparing versions, under a mutex, and then classifies. Stored values that
 * do not open lead to a full recount, except in LeerModeloSugerencias, which reports them.
 */
#include "intake/Sugerencias.h"

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <algorithm>

#include "base/Estado.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "intake/DescripcionPropuesta.h"
#include "intake/FechaDocumento.h"
#include "intake/RasgosTexto.h"
#include "platform/db/Conexion.h"
#include "platform/db/Sellado.h"

namespace {

// The places the model's values are sealed to: a category's counts, a document's words.
constexpr const char* LugarCuentas = "sugerencias";
constexpr const char* LugarRasgos = "rasgos";

// Errors this layer adds to a connection's list.
constexpr int ErrorModeloSinLlave = 90601;  // the model cannot be sealed: no key of the archive

// Changed documents beyond which bringing the model up to date counts it all again: one pass
// over the texts costs less than that many documents learned one by one.
constexpr qint64 CambiosAntesDeReconstruir = 2000;

// SugerenciasDocumentos is created last and is the table HayTablas looks for, so finding it means
// that the statement before it succeeded too.
const QStringList& SentenciasTablas() {
  static const QStringList s{
      QStringLiteral("CREATE TABLE IF NOT EXISTS SugerenciasCategorias ("
                     "IdCategoria INTEGER NOT NULL PRIMARY KEY, Version INTEGER NOT NULL, "
                     "Documentos INTEGER NOT NULL, Cuentas BLOB)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS SugerenciasDocumentos ("
                     "IdDocumento INTEGER NOT NULL PRIMARY KEY, IdCategoria INTEGER NOT NULL, "
                     "Marca INTEGER NOT NULL, Rasgos BLOB)"),
  };
  return s;
}

// The model of one archive as this process holds it, with the version of each category read.
struct ModeloCargado {
  ModeloCategorias Modelo;
  // The version each category had when its counts went into Modelo.
  QHash<qint64, qint64> Versiones;
  bool Cargado = false;
};

// One lock for all archives. Sugerir holds it during its database work too, because it keeps a
// reference into the hash below, which an insertion or a clear would invalidate.
QMutex& Cerrojo() {
  static QMutex m;
  return m;
}
QHash<QString, ModeloCargado>& Cargados() {
  static QHash<QString, ModeloCargado> m;
  return m;
}

// From 1 to 0x7ffffffe, as bounded leaves out its upper end, so that 0 can mean "not read yet" in
// Sincronizar. A counter would start again when a recount deletes the rows, and a process could
// then take new counts for those it already holds; with random numbers that is very unlikely.
qint64 VersionNueva() { return QRandomGenerator::global()->bounded(1, 0x7fffffff); }

// The result tells whether the catalogue could be read, and hay whether the table is there.
// to_regclass gives null for an unknown name, so the count is 0 instead of an error. The server
// folds unquoted names to lower case, while sqlite_master keeps them as created.
bool HayTablas(bd::Conexion& c, bool& hay) {
  bool ok = false;
  const QVariant n =
      c.EsServidor()
          ? c.Escalar(QStringLiteral("select count(*) from pg_catalog.pg_class where oid = "
                                     "to_regclass('sugerenciasdocumentos')"),
                      {}, &ok)
          : c.Escalar(QStringLiteral("select count(*) from sqlite_master where type='table' "
                                     "and name='SugerenciasDocumentos'"),
                      {}, &ok);
  hay = ok && n.toLongLong() > 0;
  return ok;
}

// Looked for every time (a cheap read of the catalogue): a restore or a move may have put
// another archive at the same place since.
bool PrepararTablas(bd::Conexion& c) {
  bool hay = false;
  if (!HayTablas(c, hay)) return false;
  if (!hay) {
    // Within a caller's transaction the tables stay or go with it. Otherwise they get one of their
    // own, so that neither is left without the other.
    const bool propia = !c.EnTransaccion();
    if (propia && !c.IniciarTransaccion()) return false;
    bool ok = true;
    for (const QString& s : SentenciasTablas())
      if (ok) ok = c.Ejecutar(s);
    if (propia) {
      if (ok)
        ok = c.Confirmar();
      else
        c.Deshacer();
    }
    if (!ok) return false;
  }
  return true;
}

// What marks a document as learned: its category, description and pages of text.
qint32 MarcaDocumento(qint64 categoria, const QString& descripcion, qint64 paginas) {
  // The separator keeps category 1 with description "2x" apart from category 12 with "x".
  // PonerAlDiaSugerencias computes the mark again and compares, so every place that stores one
  // must build it from the same three values. It covers the number of pages, not their words. The
  // cast fits the hash into the signed INTEGER column.
  return qint32(HuellaPalabra(QString::number(categoria) + QLatin1Char('\x1f') + descripcion +
                              QLatin1Char('\x1f') + QString::number(paginas)));
}

// The stored bytes of a model's value: sealed on a server with a key of its own.
bool Guardar(bd::Conexion& c, ModoValores modo, const char* lugar, qint64 clave,
             const QByteArray& claro, QByteArray& guardado) {
  if (modo == ModoValores::Claro) {
    guardado = claro;
    return true;
  }
  if (modo == ModoValores::Sellado)
    guardado = bd::sellado::Sellar(claro, bd::sellado::Lugar(lugar, clave, 0));
  // An empty seal counts as a failure, and a mode that is neither Claro nor Sellado ends in the
  // same error, so a value is stored in the clear only in Claro mode.
  if (modo == ModoValores::Sellado && !guardado.isEmpty()) return true;
  c.AnadirError(ErrorModeloSinLlave, Traduccion.SustMen(326, 1));
  return false;
}

// The value in the clear; false when it does not open where it is.
bool Abrir(ModoValores modo, const char* lugar, qint64 clave, const QByteArray& guardado,
           QByteArray& claro) {
  // The bytes decide before the mode does: a sealed value is opened even in Claro mode, with the
  // lugar and clave that Guardar used. Unsealed bytes are accepted only in Claro mode.
  if (bd::sellado::EstaSellado(guardado))
    return bd::sellado::Abrir(guardado, bd::sellado::Lugar(lugar, clave, 0), claro);
  if (modo != ModoValores::Claro) return false;
  claro = guardado;
  return true;
}

// A category's counts as stored. *abierto false when there are counts that do not open.
bool LeerCuentas(bd::Conexion& c, ModoValores modo, qint64 categoria, CuentasCategoria& cuentas,
                 bool& abierto) {
  cuentas = {};
  abierto = true;
  QByteArray guardado, claro;
  bool hay = false;
  if (!c.LeerValorBinario(
          QStringLiteral("select Cuentas from SugerenciasCategorias where IdCategoria = ?"),
          {categoria}, guardado, &hay))
    return false;
  // No row, or an empty value, is a category with nothing learned: the counts stay at zero and
  // abierto stays true. The return value speaks only of the database, so callers must test abierto
  // as well.
  if (!hay || guardado.isEmpty()) return true;
  abierto =
      Abrir(modo, LugarCuentas, categoria, guardado, claro) && DecodificarCuentas(claro, cuentas);
  return true;
}

// Updates the category's row, or inserts it when the update touched none. Both ways store a new
// version, which makes other processes read the category again.
bool EscribirCuentas(bd::Conexion& c, ModoValores modo, qint64 categoria,
                     const CuentasCategoria& cuentas) {
  QByteArray guardado;
  if (!Guardar(c, modo, LugarCuentas, categoria, CodificarCuentas(cuentas), guardado)) return false;
  qint64 filas = 0;
  // Rows are never deleted: a version stays with its category, so that a process that read
  // the category before sees it changed whatever happened between.
  if (!c.Ejecutar(QStringLiteral("update SugerenciasCategorias set Version = ?, Documentos = ?, "
                                 "Cuentas = ? where IdCategoria = ?"),
                  {VersionNueva(), cuentas.Documentos, guardado, categoria}, &filas))
    return false;
  return filas > 0 ||
         c.Ejecutar(QStringLiteral("insert into SugerenciasCategorias (IdCategoria, Version, "
                                   "Documentos, Cuentas) values (?, ?, ?, ?)"),
                    {categoria, VersionNueva(), cuentas.Documentos, guardado});
}

// The document as it is now: its category (0 when it has none or is gone), its words, its mark.
struct EstadoDocumento {
  bool Existe = false;
  qint64 Categoria = 0;
  QList<quint32> Rasgos;
  qint32 Marca = 0;
};

bool LeerDocumento(bd::Conexion& c, qint64 id, EstadoDocumento& e) {
  e = {};
  QString descripcion;
  {
    bd::Consulta q = c.Seleccionar(
        QStringLiteral("select IdCategoria, Descripcion from Documentos where IdDocumento = ?"),
        {id});
    if (!q.Valida()) return false;
    // A document that is gone is no error: Existe stays false, and AprenderEnTransaccion then only
    // subtracts what the document had added.
    if (q.Fin()) return true;
    e.Existe = true;
    e.Categoria = q.Valor(0).toLongLong();
    descripcion = q.Valor(1).toString();
  }
  QStringList textos;
  qint64 paginas = 0;
  if (TablasTextos(c)) {
    bool ok = false;
    paginas = c.Escalar(QStringLiteral("select count(*) from TextosDocumentos where "
                                       "IdDocumento = ? and Motivo = 0"),
                        {id}, &ok)
                  .toLongLong();
    if (!ok) return false;
    if (paginas > 0) textos = TextosDocumento(c, id);
  }
  e.Marca = MarcaDocumento(e.Categoria, descripcion, paginas);
  // RasgosTexto stops at RasgosMaximosDocumento words, in order of appearance. The description
  // must therefore come first here as it does in ReconstruirEnTransaccion, or the two would learn
  // different words from a long document.
  textos.prepend(descripcion);
  e.Rasgos = RasgosTexto(textos.join(QLatin1Char('\n')));
  return true;
}

// Replaces what a document added to the counts with what it adds now. It needs an open
// transaction. When it returns true with danado set, the work was cut short, perhaps after one
// category was already written, and the caller must recount everything in the same transaction.
bool AprenderEnTransaccion(bd::Conexion& c, qint64 id, bool& danado) {
  danado = false;
  const ModoValores modo = ModoValoresArchivo(c);
  // The lock comes before both reads; otherwise two processes learning the same document could
  // each subtract the same old words.
  if (!c.BloquearClave(QStringLiteral("SugerenciasDocumentos"), id)) return false;
  EstadoDocumento ahora;
  if (!LeerDocumento(c, id, ahora)) return false;

  // What the document added when it was last learned.
  bool aprendido = false;
  qint64 antes = 0;
  QList<quint32> rasgosAntes;
  {
    bd::Consulta q =
        c.Seleccionar(QStringLiteral("select IdCategoria, Rasgos from SugerenciasDocumentos where "
                                     "IdDocumento = ?"),
                      {id});
    if (!q.Valida()) return false;
    if (!q.Fin()) {
      aprendido = true;
      antes = q.Valor(0).toLongLong();
      QByteArray claro;
      // Old words that cannot be read cannot be subtracted either, so only a full recount gives
      // right sums again.
      if (!Abrir(modo, LugarRasgos, id, q.Valor(1).toByteArray(), claro) ||
          !DecodificarRasgos(claro, rasgosAntes)) {
        danado = true;
        return true;
      }
    }
  }
  const bool aprender = ahora.Existe && ahora.Categoria != 0;
  // The counts would not change, so only the mark is renewed. A description changed from "Factura"
  // to "FACTURA" is such a case: another mark, the same folded words.
  if (aprendido && aprender && antes == ahora.Categoria && rasgosAntes == ahora.Rasgos)
    return c.Ejecutar(
        QStringLiteral("update SugerenciasDocumentos set Marca = ? where IdDocumento = ?"),
        {ahora.Marca, id});

  // A document moved from category 7 to 3 gives the list 3, 7 once sorted: 3 only gains words and
  // 7 only loses them. When the category is the same, it is listed once and one write does both.
  QList<qint64> categorias;
  if (aprendido) categorias << antes;
  if (aprender && !categorias.contains(ahora.Categoria)) categorias << ahora.Categoria;
  // In the order of their codes, so that two workstations never wait for each other.
  std::sort(categorias.begin(), categorias.end());
  for (qint64 cat : categorias) {
    if (!c.BloquearClave(QStringLiteral("SugerenciasCategorias"), cat)) return false;
    CuentasCategoria cuentas;
    bool abierto = true;
    if (!LeerCuentas(c, modo, cat, cuentas, abierto)) return false;
    if (!abierto) {
      danado = true;
      return true;
    }
    // A model holding this category alone lends its arithmetic, so that learning one by one and
    // recounting follow the same rules.
    ModeloCategorias m;
    m.PonerCategoria(cat, cuentas);
    if (aprendido && cat == antes) m.Quitar(cat, rasgosAntes);
    if (aprender && cat == ahora.Categoria) m.Anadir(cat, ahora.Rasgos);
    // Taking away the last document removes the category from m, and Categoria then gives null.
    // The row is written with zero counts and a new version, which tells other processes of the
    // change.
    const CuentasCategoria* nuevas = m.Categoria(cat);
    if (!EscribirCuentas(c, modo, cat, nuevas ? *nuevas : CuentasCategoria{})) return false;
  }

  // The old row goes even if the document is learned again, because the insert below needs its
  // primary key free.
  if (aprendido &&
      !c.Ejecutar(QStringLiteral("delete from SugerenciasDocumentos where IdDocumento = ?"), {id}))
    return false;
  if (!aprender) return true;
  QByteArray guardado;
  if (!Guardar(c, modo, LugarRasgos, id, CodificarRasgos(ahora.Rasgos), guardado)) return false;
  return c.Ejecutar(QStringLiteral("insert into SugerenciasDocumentos (IdDocumento, IdCategoria, "
                                   "Marca, Rasgos) values (?, ?, ?, ?)"),
                    {id, ahora.Categoria, ahora.Marca, guardado});
}

// Counts all documents that have a category and replaces the contents of both tables. It needs an
// open transaction, as the tables are emptied before they are filled and a failure halfway must
// bring the old rows back.
bool ReconstruirEnTransaccion(bd::Conexion& c) {
  const ModoValores modo = ModoValoresArchivo(c);
  // Every document's category, description and text, in one pass over each table.
  struct Fila {
    qint64 Categoria = 0;
    QString Descripcion;
    QStringList Textos;
    qint64 Paginas = 0;
  };
  QHash<qint64, Fila> filas;
  {
    bd::Consulta q = c.Seleccionar(QStringLiteral(
        "select IdDocumento, IdCategoria, Descripcion from Documentos where IdCategoria is not "
        "null and IdCategoria <> 0"));
    for (; q.Valida() && !q.Fin(); q.Siguiente())
      filas.insert(q.Valor(0).toLongLong(),
                   Fila{q.Valor(1).toLongLong(), q.Valor(2).toString(), {}, 0});
    if (!q.Valida()) return false;
  }
  if (TablasTextos(c)) {
    const bool ok = c.RecorrerFilas(
        QStringLiteral("select IdDocumento, Pagina, Texto from TextosDocumentos where Motivo = 0 "
                       "order by IdDocumento, Pagina"),
        [&](const QVariantList& v) {
          auto it = filas.find(v.at(0).toLongLong());
          // Pages of documents without a category are passed over, since filas holds only those
          // that have one.
          if (it == filas.end()) return true;
          QString texto;
          // The page is counted before it is opened, because LeerDocumento and
          // PonerAlDiaSugerencias count pages in SQL whether they open or not. Counted afterwards,
          // a page that does not open would give another mark, and the document would look changed
          // at the next comparison.
          ++it->Paginas;
          if (AbrirTexto(c, modo, it.key(), v.at(1).toInt(), v.at(2), texto)) it->Textos << texto;
          return true;
        });
    if (!ok) return false;
  }
  // The codes that have a row are noted before the delete, so that each gets one again, with zero
  // counts if no document is left under it. Only the keys matter; the 0 is not used.
  QHash<qint64, qint64> versiones;
  {
    bd::Consulta q = c.Seleccionar(QStringLiteral("select IdCategoria from SugerenciasCategorias"));
    for (; q.Valida() && !q.Fin(); q.Siguiente()) versiones.insert(q.Valor(0).toLongLong(), 0);
    if (!q.Valida()) return false;
  }
  if (!c.Ejecutar(QStringLiteral("delete from SugerenciasDocumentos")) ||
      !c.Ejecutar(QStringLiteral("delete from SugerenciasCategorias")))
    return false;

  ModeloCategorias modelo;
  QList<qint64> ids = filas.keys();
  std::sort(ids.begin(), ids.end());
  if (!c.IniciarCarga(QStringLiteral("SugerenciasDocumentos"),
                      {QStringLiteral("IdDocumento"), QStringLiteral("IdCategoria"),
                       QStringLiteral("Marca"), QStringLiteral("Rasgos")}))
    return false;
  for (qint64 id : ids) {
    Fila& f = filas[id];
    const qint32 marca = MarcaDocumento(f.Categoria, f.Descripcion, f.Paginas);
    f.Textos.prepend(f.Descripcion);
    const QList<quint32> rasgos = RasgosTexto(f.Textos.join(QLatin1Char('\n')));
    // filas holds the text of all these documents at once, so each one's pages are let go as soon
    // as they have become words.
    f.Textos.clear();
    modelo.Anadir(f.Categoria, rasgos);
    QByteArray guardado;
    if (!Guardar(c, modo, LugarRasgos, id, CodificarRasgos(rasgos), guardado) ||
        !c.CargarFila({id, f.Categoria, marca, guardado}))
      return false;
  }
  if (!c.TerminarCarga()) return false;
  for (auto it = modelo.Categorias().cbegin(); it != modelo.Categorias().cend(); ++it)
    versiones.insert(it.key(), 0);
  for (auto it = versiones.cbegin(); it != versiones.cend(); ++it) {
    const CuentasCategoria* cuentas = modelo.Categoria(it.key());
    if (!EscribirCuentas(c, modo, it.key(), cuentas ? *cuentas : CuentasCategoria{})) return false;
  }
  return true;
}

// Runs the work in a transaction of its own, or inside the caller's when one is open. In the
// second case a failure is only returned, and undoing it is left to the caller.
bool EnTransaccionPropia(bd::Conexion& c, const std::function<bool()>& trabajo) {
  const bool propia = !c.EnTransaccion();
  if (propia && !c.IniciarTransaccion()) return false;
  const bool ok = trabajo();
  if (!propia) return ok;
  if (ok) return c.Confirmar();
  // The errors are copied before the rollback and added again after it, so that the caller still
  // finds why the work failed.
  const auto errores = c.Errores();
  c.Deshacer();
  for (const bd::ErrorMotor& e : errores) c.AnadirError(e.Numero, e.Descripcion);
  return false;
}

// The categories' versions as the archive has them now.
bool LeerVersiones(bd::Conexion& c, QHash<qint64, qint64>& versiones) {
  versiones.clear();
  bd::Consulta q =
      c.Seleccionar(QStringLiteral("select IdCategoria, Version from SugerenciasCategorias"));
  for (; q.Valida() && !q.Fin(); q.Siguiente())
    versiones.insert(q.Valor(0).toLongLong(), q.Valor(1).toLongLong());
  // The loop ends at the last row and also on an error; this tells a complete list from a broken
  // one.
  return q.Valida();
}

// Brings the process's copy of the archive's model up to what the archive holds, reading only
// the categories whose version changed. *danado when a category's counts do not open.
bool Sincronizar(bd::Conexion& c, ModeloCargado& m, bool& danado) {
  danado = false;
  QHash<qint64, qint64> versiones;
  if (!LeerVersiones(c, versiones)) return false;
  const ModoValores modo = ModoValoresArchivo(c);
  for (auto it = versiones.cbegin(); it != versiones.cend(); ++it) {
    // With versions 3:51 and 8:77 in memory and 3:51, 8:90 and 9:12 in the archive, 3 is skipped
    // while 8 and 9 are read.
    if (m.Versiones.value(it.key(), 0) == it.value()) continue;
    CuentasCategoria cuentas;
    bool abierto = true;
    if (!LeerCuentas(c, modo, it.key(), cuentas, abierto)) return false;
    if (!abierto) {
      // The copy is now only partly up to date, so the caller has to discard it.
      danado = true;
      return true;
    }
    m.Modelo.PonerCategoria(it.key(), cuentas);
    // This version was read before the counts. If another process writes between the two reads,
    // newer counts are kept under an older version and are merely read again next time; the
    // opposite order could keep old counts for good.
    m.Versiones.insert(it.key(), it.value());
  }
  // keys() returns a list of its own, so entries can be removed from the hash during the loop.
  for (const qint64 id : m.Versiones.keys()) {
    if (versiones.contains(id)) continue;
    m.Modelo.QuitarCategoria(id);
    m.Versiones.remove(id);
  }
  return true;
}

bool ModeloAlDia(bd::Conexion& c, ModeloCargado& m) {
  if (!PrepararTablas(c)) return false;
  // The documents are compared with their marks once for each loaded copy. Later calls look only
  // at the versions, so a later change to a document counts once AprenderDocumento or
  // PonerAlDiaSugerencias has run for it.
  if (!m.Cargado) {
    if (!PonerAlDiaSugerencias(c)) return false;
    m.Cargado = true;
  }
  bool danado = false;
  if (!Sincronizar(c, m, danado)) return false;
  if (!danado) return true;
  // Emptying the copy also forgets its versions, so the second Sincronizar reads all categories.
  // If the recount fails, Cargado stays false and the next call starts from the beginning.
  m = {};
  if (!ReconstruirSugerencias(c)) return false;
  m.Cargado = true;
  return Sincronizar(c, m, danado);
}

bool Sugerir(bd::Conexion& c, const QString& texto, Sugerencia& s, const QDate& hoy) {
  s = {};
  // These two need no model, so they are filled in even when the call later returns false.
  s.Fecha = FechaDocumentoTexto(texto, hoy);
  s.Descripcion = DescripcionTexto(texto);

  QMutexLocker bloqueo(&Cerrojo());
  ModeloCargado& m = Cargados()[c.Ruta()];
  if (!ModeloAlDia(c, m)) return false;

  // Only categories that still exist may be proposed: deleting a category leaves its
  // documents with its code.
  QSet<qint64> admitidas;
  QHash<qint64, QString> nombres;
  {
    bd::Consulta q = c.Seleccionar(QStringLiteral("select IdCategoria, Nombre from Categorias"));
    for (; q.Valida() && !q.Fin(); q.Siguiente()) {
      admitidas.insert(q.Valor(0).toLongLong());
      nombres.insert(q.Valor(0).toLongLong(), q.Valor(1).toString());
    }
    if (!q.Valida()) return false;
  }
  QHash<quint32, QString> palabras;
  // The model knows fingerprints only; palabras leads from those it gives as reasons back to words
  // of this text, in their folded form.
  const QList<quint32> rasgos = RasgosTexto(texto, &palabras);
  const Clasificacion r = m.Modelo.Clasificar(rasgos, &admitidas);
  s.IdCategoria = r.IdCategoria;
  s.Confianza = r.Confianza;
  s.NombreCategoria = nombres.value(r.IdCategoria);
  for (quint32 w : r.Reveladores) s.Palabras << palabras.value(w);
  return true;
}

}  // namespace

bool SugerirTexto(bd::Conexion& conexion, const QString& texto, Sugerencia& sugerencia,
                  const QDate& hoy) {
  return Sugerir(conexion, texto, sugerencia, hoy);
}

bool SugerirDocumento(bd::Conexion& conexion, qint64 IdDocumento, Sugerencia& sugerencia,
                      const QDate& hoy) {
  QString descripcion;
  {
    bd::Consulta q = conexion.Seleccionar(
        QStringLiteral("select Descripcion from Documentos where IdDocumento = ?"), {IdDocumento});
    if (!q.Valida()) return false;
    // A document that is not found is no error here: its description stays empty.
    if (!q.Fin()) descripcion = q.Valor(0).toString();
  }
  QStringList textos;
  // A page whose text does not open is left out, as the viewer leaves it out.
  if (TablasTextos(conexion)) textos = TextosDocumento(conexion, IdDocumento);
  const QString texto = textos.join(QLatin1Char('\n'));
  // The description goes first, as in learning, so that its words weigh in the choice of category.
  if (!Sugerir(conexion, descripcion.isEmpty() ? texto : descripcion + QLatin1Char('\n') + texto,
               sugerencia, hoy))
    return false;
  // The date and description come from the document's own text; a description it already has
  // is kept.
  sugerencia.Fecha = FechaDocumentoTexto(texto, hoy);
  sugerencia.Descripcion = descripcion.isEmpty() ? DescripcionTexto(texto) : descripcion;
  return true;
}

bool AprenderDocumento(bd::Conexion& conexion, qint64 IdDocumento) {
  if (!PrepararTablas(conexion)) return false;
  bool danado = false;
  // The recount shares the transaction of the attempt that met the damage, so whatever that
  // attempt wrote is either replaced or undone.
  if (!EnTransaccionPropia(conexion, [&] {
        return AprenderEnTransaccion(conexion, IdDocumento, danado) &&
               (!danado || ReconstruirEnTransaccion(conexion));
      }))
    return false;
  return true;
}

// Finds the documents whose mark no longer matches, or that were learned and are gone, and learns
// them again. cambiados gets the number found, set before any of them is learned.
bool PonerAlDiaSugerencias(bd::Conexion& conexion, qint64* cambiados) {
  if (cambiados) *cambiados = 0;
  if (!PrepararTablas(conexion)) return false;
  QHash<qint64, qint64> paginas;
  if (TablasTextos(conexion)) {
    bd::Consulta q = conexion.Seleccionar(
        QStringLiteral("select IdDocumento, count(*) from TextosDocumentos where Motivo = 0 "
                       "group by IdDocumento"));
    for (; q.Valida() && !q.Fin(); q.Siguiente())
      paginas.insert(q.Valor(0).toLongLong(), q.Valor(1).toLongLong());
    if (!q.Valida()) return false;
  }
  QList<qint64> pendientes;
  qint64 documentos = 0;
  {
    bd::Consulta q = conexion.Seleccionar(QStringLiteral(
        "select d.IdDocumento, d.IdCategoria, d.Descripcion, s.Marca, s.IdDocumento from "
        "Documentos d left join SugerenciasDocumentos s on s.IdDocumento = d.IdDocumento"));
    for (; q.Valida() && !q.Fin(); q.Siguiente()) {
      ++documentos;
      const qint64 id = q.Valor(0).toLongLong();
      const qint64 categoria = q.Valor(1).toLongLong();
      const bool aprendido = !q.Valor(4).isNull();
      // Without a category and never learned, there is nothing to do. A learned document that has
      // lost its category goes on to the next test, where its mark differs, and learning it again
      // takes its words out.
      if (!aprendido && categoria == 0) continue;
      if (!aprendido || q.Valor(3).toLongLong() !=
                            MarcaDocumento(categoria, q.Valor(2).toString(), paginas.value(id)))
        pendientes << id;
    }
    if (!q.Valida()) return false;
  }
  {
    // The query above starts from Documentos and cannot see learned rows whose document was
    // deleted; these must still be subtracted.
    bd::Consulta q = conexion.Seleccionar(QStringLiteral(
        "select s.IdDocumento from SugerenciasDocumentos s left join Documentos d on "
        "d.IdDocumento = s.IdDocumento where d.IdDocumento is null"));
    for (; q.Valida() && !q.Fin(); q.Siguiente()) pendientes << q.Valor(0).toLongLong();
    if (!q.Valida()) return false;
  }
  if (cambiados) *cambiados = pendientes.size();
  if (pendientes.isEmpty()) return true;
  // Both limits must be passed. With 3000 changes among 10000 documents, 12000 exceeds 10000 and
  // everything is recounted; among 20000 documents the same 3000 are learned one by one.
  if (pendientes.size() > CambiosAntesDeReconstruir && pendientes.size() * 4 > documentos)
    return ReconstruirSugerencias(conexion);
  // Outside a caller's transaction each document has its own, so a failure keeps those already
  // learned.
  for (qint64 id : pendientes)
    if (!AprenderDocumento(conexion, id)) return false;
  return true;
}

bool ReconstruirSugerencias(bd::Conexion& conexion) {
  if (!PrepararTablas(conexion)) return false;
  return EnTransaccionPropia(conexion, [&] { return ReconstruirEnTransaccion(conexion); });
}

bool LeerModeloSugerencias(bd::Conexion& conexion, ModeloCategorias& modelo) {
  modelo.Vaciar();
  if (!PrepararTablas(conexion)) return false;
  // A local copy, so the shared one and its lock are not touched. Pending changes to documents are
  // not learned first, and modelo stays empty on failure.
  ModeloCargado m;
  bool danado = false;
  if (!Sincronizar(conexion, m, danado)) return false;
  if (danado) {
    conexion.AnadirError(ErrorValorDanado, Traduccion.SustMen(326, 2));
    return false;
  }
  modelo = m.Modelo;
  return true;
}

QString ExplicarSugerencia(const Sugerencia& s) {
  if (s.IdCategoria == 0) return {};
  // A category without a name is shown by its code.
  const QString nombre =
      s.NombreCategoria.isEmpty() ? QString::number(s.IdCategoria) : s.NombreCategoria;
  // The share is shown as a whole percentage: 0.376 becomes 38.
  return Traduccion.SustMen(326, 3)
      .arg(nombre)
      .arg(qRound(s.Confianza * 100))
      .arg(s.Palabras.join(QStringLiteral(", ")));
}

void OlvidarModelosSugerencias() {
  QMutexLocker bloqueo(&Cerrojo());
  // Cargado goes with the copies, so the next suggestion for an archive compares all its documents
  // with their marks again.
  Cargados().clear();
}
