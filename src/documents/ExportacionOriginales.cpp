/*
 * Turns page files that hold a reference to an original into what printing and export need: the
 * original's bytes, a JPEG drawn from the page, or one PDF joined from several pages. The start of
 * a page file is read and tested for being a reference; the drawing functions then leave picture
 * files as they are, while the PDF functions return false for them. Output goes through QSaveFile,
 * so a destination takes its new content only when commit succeeds. Failed drawings and writes set
 * the current run-time error, which the caller can show.
 */
#include "documents/ExportacionOriginales.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

#include "base/Errores.h"
#include "base/Estado.h"
#include "platform/FicherosPrivados.h"
#include "platform/UnionPdf.h"
#include "volumes/LectorPagina.h"

namespace {

constexpr int ErrorImagenNoValida = 481;
// Drawn pages are born digital: sharp letters and thin lines want a high quality.
constexpr int CalidadDibujadas = 92;

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// Reads at most 8192 bytes, which is what the reference test works on, so a 3 MB picture costs
// only 8 KB here. A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray LeerPequeno(const QString& fichero) {
  QFile f(fichero);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(8192);
}

// Picks the message by why the page could not be read: one text for ConClave, with the name added
// after a colon, one for NoDisponible and a third for every other state, both with the name put in
// their placeholder.
void FalloPagina(const ReferenciaOriginal& r, EstadoPagina estado) {
  PonerErrorEjecucion(ErrorImagenNoValida,
                      estado == EstadoPagina::ConClave
                          ? Traduccion.SustMen(324, 12) + QStringLiteral(": ") + r.Original.Nombre
                          : Traduccion.SustMen(324, estado == EstadoPagina::NoDisponible ? 1 : 2)
                                .arg(r.Original.Nombre));
}

// The page drawn and written as a JPEG into `destino`.
bool Dibujar(const QByteArray& datos, const QString& destino) {
  LectorPagina lector(datos);
  QImage imagen = lector.LeerResolucion(PppPaginasDibujadas);
  if (imagen.isNull()) {
    FalloPagina(lector.Referencia(), lector.Estado());
    return false;
  }
  // Only PDF pages get the resolution stamped, because they were drawn at it: 300 / 0.0254 rounds
  // to 11811 dots per metre. A page from a picture original keeps the resolution it came with.
  if (lector.EsPdf()) {
    const int puntosMetro = qRound(PppPaginasDibujadas / 0.0254);
    imagen.setDotsPerMeterX(puntosMetro);
    imagen.setDotsPerMeterY(puntosMetro);
  }
  QSaveFile f(destino);
  if (!f.open(QIODevice::WriteOnly)) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                        f.errorString() + QStringLiteral(": ") + Nativa(destino));
    return false;
  }
  QImageWriter escritor(&f, "jpeg");
  escritor.setQuality(CalidadDibujadas);
  if (!escritor.write(imagen) || !f.commit()) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                        escritor.errorString() + QStringLiteral(": ") + Nativa(destino));
    return false;
  }
  return true;
}

}  // namespace

// `referencia` is written only on success, so a caller's value survives a false result.
bool PaginaDeOriginal(const QString& fichero, ReferenciaOriginal* referencia) {
  ReferenciaOriginal r;
  if (!LeerReferencia(LeerPequeno(fichero), &r)) return false;
  if (referencia) *referencia = r;
  return true;
}

QString ExtensionOriginal(const DatosOriginal& o) {
  if (o.Tipo == QLatin1String("application/pdf")) return QStringLiteral("pdf");
  if (o.Tipo == QLatin1String("image/tiff")) return QStringLiteral("tif");
  if (o.Tipo == QLatin1String("image/png")) return QStringLiteral("png");
  return QStringLiteral("jpg");
}

bool EscribirOriginal(const ReferenciaOriginal& r, const QString& destino) {
  QByteArray bytes;
  const LecturaOriginal lectura = LeerOriginal(r.Original, bytes, true);
  if (lectura != LecturaOriginal::Leido) {
    PonerErrorEjecucion(
        ErrorImagenNoValida,
        Traduccion.SustMen(324, lectura == LecturaOriginal::Danado ? 2 : 1).arg(r.Original.Nombre));
    return false;
  }
  // The order inside the condition matters: open, restrict access, write, commit. A short write
  // counts as a failure, and the temporary file is then dropped without touching `destino`.
  QSaveFile f(destino);
  // The user's alone, or the shared folder's, before any byte of the document is in.
  if (!f.open(QIODevice::WriteOnly) || !AplicarPermisosCarpeta(f) ||
      f.write(bytes) != bytes.size() || !f.commit()) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                        f.errorString() + QStringLiteral(": ") + Nativa(destino));
    f.cancelWriting();
    return false;
  }
  return true;
}

bool DibujarPaginaEnFichero(const QString& fichero) {
  QFile f(fichero);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray datos = f.read(8192);
  // Closed before drawing, because Dibujar replaces this same file and Windows does not let an
  // open file be replaced.
  f.close();
  if (!EsReferenciaOriginal(datos)) return true;
  return Dibujar(datos, fichero);
}

QStringList PaginasDibujadas(const QStringList& ficheros, const QString& carpeta) {
  QStringList salida;
  // The result keeps the order and number of the input: pages [picture, reference, picture] give
  // [same path, new JPEG, same path]. One failed page empties the whole result, so a partial list
  // is not handed on.
  for (const QString& fichero : ficheros) {
    const QByteArray datos = LeerPequeno(fichero);
    if (!EsReferenciaOriginal(datos)) {
      salida.append(fichero);
      continue;
    }
    const QString destino =
        CrearFicheroPrivado(carpeta, QStringLiteral("dibujada-"), QStringLiteral(".jpg"));
    if (destino.isEmpty() || !Dibujar(datos, destino)) {
      if (destino.isEmpty()) PonerErrorEjecucion(ErrorAccesoFichero, Nativa(carpeta));
      return {};
    }
    salida.append(destino);
  }
  return salida;
}

bool TodasDePdf(const QStringList& ficheros) {
  // No pages means false, so an empty document is not sent to UnirPaginasPdf.
  if (ficheros.isEmpty()) return false;
  for (const QString& fichero : ficheros) {
    ReferenciaOriginal r;
    if (!PaginaDeOriginal(fichero, &r) || r.Original.Tipo != QLatin1String("application/pdf"))
      return false;
  }
  return true;
}

bool UnirPaginasPdf(const QStringList& ficheros, const QString& destino) {
  QList<pdf::PaginaUnion> paginas;
  // Originals already read, by SHA-256. Ten pages of one PDF read it once, and the ten entries
  // share the same bytes through Qt's implicit sharing.
  QHash<QByteArray, QByteArray> leidos;
  for (const QString& fichero : ficheros) {
    ReferenciaOriginal r;
    if (!PaginaDeOriginal(fichero, &r)) return false;
    auto it = leidos.find(r.Original.Sha256);
    if (it == leidos.end()) {
      QByteArray bytes;
      const LecturaOriginal lectura = LeerOriginal(r.Original, bytes);
      if (lectura != LecturaOriginal::Leido) {
        PonerErrorEjecucion(ErrorImagenNoValida,
                            Traduccion.SustMen(324, lectura == LecturaOriginal::Danado ? 2 : 1)
                                .arg(r.Original.Nombre));
        return false;
      }
      it = leidos.insert(r.Original.Sha256, bytes);
    }
    paginas.append(pdf::PaginaUnion{*it, ClaveOriginal(r.Original.Sha256), r.Pagina});
  }
  QString error;
  const QByteArray pdf = pdf::UnirPaginas(paginas, &error);
  // An empty result is how the join reports failure, with its reason in `error`; `destino` has not
  // been opened yet at this point.
  if (pdf.isEmpty()) {
    PonerErrorEjecucion(ErrorImagenNoValida, error);
    return false;
  }
  QSaveFile f(destino);
  if (!f.open(QIODevice::WriteOnly) || !AplicarPermisosCarpeta(f) || f.write(pdf) != pdf.size() ||
      !f.commit()) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                        f.errorString() + QStringLiteral(": ") + Nativa(destino));
    f.cancelWriting();
    return false;
  }
  return true;
}
