// The whole document's PDF: every page as large as its source page, turned as its file asks,
// with the page's words laid unseen over it, read back with poppler's own tools.

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>

#include "data/TextosDocumentos.h"
#include "documents/PdfPaginas.h"
#include "support/LecturaPdf.h"

namespace {

// Synthetic pages are drawn in memory, encoded with a chosen density and, where needed, an EXIF
// turn, and saved in a temporary folder before EscribirPdfPaginas makes a PDF of them. The tests
// judge that PDF from outside: sizes, text and file structure in one test, rendered pixels in the
// other. Each data row passes through encoding, Fichero, export and checking in that order, since
// the exporter is given paths and not images.
QImage Pagina(int ancho, int alto, QImage::Format formato = QImage::Format_RGB32) {
  QImage img(ancho, alto, formato);
  img.fill(Qt::white);
  return img;
}

// A ppp of zero or less leaves the image's own density alone. Otherwise dots per inch become dots
// per metre, so 300 gives 300 / 0.0254, rounded to 11811.
QByteArray Escrita(QImage img, const char* formato, double ppp) {
  if (ppp > 0) {
    img.setDotsPerMeterX(qRound(ppp / 0.0254));
    img.setDotsPerMeterY(qRound(ppp / 0.0254));
  }
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, formato);
  w.write(img);
  return datos;
}

// A JPEG with an EXIF segment asking for `orientacion` (1 to 8), after its JFIF segment.
QByteArray ConOrientacion(const QByteArray& jpeg, int orientacion) {
  // The explicit lengths here and below matter: the literals hold NUL bytes, and a QByteArray
  // built without a length would stop at the first one.
  QByteArray exif("Exif\0\0", 6);
  exif += QByteArray("II*\0\x08\0\0\0", 8);                    // TIFF header, IFD at 8
  exif += QByteArray("\x01\0", 2);                             // one entry
  exif += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);           // Orientation, SHORT, 1
  // The header's II makes the numbers little-endian, so the value goes in the first byte and three
  // zeros fill the four-byte field.
  exif += char(orientacion);
  exif += QByteArray(3, '\0');
  exif += QByteArray(4, '\0');                                 // no next IFD
  // A segment's length counts its own two bytes but not the marker: 32 bytes of EXIF give 34,
  // written high byte first.
  const int largo = int(exif.size()) + 2;
  QByteArray app1 = QByteArray::fromHex("FFE1");
  app1.append(char(largo >> 8)).append(char(largo & 0xFF)).append(exif);
  // The input must start with the two-byte start marker and an APP0 segment, whose length sits at
  // bytes 4 and 5. That length counts itself, so 4 plus the usual 16 puts the insertion point at
  // 20. The quint8 casts keep bytes above 127 from turning negative.
  const int app0 = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
  return jpeg.left(app0) + app1 + jpeg.mid(app0);
}

QStringList Paginas(const QString& ruta) {
  QStringList r;
  // With a page range pdfinfo prints a numbered size line for each page, which is what the
  // expression below matches; without one it prints a single unnumbered line.
  const QString info = SalidaPoppler(QStringLiteral("pdfinfo"),
                                     {QStringLiteral("-f"), QStringLiteral("1"),
                                      QStringLiteral("-l"), QStringLiteral("99"), ruta});
  QRegularExpression e(QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"));
  for (auto it = e.globalMatch(info); it.hasNext();) {
    const auto m = it.next();
    // Rounding to whole points absorbs the fractions of A4: 595.2 x 841.92 becomes 595x842.
    r << QStringLiteral("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
  }
  return r;
}

}  // namespace

class TstPdfPaginas : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir m_dir;
  int m_n = 0;
  // The counter gives every row its own file, and tamanoYTexto reuses it to name the matching PDF.
  // The file is closed on return, so its bytes are on disk before anyone reads the path.
  QString Fichero(const QByteArray& datos) {
    const QString ruta = m_dir.filePath(QStringLiteral("p%1.img").arg(++m_n));
    QFile f(ruta);
    f.open(QIODevice::WriteOnly);
    f.write(datos);
    return ruta;
  }

 private slots:
  // Each exported page's size, in points, as pdfinfo gives it, and the words pdftotext finds.
  void tamanoYTexto_data() {
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<QString>("tamano");
    const QImage carta = Pagina(2550, 3300);
    const QImage a4 = Pagina(2480, 3508);
    QTest::newRow("letter JPEG at 300 dpi") << Escrita(carta, "jpeg", 300) << "612x792";
    // Taken at its word, 96 dpi would make this page 1912.5 x 2475 points; the expected size is
    // that of 300 dpi, 2550 / 300 * 72 = 612.
    QTest::newRow("letter JPEG drawn at 300, saying 96") << Escrita(carta, "jpeg", 96) << "612x792";
    QTest::newRow("A4 JPEG drawn at 300, saying 96") << Escrita(a4, "jpeg", 96) << "595x842";
    QTest::newRow("A4 grey JPEG at 200 dpi")
        << Escrita(Pagina(1654, 2339, QImage::Format_Grayscale8), "jpeg", 200) << "595x842";
    QTest::newRow("screen picture at 96 dpi") << Escrita(Pagina(800, 600), "jpeg", 96) << "600x450";
    // At 72 dpi a pixel is a point, so the stated density is expected to stand even for a page
    // this large.
    QTest::newRow("camera photo at 72 dpi") << Escrita(Pagina(4000, 3000), "jpeg", 72)
                                            << "4000x3000";
    QTest::newRow("one-bit A4 PNG at 300 dpi")
        << Escrita(Pagina(2480, 3508).convertToFormat(QImage::Format_Mono), "png", 300)
        << "595x842";
    QTest::newRow("A4 PNG drawn at 300, saying 96") << Escrita(a4, "png", 96) << "595x842";
    QTest::newRow("landscape letter JPEG turned by EXIF")
        << ConOrientacion(Escrita(Pagina(3300, 2550), "jpeg", 300), 6) << "612x792";
  }
  void tamanoYTexto() {
    QFETCH(QByteArray, datos);
    QFETCH(QString, tamano);
    const QString pagina = Fichero(datos);
    // Words as recognition keeps them: boxes in the pixels of the page as seen.
    QImageReader lector(pagina);
    lector.setAutoTransform(true);
    QSize visto = lector.size();
    // QImageReader gives the stored size, before any turn. Every transformation with a quarter
    // turn includes the Rotate90 bit, so this one test also covers 270 degrees and the mirrored
    // turns.
    if (lector.transformation() & QImageIOHandler::TransformationRotate90) visto.transpose();
    const int h = visto.height() / 40;
    const QList<PalabraPagina> palabras = {
        {QStringLiteral("procesado"), QRect(visto.width() / 10, visto.height() / 10, h * 5, h)},
        {QStringLiteral("Lleida"), QRect(visto.width() / 10 + h * 6, visto.height() / 10, h * 3, h)},
        {QStringLiteral("año"), QRect(visto.width() / 10, visto.height() / 2, h * 2, h)}};
    const QString destino = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(m_n));
    // The same picture goes in twice, but only the first page carries words; the second must still
    // come out at the same size with an empty entry.
    QCOMPARE(EscribirPdfPaginas({pagina, pagina}, destino, nullptr, {},
                                {CodificarPalabras(visto, palabras), {}}),
             ResultadoPdfPaginas::Escrito);
    QCOMPARE(Paginas(destino), (QStringList{tamano, tamano}));
    const QString texto = TextoPdf(destino);
    for (const char* w : {"procesado", "Lleida", "año"})
      QVERIFY2(texto.contains(QString::fromUtf8(w)), qPrintable(texto));
    QVERIFY(EjecutarPoppler(QStringLiteral("qpdf"), {QStringLiteral("--check"), destino}));
  }

  // The turn an EXIF orientation asks for is the one drawn: a black corner at the top left of
  // the stored picture lands where the turn puts it.
  void orientacion_data() {
    QTest::addColumn<int>("orientacion");
    QTest::addColumn<QPoint>("esquina");  // 0/1 for left/right, top/bottom of the page
    QTest::newRow("1 as stored") << 1 << QPoint(0, 0);
    QTest::newRow("2 mirrored") << 2 << QPoint(1, 0);
    QTest::newRow("3 half turn") << 3 << QPoint(1, 1);
    QTest::newRow("4 flipped") << 4 << QPoint(0, 1);
    QTest::newRow("5 transposed") << 5 << QPoint(0, 0);
    QTest::newRow("6 quarter turn clockwise") << 6 << QPoint(1, 0);
    QTest::newRow("7 transversed") << 7 << QPoint(1, 1);
    QTest::newRow("8 quarter turn anticlockwise") << 8 << QPoint(0, 1);
  }
  void orientacion() {
    QFETCH(int, orientacion);
    QFETCH(QPoint, esquina);
    QImage img = Pagina(600, 400);
    // The temporary painter ends with this statement, so the image is no longer being painted when
    // it is encoded.
    QPainter(&img).fillRect(0, 0, 100, 100, Qt::black);
    const QString pagina = Fichero(ConOrientacion(Escrita(img, "jpeg", 100), orientacion));
    const QString destino = m_dir.filePath(QStringLiteral("giro%1.pdf").arg(orientacion));
    QCOMPARE(EscribirPdfPaginas({pagina}, destino), ResultadoPdfPaginas::Escrito);
    const QString png = m_dir.filePath(QStringLiteral("giro%1").arg(orientacion));
    // The -singlefile option keeps the page number out of the output name, and pdftoppm adds .png
    // itself, hence the bare name above.
    QVERIFY(EjecutarPoppler(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"),
                             QStringLiteral("-singlefile"), destino, png}));
    const QImage dibujo(png + QStringLiteral(".png"));
    QVERIFY(!dibujo.isNull());
    const bool girada = orientacion >= 5;
    // Orientations 1 and 5, 2 and 6, 3 and 7, 4 and 8 put the corner in the same place; the page's
    // shape tells each pair apart.
    QCOMPARE(dibujo.width() < dibujo.height(), girada);
    // Sampling one pixel in from the edge avoids the blended border. In a drawing 120 wide, x is 1
    // or 118, and the opposite point checked last is 118 or 1.
    const int x = esquina.x() ? dibujo.width() - 2 : 1;
    const int y = esquina.y() ? dibujo.height() - 2 : 1;
    QVERIFY2(qGray(dibujo.pixel(x, y)) < 80, qPrintable(QString::number(qGray(dibujo.pixel(x, y)))));
    QVERIFY(qGray(dibujo.pixel(dibujo.width() - 1 - x, dibujo.height() - 1 - y)) > 200);
  }
};

// No GUI application is needed, since the only painting is a filled rectangle on a QImage.
QTEST_GUILESS_MAIN(TstPdfPaginas)
#include "tst_pdfpaginas.moc"
