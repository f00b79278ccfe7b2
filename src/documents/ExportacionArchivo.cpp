/*
 * Copies the documents chosen by a filter out of the database into an empty folder, as ordinary
 * files with a CSV and a JSON index that give each file's name and SHA-256. ExportarArchivo first
 * reads the matching rows into a list, then for each one finds where its pages are and has
 * FicherosDocumento write them, either as the imported originals or as one PDF. One list of used
 * names runs through the whole export, so two documents cannot claim the same file. The
 * connection's errors and the current run-time error are shared with the rest of the program, so
 * they are read straight after a failure and cleared between documents. A document that cannot be
 * read is listed as absent and the export goes on, while a failed write ends it; a complete export
 * is finally read back against its hashes.
 */
#include "documents/ExportacionArchivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/TextosDocumentos.h"
#include "documents/ExportacionOriginales.h"
#include "documents/PdfPaginas.h"
#include "platform/Huella.h"
#include "platform/Rutas.h"
#include "platform/db/Conexion.h"
#include "volumes/SoportesTraspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

const QString MarcaTraspaso = QStringLiteral("$$$");

QByteArray Hex(const QByteArray& crudo) { return crudo.toHex(); }

// These words go into both indexes, so changing one changes the format for whoever reads them. The
// switch has no default, which lets a compiler warn when a new state is added without its word.
QString TextoEstado(EstadoDocumentoExportado e) {
  switch (e) {
    case EstadoDocumentoExportado::Exportado: return QStringLiteral("exported");
    case EstadoDocumentoExportado::SinImagen: return QStringLiteral("no-image");
    case EstadoDocumentoExportado::Ausente: return QStringLiteral("absent");
  }
  return {};
}

// Where the document's pages are now, without asking for any disc: the volume of the image
// folder, or the transfer file on the medium or in the folder the user last pointed at. ""
// when none is at hand.
QString RutaPaginas(const QString& base) {
  if (!base.startsWith(MarcaTraspaso)) {
    // A name that is not a plain file name is not looked up at all; the empty path makes
    // ExportarArchivo list the document as absent.
    if (!EsNombreFichero(base)) return {};
    return LocalizarVolumen(RutaVolumenes() + base);
  }
  const QString nombre = base.mid(MarcaTraspaso.size());
  if (!EsNombreFichero(nombre)) return {};
  const QString buscada = LeerClaveReg(ClaveCarpetaBuscada);
  // The stored medium is tried before the remembered folder. "-1" is what LeerClaveReg gives for a
  // setting that does not exist, so it must not be used as a folder name.
  for (const QString& carpeta :
       {SoporteGuardado(), buscada == QLatin1String("-1") ? QString() : buscada}) {
    if (carpeta.trimmed().isEmpty()) continue;
    const QString ruta = LocalizarVolumen(PonerBarra(carpeta) + nombre);
    if (QFileInfo(ruta).isFile()) return ruta;
  }
  return {};
}

// A field is quoted only when it holds a comma, a quote or a line break, and its own quotes are
// doubled: the text a "b", c becomes "a ""b"", c".
QString Csv(const QString& campo) {
  if (!campo.contains(QLatin1Char(',')) && !campo.contains(QLatin1Char('"')) &&
      !campo.contains(QLatin1Char('\n')) && !campo.contains(QLatin1Char('\r')))
    return campo;
  QString c = campo;
  c.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + c + QLatin1Char('"');
}

// One row per document. When a document has several files, their names share one field, joined by
// a bar, and their hashes share another in the same order, so the second hash belongs to the
// second name. NombreExportacion replaces bars in descriptions, which keeps the separator
// unambiguous there.
QByteArray IndiceCsv(const QList<DocumentoExportado>& documentos) {
  QString texto = QStringLiteral(
      "IdDocumento,Descripcion,IdCategoria,Categoria,FechaDocumento,Fecha,Usuario,BaseDocumento,"
      "Estado,Paginas,Ficheros,SHA256\r\n");
  for (const DocumentoExportado& d : documentos) {
    QStringList nombres, huellas;
    for (const FicheroExportado& f : d.Ficheros) {
      nombres.append(f.Nombre);
      huellas.append(QString::fromLatin1(f.Sha256));
    }
    const QStringList campos{QString::number(d.IdDocumento),
                             d.Descripcion,
                             QString::number(d.IdCategoria),
                             d.Categoria,
                             d.FechaDocumento.toString(Qt::ISODate),
                             d.Fecha,
                             QString::number(d.Usuario),
                             d.BaseDocumento,
                             TextoEstado(d.Estado),
                             QString::number(d.Paginas),
                             nombres.join(QLatin1Char('|')),
                             huellas.join(QLatin1Char('|'))};
    QStringList linea;
    for (const QString& c : campos) linea.append(Csv(c));
    texto += linea.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  return texto.toUtf8();
}

// Holds the same documents as the CSV, but with each file as an object of its own, which also
// leaves room for its size and page count.
QByteArray IndiceJson(const QList<DocumentoExportado>& documentos) {
  QJsonArray lista;
  for (const DocumentoExportado& d : documentos) {
    QJsonArray ficheros;
    for (const FicheroExportado& f : d.Ficheros)
      ficheros.append(QJsonObject{{QStringLiteral("name"), f.Nombre},
                                  {QStringLiteral("sha256"), QString::fromLatin1(f.Sha256)},
                                  {QStringLiteral("size"), f.Tamano},
                                  {QStringLiteral("pages"), f.Paginas}});
    lista.append(QJsonObject{
        {QStringLiteral("IdDocumento"), d.IdDocumento},
        {QStringLiteral("Descripcion"), d.Descripcion},
        {QStringLiteral("IdCategoria"), d.IdCategoria},
        {QStringLiteral("Categoria"), d.Categoria},
        {QStringLiteral("FechaDocumento"), d.FechaDocumento.toString(Qt::ISODate)},
        {QStringLiteral("Fecha"), d.Fecha},
        {QStringLiteral("Usuario"), d.Usuario},
        {QStringLiteral("BaseDocumento"), d.BaseDocumento},
        {QStringLiteral("Estado"), TextoEstado(d.Estado)},
        {QStringLiteral("Paginas"), d.Paginas},
        {QStringLiteral("Ficheros"), ficheros}});
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("documents"), lista}})
      .toJson(QJsonDocument::Indented);
}

// Writes the bytes whole or not at all.
bool EscribirEntero(const QString& ruta, const QByteArray& datos) {
  QSaveFile f(ruta);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(datos) != datos.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool HuellaFichero(const QString& ruta, QByteArray& huella, qint64& tamano) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray datos = f.readAll();
  // readAll returns whatever it managed to read, so only the file's error state tells a short read
  // from a whole file.
  if (f.error() != QFileDevice::NoError) return false;
  tamano = datos.size();
  huella = Hex(Sha256(datos));
  return !huella.isEmpty();
}

}  // namespace

// Reads a code or a range of codes; -1 marks an open end, which ExportarArchivo takes as no limit.
// "5" gives 5 and 5, "5-9" gives 5 and 9, "5-" gives 5 and -1, "-9" gives -1 and 9. Empty text, a
// lone dash, a reversed range such as "9-5" and numbers too large for 64 bits are refused. After
// false, the two outputs may already have been changed and must not be used.
bool LeerRangoCodigos(const QString& texto, qint64& desde, qint64& hasta) {
  static const QRegularExpression forma(QStringLiteral("^\\s*(\\d*)\\s*(-?)\\s*(\\d*)\\s*$"));
  const QRegularExpressionMatch m = forma.match(texto);
  if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(3).isEmpty())) return false;
  bool ok = true;
  desde = m.captured(1).isEmpty() ? -1 : m.captured(1).toLongLong(&ok);
  if (!ok) return false;
  if (m.captured(2).isEmpty()) {
    // Two numbers with only spaces between them, such as "12 34", match the pattern too, but are
    // no range.
    if (!m.captured(3).isEmpty()) return false;
    hasta = desde;
    return true;
  }
  hasta = m.captured(3).isEmpty() ? -1 : m.captured(3).toLongLong(&ok);
  return ok && (desde < 0 || hasta < 0 || desde <= hasta);
}

// Builds a file name from the code, filled with zeros to six digits, and the cleaned description.
// Code 42 with "Factura: juny/juliol" and extension pdf gives "000042 Factura_ juny_juliol.pdf",
// and the same name asked for again gives "000042 Factura_ juny_juliol (2).pdf".
QString NombreExportacion(qint64 codigo, const QString& descripcion, const QString& extension,
                          QStringList& usados) {
  QString limpio;
  for (const QChar c : descripcion.simplified()) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        QStringLiteral("/\\:*?\"<>|").contains(c))
      limpio += QLatin1Char('_');
    else
      limpio += c;
  }
  QString base = QStringLiteral("%1").arg(codigo, 6, 10, QLatin1Char('0'));
  if (!limpio.isEmpty()) base += QLatin1Char(' ') + limpio;
  // Bounded in characters and in bytes (many file systems allow 255 bytes of UTF-8), leaving
  // room for a collision's number and the extension.
  base.truncate(LongitudNombreExportacion);
  while (base.toUtf8().size() > 200) base.chop(1);
  // The cuts above count UTF-16 units and may split a character that takes two; its orphaned first
  // half is not valid text and goes too.
  if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
  while (base.endsWith(QLatin1Char(' ')) || base.endsWith(QLatin1Char('.'))) base.chop(1);
  const QString punto = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
  QString nombre = base + punto;
  // Compared without regard to case, since some file systems take names that differ only in case
  // as the same file.
  for (int n = 2; usados.contains(nombre, Qt::CaseInsensitive); ++n)
    nombre = base + QStringLiteral(" (%1)").arg(n) + punto;
  // The name is reserved before any file exists, so a caller whose write fails has to take it out
  // of the list again.
  usados.append(nombre);
  return nombre;
}

// Writes all the files of one document and adds them to `ficheros`, which must come in empty
// because the clean-up after a failed original deletes everything listed there. On false,
// sinEspacio decides what ExportarArchivo does next: true means a file could not be written and
// ends the export, false means this document could not be read and only it is given up. `detalle`
// names the file or the cause.
bool FicherosDocumento(const DocumentoExportado& documento, const QString& ruta,
                       const QString& carpeta, QStringList& usados,
                       QList<FicheroExportado>& ficheros, bool& sinEspacio, QString& detalle) {
  sinEspacio = false;
  const QString id = QString::number(documento.IdDocumento);
  // The working folder deletes itself, with the page files in it, on every return from this
  // function.
  QTemporaryDir trabajo(QDir::tempPath() + QStringLiteral("/karvolenta-exportacion-XXXXXX"));
  if (!trabajo.isValid()) {
    detalle = trabajo.errorString();
    return false;
  }
  QStringList paginas;
  QList<QByteArray> palabras;
  for (int p = 1; p <= documento.Paginas; ++p) {
    QByteArray datos;
    const LecturaImagen lectura = LeerImagen(id, ruta, datos, nullptr, p);
    if (lectura != LecturaImagen::Leida || datos.isEmpty()) {
      detalle = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(ruta)).arg(p);
      return false;
    }
    const QString pagina = trabajo.filePath(QStringLiteral("%1").arg(p, 5, 10, QLatin1Char('0')));
    // The bytes were read well and only the disk failed, so this counts as a write failure: the
    // following documents would need the same temporary space.
    if (!EscribirEntero(pagina, datos)) {
      detalle = QDir::toNativeSeparators(pagina);
      sinEspacio = true;
      return false;
    }
    paginas.append(pagina);
    QByteArray cajas;
    // A page whose text cannot be read still gets an empty entry, because `palabras` must keep one
    // entry per page, in step with `paginas`.
    if (!LeerTextoPagina(Conexion, documento.IdDocumento, p, nullptr, &cajas)) cajas.clear();
    palabras.append(cajas);
  }
  // Missing words are no failure of the document, so any error those reads left on the connection
  // is dropped.
  Conexion.LimpiarErrores();

  // A document whose every page comes from an imported file goes out as those files, byte for
  // byte, each once, in the order of its pages.
  QList<ReferenciaOriginal> originales;
  // Runs parallel to `originales`: how many of this document's pages come from each file. Pages
  // taken from files A, A, B, A give the originals A and B with the counts 3 and 1.
  QList<int> paginasOriginal;
  bool todasOriginales = true;
  for (const QString& pagina : paginas) {
    ReferenciaOriginal r;
    if (!PaginaDeOriginal(pagina, &r)) {
      // A single page without an original is enough to send the whole document out as a PDF.
      todasOriginales = false;
      break;
    }
    // Originals are told apart by the hash of their content, not by name, so a file referred to by
    // many pages is written once.
    qsizetype i = 0;
    while (i < originales.size() && originales.at(i).Original.Sha256 != r.Original.Sha256) ++i;
    if (i == originales.size()) {
      originales.append(r);
      paginasOriginal.append(0);
    }
    ++paginasOriginal[i];
  }
  // Without pages the loop above leaves todasOriginales true, hence the second test.
  if (todasOriginales && !originales.isEmpty()) {
    for (qsizetype i = 0; i < originales.size(); ++i) {
      const ReferenciaOriginal& r = originales.at(i);
      const QString nombre = NombreExportacion(documento.IdDocumento, documento.Descripcion,
                                               ExtensionOriginal(r.Original), usados);
      const QString destino = PonerBarra(carpeta) + nombre;
      if (!EscribirOriginal(r, destino)) {
        usados.removeAll(nombre);
        // EscribirOriginal leaves its cause in the current run-time error. Only a file access
        // error is taken as a failed write; any other number means that the original could not be
        // had, and the document becomes absent. Both values must be read here, before the caller
        // clears the error.
        sinEspacio = ErrorEjecucionActual().Numero == ErrorAccesoFichero;
        detalle = sinEspacio ? QDir::toNativeSeparators(destino) : ErrorEjecucionActual().Descripcion;
        // What was written of this document goes: it is listed whole or not at all.
        for (const FicheroExportado& f : ficheros) {
          QFile::remove(PonerBarra(carpeta) + f.Nombre);
          usados.removeAll(f.Nombre);
        }
        ficheros.clear();
        return false;
      }
      FicheroExportado f;
      f.Nombre = nombre;
      f.Paginas = paginasOriginal.at(i);
      // Hash and size come from reading the finished file, not from the data in memory; they go
      // into the index and are what the final check compares with.
      if (!HuellaFichero(destino, f.Sha256, f.Tamano)) {
        detalle = QDir::toNativeSeparators(destino);
        sinEspacio = true;
        return false;
      }
      ficheros.append(f);
    }
    return true;
  }
  // Otherwise one PDF of every page, the pages of imported files drawn.
  const QStringList dibujadas = PaginasDibujadas(paginas, trabajo.path());
  // An empty list means that the drawing failed, with the cause in the current run-time error,
  // sorted as for the originals above.
  if (dibujadas.isEmpty()) {
    detalle = ErrorEjecucionActual().Descripcion;
    sinEspacio = ErrorEjecucionActual().Numero == ErrorAccesoFichero;
    return false;
  }
  paginas = dibujadas;
  const QString nombre =
      NombreExportacion(documento.IdDocumento, documento.Descripcion, QStringLiteral("pdf"), usados);
  const QString destino = PonerBarra(carpeta) + nombre;
  int ilegible = -1;
  switch (EscribirPdfPaginas(paginas, destino, &ilegible, {}, palabras)) {
    case ResultadoPdfPaginas::Escrito:
      break;
    case ResultadoPdfPaginas::PaginaIlegible:
      usados.removeAll(nombre);
      // `ilegible` counts from 0 while pages are told from 1, so index 0 is shown as page 1.
      detalle = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(ruta)).arg(ilegible + 1);
      return false;
    // No PDF was completed in either case, and both are handled as a failed write that ends the
    // export.
    case ResultadoPdfPaginas::NoEscrito:
    case ResultadoPdfPaginas::Parado:
      usados.removeAll(nombre);
      detalle = QDir::toNativeSeparators(destino);
      sinEspacio = true;
      return false;
  }
  FicheroExportado f;
  f.Nombre = nombre;
  f.Paginas = documento.Paginas;
  if (!HuellaFichero(destino, f.Sha256, f.Tamano)) {
    detalle = QDir::toNativeSeparators(destino);
    sinEspacio = true;
    return false;
  }
  ficheros.append(f);
  return true;
}

// Runs the whole export. `aviso`, when given, is called before each document with its position
// from 0, the total and its code, and returning false stops the export there. The result lists the
// documents dealt with so far, also when it ends early.
ResultadoExportacion ExportarArchivo(const QString& carpeta, const FiltroExportacion& filtro,
                                     const AvisoExportacion& aviso) {
  ResultadoExportacion r;
  const QDir dir(carpeta);
  if (!dir.exists() && !QDir().mkpath(carpeta)) {
    r.FicheroFallido = QDir::toNativeSeparators(carpeta);
    r.Motivo = MotivoExportacion::CarpetaNoCreada;
    return r;
  }
  // Hidden entries count as content too. The list of used names knows only this run, so it could
  // not protect files already in the folder, and an index left from before would be replaced.
  if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
    r.Detalle = QDir::toNativeSeparators(carpeta);
    r.Motivo = MotivoExportacion::CarpetaNoVacia;
    return r;
  }

  // The left join keeps documents whose category no longer exists, with an empty category name.
  // The condition 1=1 lets each filter below simply add its own "and".
  QString sql = QStringLiteral(
      "select d.iddocumento, d.descripcion, d.idcategoria, c.nombre, d.fechadocumento, d.fecha, "
      "d.usuario, d.basedocumento from documentos d left join categorias c on c.idcategoria = "
      "d.idcategoria where 1=1");
  // The values must be added in the same order as their question marks in the text.
  QVariantList parametros;
  if (filtro.CodigoDesde >= 0) {
    sql += QStringLiteral(" and d.iddocumento >= ?");
    parametros.append(filtro.CodigoDesde);
  }
  if (filtro.CodigoHasta >= 0) {
    sql += QStringLiteral(" and d.iddocumento <= ?");
    parametros.append(filtro.CodigoHasta);
  }
  if (filtro.Categoria >= 0) {
    sql += QStringLiteral(" and d.idcategoria = ?");
    parametros.append(filtro.Categoria);
  }
  // With either date limit set, documents without a date drop out, since in SQL a comparison with
  // null is never true.
  if (filtro.FechaDesde.isValid()) {
    sql += QStringLiteral(" and d.fechadocumento >= ?");
    parametros.append(filtro.FechaDesde);
  }
  if (filtro.FechaHasta.isValid()) {
    // A date stored with a time of day is still that day's.
    sql += QStringLiteral(" and d.fechadocumento < ?");
    // With 31 March as the last day the limit is "before 1 April", so a document stored as 31
    // March 17:00 is included.
    parametros.append(filtro.FechaHasta.addDays(1));
  }
  sql += QStringLiteral(" order by d.iddocumento");
  // Read whole and let go at once, so that no other workstation waits on the export.
  QList<DocumentoExportado> documentos;
  {
    bd::Consulta c = Conexion.Seleccionar(sql, parametros);
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      DocumentoExportado d;
      d.IdDocumento = c.Valor(0).toLongLong();
      d.Descripcion = c.Valor(1).toString();
      d.IdCategoria = c.Valor(2).toLongLong();
      d.Categoria = c.Valor(3).toString();
      d.FechaDocumento = c.Valor(4).toDate();
      // A date that does not convert directly is read from the first ten characters of its text:
      // "2024-03-15 10:30:00" gives 15 March 2024.
      if (!d.FechaDocumento.isValid())
        d.FechaDocumento = QDate::fromString(c.Valor(4).toString().left(10), Qt::ISODate);
      d.Fecha = c.Valor(5).toString();
      d.Usuario = c.Valor(6).toLongLong();
      d.BaseDocumento = c.Valor(7).toString();
      documentos.append(d);
    }
    // The loop ends at the last row and also when the query stops being valid. This test tells the
    // two apart, so that a partial list is not exported as if it were the whole selection. The
    // error text has to be taken before the errors are cleared.
    if (!c.Valida()) {
      r.Detalle = TextoErrores();
      r.Motivo = MotivoExportacion::Lectura;
      Conexion.LimpiarErrores();
      return r;
    }
  }
  r.Seleccionados = int(documentos.size());
  // The names of the indexes are reserved from the start, so no document's file can take them.
  QStringList usados{QStringLiteral("index.csv"), QStringLiteral("index.json")};
  r.Estado = EstadoExportacion::Completa;
  for (int i = 0; i < documentos.size(); ++i) {
    DocumentoExportado& d = documentos[i];
    // The document at which the export is stopped does not enter the list, so the indexes hold
    // only those finished before it.
    if (aviso && !aviso(i, int(documentos.size()), d.IdDocumento)) {
      r.Estado = EstadoExportacion::Parada;
      break;
    }
    // A document without an image still gets its row in the indexes; the final count relies on one
    // row for each document selected.
    if (d.BaseDocumento.isEmpty()) {
      d.Estado = EstadoDocumentoExportado::SinImagen;
      ++r.SinImagen;
      r.Documentos.append(d);
      continue;
    }
    const QString ruta = RutaPaginas(d.BaseDocumento);
    // Both a path not found and a count that is not known come out as -1, and are listed below as
    // absent with 0 pages.
    d.Paginas = ruta.isEmpty() ? -1 : ContarPaginas(QString::number(d.IdDocumento), ruta);
    // FicherosDocumento judges its failures by the current run-time error, so nothing left from
    // locating or counting the pages may remain.
    Conexion.LimpiarErrores();
    LimpiarErrorEjecucion();
    if (d.Paginas <= 0) {
      d.Paginas = 0;
      d.Estado = EstadoDocumentoExportado::Ausente;
      ++r.Ausentes;
      r.Documentos.append(d);
      continue;
    }
    bool sinEspacio = false;
    QString detalle;
    if (!FicherosDocumento(d, ruta, carpeta, usados, d.Ficheros, sinEspacio, detalle)) {
      LimpiarErrorEjecucion();
      // The remaining documents would go to the same folder, so the export ends here. The failed
      // document is given in Fallido and is not listed in the indexes.
      if (sinEspacio) {
        r.Estado = EstadoExportacion::SinEspacio;
        r.Fallido = d.IdDocumento;
        r.FicheroFallido = detalle;
        break;
      }
      // A page that cannot be read now: the document is listed as absent.
      d.Ficheros.clear();
      d.Estado = EstadoDocumentoExportado::Ausente;
      ++r.Ausentes;
      r.Documentos.append(d);
      continue;
    }
    ++r.Exportados;
    r.Ficheros += int(d.Ficheros.size());
    r.Documentos.append(d);
  }

  // The index of what was written, also when the export stopped: the folder then says itself
  // how far it went.
  for (const auto& [nombre, datos] :
       {std::pair{QStringLiteral("index.csv"), IndiceCsv(r.Documentos)},
        std::pair{QStringLiteral("index.json"), IndiceJson(r.Documentos)}}) {
    if (EscribirEntero(PonerBarra(carpeta) + nombre, datos)) continue;
    // A write failure met earlier keeps its own file name in the result. For the same reason, when
    // both indexes fail, the first one is reported.
    if (r.Estado == EstadoExportacion::Completa || r.Estado == EstadoExportacion::Parada) {
      r.Estado = EstadoExportacion::SinEspacio;
      r.FicheroFallido = QDir::toNativeSeparators(PonerBarra(carpeta) + nombre);
    }
  }
  // Only a complete export is read back; the other outcomes already tell the caller that the
  // folder is partial.
  if (r.Estado != EstadoExportacion::Completa) return r;

  // Read back: the count and every file as the index has it.
  if (r.Documentos.size() != r.Seleccionados) {
    // Each pass of the loop above either adds one row or leaves the loop, so a difference here
    // means that some branch let a document go by without listing it.
    r.Estado = EstadoExportacion::Error;
    r.Motivo = MotivoExportacion::Comprobacion;
    r.Detalle = QStringLiteral("%1 / %2").arg(r.Documentos.size()).arg(r.Seleccionados);
    return r;
  }
  for (const DocumentoExportado& d : r.Documentos) {
    for (const FicheroExportado& f : d.Ficheros) {
      QByteArray huella;
      qint64 tamano = -1;
      // The files are read again from the folder, and a missing file, a different size or a
      // different hash all count as a failed check. The first one found ends it, with its document
      // in Fallido, and the exported files stay where they are.
      if (!HuellaFichero(PonerBarra(carpeta) + f.Nombre, huella, tamano) || huella != f.Sha256 ||
          tamano != f.Tamano) {
        r.Estado = EstadoExportacion::Error;
        r.Motivo = MotivoExportacion::Comprobacion;
        r.Fallido = d.IdDocumento;
        r.Detalle = QDir::toNativeSeparators(PonerBarra(carpeta) + f.Nombre);
        return r;
      }
    }
  }
  return r;
}
