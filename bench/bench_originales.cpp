// Imported files kept as their originals (volumes/OriginalesDocumento.h), four goals:
//
// 1. Import of a 100-page text PDF (documents/ImportacionPaginas: the file read through, each
//    page measured and its text and words taken, then GrabarPaginas storing the original and the
//    pages' references) against copying the file into the volume (GrabarPaginas of the file as
//    one row) plus `pdftotext` of it. Goal: within 1.5x.
// 2. Stored size of a born-digital PDF: what the document's rows hold, against the file. Goal:
//    at most 1.05x (a note; no time).
// 3. Showing a page of a stored PDF original at screen size, from nothing held in memory: the
//    page's row and the original read out of the volume, the page drawn fitted to a box 900
//    pixels wide (PrepararImagen, as the viewer does) against `pdftoppm -scale-to-x 900` of the
//    same page of the file. Goal: within 1.2x.
// 4. Turning to the next page of that document (the original already read and open) against the
//    next page of the same document stored as pictures, as imports stored PDF pages before
//    (drawn at 300 dpi, JPEG quality 85), both read out of the volume and fitted to the same box.
//    Goal: no slower (1.0x).
//
// The PDF is made here with the toolkit's PDF writer: A4 pages of text in Liberation Serif, a
// heading and four paragraphs each. KARVOLENTA_BENCH_RONDAS sets the rounds (5).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "ArchivoBench.h"
#include "Medicion.h"
#include "documents/ImportacionPaginas.h"
#include "documents/VisorDocumento.h"
#include "volumes/LectorPagina.h"
#include "volumes/OriginalesDocumento.h"

namespace {

constexpr int Paginas = 100;

bool EscribirPdf(const QString& ruta) {
  QPdfWriter pdf(ruta);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(300);
  pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  QPainter p;
  if (!p.begin(&pdf)) return false;
  const QString parrafo = QStringLiteral(
      "Benvolguts senyors, per la present els comuniquem que la factura número %1 del mes "
      "passat queda pendent de pagament. Els preguem que en facin l'abonament dins del termini "
      "de trenta dies. Estimados señores, les rogamos que revisen el documento adjunto y nos "
      "hagan llegar sus observaciones antes de la próxima reunión del consejo. ");
  const QRect area = p.viewport();
  for (int n = 1; n <= Paginas; ++n) {
    if (n > 1) pdf.newPage();
    QFont titulo(QStringLiteral("Liberation Sans"));
    titulo.setPixelSize(70);
    titulo.setBold(true);
    p.setFont(titulo);
    p.drawText(QRect(0, 0, area.width(), 120), Qt::AlignLeft, QStringLiteral("Expedient %1").arg(n));
    QFont texto(QStringLiteral("Liberation Serif"));
    texto.setPixelSize(42);
    p.setFont(texto);
    QString cos;
    for (int k = 0; k < 4; ++k) cos += parrafo.arg(n * 100 + k) + QStringLiteral("\n\n");
    p.drawText(QRect(0, 160, area.width(), 2800), Qt::TextWordWrap, cos);
  }
  return p.end();
}

qint64 BytesDocumento(qint64 id) {
  bd::Conexion v;
  if (v.Abrir(RutaVolumenes() + NombreVolumen(0)) != bd::Apertura::Abierta) return -1;
  return v.Escalar(QStringLiteral("select sum(length(datos)) from imgpedidos where iddocumento=?"),
                   {id})
      .toLongLong();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"temp", "entrada", "paginas"});
  QGuiApplication app(argc, argv);
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  if (!banco::ArchivoParaPantalla(dir.path())) return 1;
  if (!GrabarParametro(1002, QStringLiteral("1000000000000"))) return 1;
  const int rondas = qMax(1, qEnvironmentVariableIntValue("KARVOLENTA_BENCH_RONDAS"));
  const int r = qEnvironmentVariableIsSet("KARVOLENTA_BENCH_RONDAS") ? rondas : 5;
  const QString pdf = dir.filePath(QStringLiteral("entrada/texto.pdf"));
  if (!EscribirPdf(pdf)) return 1;
  const QString paginas = dir.filePath(QStringLiteral("paginas"));
  medicion::Cabecera();
  bool ok = true;
  qint64 siguiente = 1000;

  // 1. Import.
  {
    medicion::Caso c;
    c.nombre = "import of a 100-page text PDF (original kept)";
    c.piso = "file copied into the volume + pdftotext";
    c.rondas = r;
    c.objetivo = 1.5;
    c.prepararSujeto = [&] { return banco::Vaciar(paginas); };
    c.sujeto = [&] {
      const ResultadoImportacion i = ImportarFicheros({pdf}, paginas, 0);
      if (i.Fallo != FalloImportacion::Ninguno) return false;
      QStringList ficheros;
      for (const PaginaNueva& p : i.Paginas) ficheros << p.Fichero;
      // Within the save's transaction on the main database, as the document screen stores.
      QString volumen;
      return Conexion.IniciarTransaccion() &&
             GrabarPaginas(QString::number(++siguiente), volumen, true, ficheros) &&
             Conexion.Confirmar();
    };
    c.ancla = [&] {
      QString volumen;
      return Conexion.IniciarTransaccion() &&
             GrabarPaginas(QString::number(++siguiente), volumen, true, {pdf}) &&
             Conexion.Confirmar() &&
             banco::Ejecutar(QStringLiteral("pdftotext"), {pdf, dir.filePath(QStringLiteral("t.txt"))});
    };
    ok = medicion::Medir(c) && ok;
  }

  // 2. Stored size.
  const qint64 id = ++siguiente;
  {
    const ResultadoImportacion i = ImportarFicheros({pdf}, paginas, 0);
    QStringList ficheros;
    for (const PaginaNueva& p : i.Paginas) ficheros << p.Fichero;
    QString volumen;
    if (i.Fallo != FalloImportacion::Ninguno ||
        !GrabarPaginas(QString::number(id), volumen, true, ficheros))
      return 1;
    const qint64 guardado = BytesDocumento(id);
    const qint64 fuente = QFileInfo(pdf).size();
    medicion::Nota(QStringLiteral("stored size of a born-digital PDF of %1 pages: %2 bytes for a "
                                  "file of %3 bytes, %4x (goal at most 1.05x)")
                       .arg(Paginas)
                       .arg(guardado)
                       .arg(fuente)
                       .arg(double(guardado) / double(fuente), 0, 'f', 3));
  }

  // The same document as before originals were kept: each page drawn at 300 dpi into a JPEG.
  const qint64 comoAntes = ++siguiente;
  {
    if (!banco::Vaciar(paginas)) return 1;
    QStringList ficheros;
    for (int n = 1; n <= 12; ++n) {
      QByteArray datos;
      if (LeerImagen(QString::number(id), RutaVolumenes() + NombreVolumen(0), datos, nullptr, n) !=
          LecturaImagen::Leida)
        return 1;
      const QImage imagen = LectorPagina(datos).LeerResolucion(300);
      const QString f = paginas + QStringLiteral("/antes-%1.jpg").arg(n);
      QImageWriter w(f, "jpeg");
      w.setQuality(85);
      if (!w.write(imagen)) return 1;
      ficheros << f;
    }
    QString volumen;
    if (!GrabarPaginas(QString::number(comoAntes), volumen, true, ficheros)) return 1;
  }
  // A box 900 pixels wide, as tall as a screen of 1024 x 768 leaves it.
  const QSize caja(900 * 15, 560 * 15);
  const QString volumen = RutaVolumenes() + NombreVolumen(0);
  const auto mostrar = [&](qint64 documento, int pagina) {
    QByteArray datos;
    if (LeerImagen(QString::number(documento), volumen, datos, nullptr, pagina) !=
        LecturaImagen::Leida)
      return false;
    return PrepararImagen(datos, QStringLiteral("pagina"), caja, 1.0).Correcta;
  };

  // 3. A page shown from nothing held.
  {
    int pagina = 0;
    medicion::Caso c;
    c.nombre = "page of a stored PDF original shown at screen size (900 px wide, cold)";
    c.piso = "pdftoppm -scale-to-x 900 of that page";
    c.rondas = r;
    c.objetivo = 1.2;
    c.prepararSujeto = [&] {
      SoltarVolumenes();
      OlvidarOriginales();
      pagina = pagina % Paginas + 1;
      return true;
    };
    c.sujeto = [&] { return mostrar(id, pagina); };
    c.ancla = [&] {
      return banco::Ejecutar(QStringLiteral("pdftoppm"),
                             {QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"),
                              QString::number(pagina), QStringLiteral("-scale-to-x"),
                              QStringLiteral("900"), QStringLiteral("-scale-to-y"),
                              QStringLiteral("-1"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                              pdf, dir.filePath(QStringLiteral("ppm"))});
    };
    ok = medicion::Medir(c) && ok;
  }

  // 4. The next page.
  {
    int a = 0, b = 0;
    medicion::Caso c;
    c.nombre = "next page of a stored PDF original (900 px wide)";
    c.piso = "next page stored as a 300 dpi JPEG, as imports did";
    c.rondas = r;
    c.pasos = 6;
    c.objetivo = 1.0;
    c.sujeto = [&] {
      a = a % 12 + 1;
      return mostrar(id, a);
    };
    c.ancla = [&] {
      b = b % 12 + 1;
      return mostrar(comoAntes, b);
    };
    ok = medicion::Medir(c) && ok;
  }
  SoltarVolumenes();
  Conexion.Cerrar();
  return ok ? 0 : 1;
}
