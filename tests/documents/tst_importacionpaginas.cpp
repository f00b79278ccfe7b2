// Pages taken from files, as ImportarFicheros makes them, on files each test writes itself: a
// JPEG kept byte for byte, a PNG with transparency, a TIFF of three pages (8-bit colour, 16-bit
// grey, 1 bit) written with libtiff, a PDF with text and a picture per page written with the
// toolkit's PDF writer. Then the damaged and refused files, each naming its file and page with
// the pages before it left to the caller, the document's page limit, a stop, and the "Ins.
// Fitxer" dialog path with its busy window and its keep-or-drop question.

#include <tiffio.h>

#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "data/TextosDocumentos.h"
#include "documents/Adquisicion.h"
#include "documents/ImportacionPaginas.h"
#include "volumes/LectorPagina.h"
#include "documents/VigiaModales.h"
#include "support/Entorno.h"
#include "support/Permisos.h"

namespace {

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

bool Guardar(const QImage& imagen, const QString& ruta, const char* formato) {
  QImageWriter w(ruta, formato);
  return w.write(imagen);
}

// A TIFF page as libtiff is given it: raw rows of samples.
struct PaginaTiff {
  int ancho = 0, alto = 0;
  int muestras = 1;  // samples per pixel
  int bits = 8;      // bits per sample
  int fotometrica = PHOTOMETRIC_MINISBLACK;
  std::function<void(int y, uchar* fila)> fila;
};

bool EscribirTiff(const QString& ruta, const QList<PaginaTiff>& paginas) {
  TIFF* t = TIFFOpen(QFile::encodeName(ruta).constData(), "w");
  if (!t) return false;
  for (int n = 0; n < paginas.size(); ++n) {
    const PaginaTiff& p = paginas.at(n);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.ancho);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.alto);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.muestras);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.fotometrica);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, n, int(paginas.size()));
    QByteArray fila(TIFFScanlineSize(t), '\0');
    for (int y = 0; y < p.alto; ++y) {
      p.fila(y, reinterpret_cast<uchar*>(fila.data()));
      if (TIFFWriteScanline(t, fila.data(), y, 0) < 0) {
        TIFFClose(t);
        return false;
      }
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return true;
}

// Three pages: colour (left red, right blue), 16-bit grey (0x8080), one bit (left black).
bool TiffTresPaginas(const QString& ruta) {
  PaginaTiff color{120, 80, 3, 8, PHOTOMETRIC_RGB, [](int, uchar* f) {
                     for (int x = 0; x < 120; ++x) {
                       f[3 * x] = x < 60 ? 255 : 0;
                       f[3 * x + 1] = 0;
                       f[3 * x + 2] = x < 60 ? 0 : 255;
                     }
                   }};
  PaginaTiff gris{100, 60, 1, 16, PHOTOMETRIC_MINISBLACK, [](int, uchar* f) {
                    auto* m = reinterpret_cast<quint16*>(f);
                    for (int x = 0; x < 100; ++x) m[x] = 0x8080;
                  }};
  PaginaTiff bit{64, 40, 1, 1, PHOTOMETRIC_MINISWHITE, [](int, uchar* f) {
                   // Min-is-white: a set bit is black; the left half is black.
                   for (int b = 0; b < 8; ++b) f[b] = b < 4 ? 0xFF : 0x00;
                 }};
  return EscribirTiff(ruta, {color, gris, bit});
}

// A PDF of `paginas` A4 pages, each with a line "Pagina N Karvolenta" and a coloured picture.
bool Pdf(const QString& ruta, int paginas, const QPageSize& tamano = QPageSize(QPageSize::A4)) {
  QPdfWriter pdf(ruta);
  pdf.setPageSize(tamano);
  pdf.setResolution(300);
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p;
  if (!p.begin(&pdf)) return false;
  QImage foto(200, 150, QImage::Format_RGB32);
  for (int n = 1; n <= paginas; ++n) {
    if (n > 1) pdf.newPage();
    foto.fill(QColor::fromHsv((n * 40) % 360, 200, 220));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(60);
    p.setFont(f);
    p.drawText(QPoint(200, 300), QStringLiteral("Pagina %1 Karvolenta").arg(n));
    p.drawImage(QRect(200, 500, 800, 600), foto);
  }
  return p.end();
}

// The page a file of the import stands for, drawn at its own size by the page reader.
QImage Decodificar(const QString& ruta) { return LectorPagina(Leer(ruta)).Leer(); }

// The original the page refers to, as this process can read it before it is stored.
QByteArray OriginalDe(const QString& pagina, ReferenciaOriginal* r = nullptr) {
  ReferenciaOriginal propia;
  if (!r) r = &propia;
  if (!LeerReferencia(Leer(pagina), r)) return "no es referencia";
  QByteArray bytes;
  if (LeerOriginal(r->Original, bytes, true) != LecturaOriginal::Leido) return "no legible";
  return bytes;
}

// Files in the folder whose name is a page's.
QStringList Restos(const QString& carpeta) {
  QStringList nombres = QDir(carpeta).entryList({QStringLiteral("pagina-*")}, QDir::Files);
  nombres.sort();
  return nombres;
}

}  // namespace

class TstImportacionPaginas : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_datos;    // the files imported
  QString m_paginas;  // the pages made

  QString Ruta(const QString& nombre) const { return m_datos + QLatin1Char('/') + nombre; }

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    m_datos = m_entorno->Carpeta() + QStringLiteral("/datos");
    m_paginas = m_entorno->Carpeta() + QStringLiteral("/paginas");
    QVERIFY(QDir().mkpath(m_datos));
    QVERIFY(QDir().mkpath(m_paginas));
  }
  void cleanup() { m_entorno.reset(); }

  // Every format in one import, in the order given: the pages come in that order, each stored
  // in the form its kind calls for, private to the user.
  void cadaFormatoEnSuOrden() {
    QImage foto(90, 70, QImage::Format_RGB32);
    foto.fill(QColor(30, 140, 60));
    QVERIFY(Guardar(foto, Ruta(QStringLiteral("foto.jpg")), "jpeg"));
    // Half transparent, half opaque red.
    QImage alfa(80, 50, QImage::Format_ARGB32);
    alfa.fill(Qt::transparent);
    for (int y = 0; y < 50; ++y)
      for (int x = 40; x < 80; ++x) alfa.setPixel(x, y, qRgba(255, 0, 0, 255));
    QVERIFY(Guardar(alfa, Ruta(QStringLiteral("alfa.png")), "png"));
    QVERIFY(TiffTresPaginas(Ruta(QStringLiteral("tres.tif"))));
    QImage linea(48, 32, QImage::Format_Mono);
    linea.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    linea.fill(0);
    for (int y = 0; y < 32; ++y) linea.setPixel(5, y, 1);
    QVERIFY(Guardar(linea, Ruta(QStringLiteral("linea.png")), "png"));
    QVERIFY(Pdf(Ruta(QStringLiteral("texto.pdf")), 2));

    const QStringList ficheros{Ruta(QStringLiteral("foto.jpg")), Ruta(QStringLiteral("alfa.png")),
                               Ruta(QStringLiteral("tres.tif")), Ruta(QStringLiteral("linea.png")),
                               Ruta(QStringLiteral("texto.pdf"))};
    QList<AvanceImportacion> avances;
    const ResultadoImportacion r =
        ImportarFicheros(ficheros, m_paginas, 0, [&](const AvanceImportacion& a) {
          avances.append(a);
          return true;
        });
    QCOMPARE(r.Fallo, FalloImportacion::Ninguno);
    QCOMPARE(r.Paginas.size(), 8);
    for (const PaginaNueva& p : r.Paginas) {
      QVERIFY2(p.Fichero.startsWith(m_paginas), qPrintable(p.Fichero));
      QCOMPARE(ModoPermisos(p.Fichero), 0600);
    }
    QCOMPARE(Restos(m_paginas).size(), 8);

    // The JPEG byte for byte, as its page.
    QVERIFY(r.Paginas[0].Fichero.endsWith(QLatin1String(".jpg")));
    QCOMPARE(Leer(r.Paginas[0].Fichero), Leer(ficheros[0]));
    // Every other file is kept byte for byte as the original its pages refer to, with its name,
    // type, size and SHA-256; nothing is drawn at import.
    const QList<int> deFichero{0, 1, 2, 2, 2, 3, 4, 4};
    const QStringList tipos{"image/jpeg", "image/png", "image/tiff", "image/png",
                            "application/pdf"};
    for (int i = 1; i < r.Paginas.size(); ++i) {
      QVERIFY(r.Paginas[i].Fichero.endsWith(QLatin1String(".ref")));
      ReferenciaOriginal ref;
      QCOMPARE(OriginalDe(r.Paginas[i].Fichero, &ref), Leer(ficheros[deFichero[i]]));
      const QFileInfo fuente(ficheros[deFichero[i]]);
      QCOMPARE(ref.Original.Nombre, fuente.fileName());
      QCOMPARE(ref.Original.Tamano, fuente.size());
      QCOMPARE(ref.Original.Tipo, tipos[deFichero[i]]);
      QCOMPARE(ref.Original.Sha256,
               QCryptographicHash::hash(Leer(ficheros[deFichero[i]]), QCryptographicHash::Sha256)
                   .toHex());
      QCOMPARE(ref.Numero, 0);
    }
    QCOMPARE(Decodificar(r.Paginas[0].Fichero).size(), QSize(90, 70));

    // Transparency on white paper.
    const QImage pAlfa = Decodificar(r.Paginas[1].Fichero);
    QCOMPARE(pAlfa.size(), QSize(80, 50));
    QVERIFY(!pAlfa.hasAlphaChannel());
    QVERIFY(qGray(pAlfa.pixel(10, 25)) > 245);
    QVERIFY(qRed(pAlfa.pixel(60, 25)) > 230 && qGreen(pAlfa.pixel(60, 25)) < 30);

    // The TIFF's three pages, each page of the file in its order: colour, grey, 1 bit.
    const QImage t1 = Decodificar(r.Paginas[2].Fichero);
    QCOMPARE(t1.size(), QSize(120, 80));
    QVERIFY(qRed(t1.pixel(20, 40)) > 230 && qBlue(t1.pixel(100, 40)) > 230);
    const QImage t2 = Decodificar(r.Paginas[3].Fichero);
    QCOMPARE(t2.size(), QSize(100, 60));
    QVERIFY(qAbs(qGray(t2.pixel(50, 30)) - 128) <= 2);
    const QImage t3 = Decodificar(r.Paginas[4].Fichero);
    QCOMPARE(t3.size(), QSize(64, 40));
    QCOMPARE(qGray(t3.pixel(10, 10)), 0);
    QCOMPARE(qGray(t3.pixel(50, 10)), 255);

    // A 1-bit PNG is exact.
    const QImage pLinea = Decodificar(r.Paginas[5].Fichero);
    QCOMPARE(qGray(pLinea.pixel(5, 3)), 0);
    QCOMPARE(qGray(pLinea.pixel(6, 3)), 255);

    // The PDF's pages at 300 dpi, with their own text and words where they are on the image.
    for (int n = 0; n < 2; ++n) {
      const PaginaNueva& p = r.Paginas[6 + n];
      const QImage img = Decodificar(p.Fichero);
      // A4 at 300 dpi, give or take the rounding of the page's size in points.
      QVERIFY2(qAbs(img.width() - 2480) <= 1 && qAbs(img.height() - 3508) <= 1,
               qPrintable(QStringLiteral("%1x%2").arg(img.width()).arg(img.height())));
      QVERIFY2(p.Texto.contains(QStringLiteral("Pagina %1 Karvolenta").arg(n + 1)),
               qPrintable(p.Texto));
      QSize tamano;
      QList<PalabraPagina> palabras;
      QVERIFY(DecodificarPalabras(p.Palabras, tamano, palabras));
      QCOMPARE(tamano, img.size());
      QCOMPARE(palabras.size(), 3);
      QCOMPARE(palabras[0].Texto, QStringLiteral("Pagina"));
      // Drawn with its baseline at (200, 300) in 300 dpi units: the box sits just above it.
      const QRect c = palabras[0].Caja;
      QVERIFY2(c.left() >= 190 && c.left() <= 215 && c.bottom() >= 280 && c.bottom() <= 320 &&
                   c.height() >= 30 && c.height() <= 90,
               qPrintable(QStringLiteral("%1,%2 %3x%4").arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height())));
      // The picture is on the page.
      const QRgb foto = img.pixel(600, 800);
      QVERIFY(qAbs(qRed(foto) - qGreen(foto)) > 40 || qAbs(qGreen(foto) - qBlue(foto)) > 40);
    }

    // Progress went file by file, and page by page within the PDF and the TIFF.
    QCOMPARE(avances.first().Fichero, 1);
    QCOMPARE(avances.first().Ficheros, 5);
    bool visto = false;
    for (const AvanceImportacion& a : avances)
      if (a.Fichero == 3 && a.Pagina == 2 && a.Paginas == 3) visto = true;
    QVERIFY(visto);
    QCOMPARE(avances.last().Fichero, 5);
    QCOMPARE(avances.last().Pagina, 2);
    QCOMPARE(avances.last().Paginas, 2);
  }

  // A failure names its file and page; the pages made before it stay for the caller to keep or
  // drop, and nothing else is left in the folder.
  void fallos_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("existentes");
    QTest::addColumn<int>("fallo");
    QTest::addColumn<int>("pagina");
    QTest::addColumn<int>("hechas");
    QTest::addColumn<QString>("texto");
    const auto F = [](FalloImportacion f) { return int(f); };
    // A good page first (from its own file) in every case, then the bad file.
    QTest::newRow("pdf malmès") << "pdf-malmes" << 0 << F(FalloImportacion::PdfDanado) << 0 << 1
                                << "no es pot llegir com a PDF";
    QTest::newRow("pdf amb contrasenya") << "pdf-clau" << 0 << F(FalloImportacion::PdfConClave) << 0
                                         << 1 << "protegit amb una contrasenya";
    QTest::newRow("tiff tallat") << "tiff-tallat" << 0 << F(FalloImportacion::PaginaDanada) << 3
                                 << 3 << "La pàgina 3 del fitxer";
    QTest::newRow("soroll .pdf") << "soroll.pdf" << 0 << F(FalloImportacion::PdfDanado) << 0 << 1
                                 << "no es pot llegir com a PDF";
    QTest::newRow("soroll .tif") << "soroll.tif" << 0 << F(FalloImportacion::PaginaDanada) << 0 << 1
                                 << "La imatge del fitxer";
    QTest::newRow("soroll .png") << "soroll.png" << 0 << F(FalloImportacion::PaginaDanada) << 0 << 1
                                 << "La imatge del fitxer";
    QTest::newRow("soroll .jpg") << "soroll.jpg" << 0 << F(FalloImportacion::PaginaDanada) << 0 << 1
                                 << "La imatge del fitxer";
    QTest::newRow("soroll .doc") << "soroll.doc" << 0 << F(FalloImportacion::FormatoDesconocido)
                                 << 0 << 1 << "no és cap document PDF";
    QTest::newRow("png tallat") << "png-tallat" << 0 << F(FalloImportacion::PaginaDanada) << 0 << 1
                                << "La imatge del fitxer";
    QTest::newRow("jpeg tallat") << "jpeg-tallat" << 0 << F(FalloImportacion::PaginaDanada) << 0
                                 << 1 << "La imatge del fitxer";
    QTest::newRow("pàgina enorme") << "pdf-enorme" << 0 << F(FalloImportacion::PaginaEnorme) << 2
                                   << 2 << "La pàgina 2 del fitxer";
    QTest::newRow("png enorme") << "png-enorme" << 0 << F(FalloImportacion::PaginaEnorme) << 1 << 1
                                << "massa gran (20000 × 20000 punts)";
    // A PDF with more pages than the document has room for is refused before any of its pages
    // is read: only the file before it gave its page.
    QTest::newRow("document ple") << "pdf-tres" << 1020 << F(FalloImportacion::DemasiadasPaginas)
                                  << 3 << 1 << "la pàgina 3 del fitxer";
    QTest::newRow("fitxer que no hi és") << "no-hi-es.pdf" << 0 << F(FalloImportacion::NoLegible)
                                         << 0 << 1 << "No s'ha pogut obrir el fitxer";
  }
  void fallos() {
    QFETCH(QString, caso);
    QFETCH(int, existentes);
    QFETCH(int, fallo);
    QFETCH(int, pagina);
    QFETCH(int, hechas);
    QFETCH(QString, texto);

    QImage bona(40, 30, QImage::Format_RGB32);
    bona.fill(Qt::darkYellow);
    const QString primera = Ruta(QStringLiteral("bona.png"));
    QVERIFY(Guardar(bona, primera, "png"));

    QByteArray soroll(4096, '\0');
    for (int i = 0; i < soroll.size(); ++i) soroll[i] = char((i * 7919 + 13) % 251);
    QString fichero = Ruta(caso);
    if (caso == QLatin1String("pdf-malmes")) {
      fichero = Ruta(QStringLiteral("malmes.pdf"));
      QVERIFY(Escribir(fichero, "%PDF-1.4\n" + soroll));
    } else if (caso == QLatin1String("pdf-clau")) {
      const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
      if (qpdf.isEmpty()) QSKIP("qpdf is not installed (scripts/setup.sh installs it)");
      QVERIFY(Pdf(Ruta(QStringLiteral("obert.pdf")), 1));
      fichero = Ruta(QStringLiteral("clau.pdf"));
      QCOMPARE(QProcess::execute(qpdf, {QStringLiteral("--encrypt"), QStringLiteral("usuari"),
                                        QStringLiteral("propietari"), QStringLiteral("256"),
                                        QStringLiteral("--"), Ruta(QStringLiteral("obert.pdf")),
                                        fichero}),
               0);
    } else if (caso == QLatin1String("tiff-tallat")) {
      QVERIFY(TiffTresPaginas(Ruta(QStringLiteral("sencer.tif"))));
      const QByteArray sencer = Leer(Ruta(QStringLiteral("sencer.tif")));
      fichero = Ruta(QStringLiteral("tallat.tif"));
      // Cut inside the third page's strips: its directory, written after them, is lost.
      QVERIFY(Escribir(fichero, sencer.left(sencer.size() - 200)));
    } else if (caso.startsWith(QLatin1String("soroll"))) {
      QVERIFY(Escribir(fichero, soroll));
    } else if (caso == QLatin1String("png-tallat")) {
      QImage gran(300, 300, QImage::Format_RGB32);
      for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) gran.setPixel(x, y, qRgb(x, y, (x * y) & 255));
      QByteArray png;
      QBuffer b(&png);
      b.open(QIODevice::WriteOnly);
      QVERIFY(QImageWriter(&b, "png").write(gran));
      fichero = Ruta(QStringLiteral("tallat.png"));
      QVERIFY(Escribir(fichero, png.left(png.size() / 2)));
    } else if (caso == QLatin1String("jpeg-tallat")) {
      QByteArray jpeg;
      QBuffer b(&jpeg);
      b.open(QIODevice::WriteOnly);
      QVERIFY(QImageWriter(&b, "jpeg").write(bona));
      fichero = Ruta(QStringLiteral("tallat.jpg"));
      QVERIFY(Escribir(fichero, jpeg.left(jpeg.size() - 40)));
    } else if (caso == QLatin1String("pdf-enorme")) {
      // Page 1 A4, page 2 three metres square: never drawn.
      fichero = Ruta(QStringLiteral("enorme.pdf"));
      QPdfWriter pdf(fichero);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      QPainter p(&pdf);
      p.drawText(QPoint(100, 100), QStringLiteral("u"));
      pdf.setPageSize(QPageSize(QSizeF(3000, 3000), QPageSize::Millimeter));
      pdf.newPage();
      p.drawText(QPoint(100, 100), QStringLiteral("dos"));
      p.end();
    } else if (caso == QLatin1String("png-enorme")) {
      // A header that claims 20000 × 20000: refused before anything is decoded.
      QByteArray png;
      QBuffer b(&png);
      b.open(QIODevice::WriteOnly);
      QVERIFY(QImageWriter(&b, "png").write(bona));
      auto be32 = [&](int pos, quint32 v) {
        for (int i = 0; i < 4; ++i) png[pos + i] = char(v >> (24 - 8 * i));
      };
      be32(16, 20000);
      be32(20, 20000);
      // The header chunk's CRC over its type and data.
      quint32 crc = 0xFFFFFFFFu;
      for (int i = 12; i < 29; ++i) {
        crc ^= uchar(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      }
      be32(29, ~crc);
      fichero = Ruta(QStringLiteral("enorme.png"));
      QVERIFY(Escribir(fichero, png));
    } else if (caso == QLatin1String("pdf-tres")) {
      fichero = Ruta(QStringLiteral("tres.pdf"));
      QVERIFY(Pdf(fichero, 3));
    } else {
      fichero = Ruta(caso);  // not there
    }

    const ResultadoImportacion r = ImportarFicheros({primera, fichero}, m_paginas, existentes);
    QCOMPARE(int(r.Fallo), fallo);
    QCOMPARE(r.Fichero, fichero);
    QCOMPARE(r.Pagina, pagina);
    QCOMPARE(r.Paginas.size(), hechas);
    QStringList esperados;
    for (const PaginaNueva& p : r.Paginas) {
      QVERIFY(!Decodificar(p.Fichero).isNull());
      esperados.append(QFileInfo(p.Fichero).fileName());
    }
    esperados.sort();
    QCOMPARE(Restos(m_paginas), esperados);
    const QString mensaje = TextoFalloImportacion(r);
    QVERIFY2(mensaje.contains(QDir::toNativeSeparators(fichero)), qPrintable(mensaje));
    QVERIFY2(mensaje.contains(texto), qPrintable(mensaje));
  }

  // A stop keeps nothing, also the pages of the files before.
  void paradaNoDejaNada() {
    QImage bona(40, 30, QImage::Format_RGB32);
    bona.fill(Qt::darkCyan);
    QVERIFY(Guardar(bona, Ruta(QStringLiteral("bona.png")), "png"));
    QVERIFY(Pdf(Ruta(QStringLiteral("sis.pdf")), 6));
    int vistes = 0;
    const ResultadoImportacion r = ImportarFicheros(
        {Ruta(QStringLiteral("bona.png")), Ruta(QStringLiteral("sis.pdf"))}, m_paginas, 0,
        [&](const AvanceImportacion& a) { return !(a.Fichero == 2 && a.Pagina >= 2 && ++vistes); });
    QCOMPARE(r.Fallo, FalloImportacion::Parado);
    QVERIFY(r.Paginas.isEmpty());
    QVERIFY(Restos(m_paginas).isEmpty());
  }

  // "Ins. Fitxer": several files chosen at once, read behind the busy window; a failure after
  // some pages asks whether to keep them, and the answer decides.
  void dialogoConservaONo_data() {
    QTest::addColumn<bool>("conservar");
    QTest::newRow("sí") << true;
    QTest::newRow("no") << false;
  }
  void dialogoConservaONo() {
    QFETCH(bool, conservar);
    QVERIFY(Pdf(Ruta(QStringLiteral("dos.pdf")), 2));
    QVERIFY(TiffTresPaginas(Ruta(QStringLiteral("sencer.tif"))));
    const QByteArray sencer = Leer(Ruta(QStringLiteral("sencer.tif")));
    QVERIFY(Escribir(Ruta(QStringLiteral("tallat.tif")), sencer.left(sencer.size() - 200)));

    VigiaModales vigia;
    vigia.RespuestaCaja = conservar ? QMessageBox::Yes : QMessageBox::No;
    QStringList filtros;
    vigia.AlDialogo = [&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) return;  // the busy window runs to its end
      filtros = d->nameFilters();
      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
          ->setText(QStringLiteral("\"dos.pdf\" \"tallat.tif\""));
      static_cast<QDialog*>(d)->accept();
    };
    Adquisicion adquisicion(nullptr);
    adquisicion.PonerCarpetaInicial(m_datos);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeFicheros(nullptr, m_paginas, 0);

    QVERIFY(!filtros.isEmpty());
    QVERIFY2(filtros.first().startsWith(QStringLiteral("Documents PDF i imatges (")) &&
                 filtros.first().contains(QLatin1String("*.tif")),
             qPrintable(filtros.first()));
    QStringList clases;
    for (const CajaVista& v : vigia.Vistas) clases.append(v.Clase);
    QVERIFY2(clases.contains(QStringLiteral("DialogoTrabajo")), qPrintable(clases.join(',')));
    const CajaVista& pregunta = vigia.Vistas.last();
    QVERIFY2(pregunta.Texto.contains(QStringLiteral("La pàgina 3 del fitxer")) &&
                 pregunta.Texto.contains(QStringLiteral("tallat.tif")) &&
                 pregunta.Texto.contains(QStringLiteral("S'han llegit 4 pàgines")),
             qPrintable(pregunta.Texto));
    QCOMPARE(pregunta.Titulo, QStringLiteral("Pregunta"));
    if (conservar) {
      QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
      QCOMPARE(r.Paginas.size(), 4);
      QVERIFY(r.Paginas[0].Texto.contains(QStringLiteral("Pagina 1")));
      QVERIFY(r.Paginas[1].Texto.contains(QStringLiteral("Pagina 2")));
      QVERIFY(r.Paginas[2].Texto.isEmpty());
      QCOMPARE(Restos(m_paginas).size(), 4);
    } else {
      QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
      QVERIFY(r.Paginas.isEmpty());
      QVERIFY(Restos(m_paginas).isEmpty());
    }
  }

  // Stop in the busy window: nothing kept, no box.
  void dialogoParado() {
    // Long enough that reading its pages' text outlasts the first ticks of the busy window.
    QVERIFY(Pdf(Ruta(QStringLiteral("llarg.pdf")), 900));
    VigiaModales vigia;
    vigia.AlDialogo = [&](QWidget* w) {
      if (auto* d = qobject_cast<QFileDialog*>(w)) {
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("llarg.pdf"));
        static_cast<QDialog*>(d)->accept();
        return;
      }
      // The busy window: stopped once its first pages are done.
      auto* barra = w->findChild<QProgressBar*>(QStringLiteral("Progreso"));
      QPointer<QWidget> ventana(w);
      auto* reloj = new QTimer(w);
      QObject::connect(reloj, &QTimer::timeout, w, [ventana, barra] {
        if (ventana && barra->value() > 0)
          ventana->findChild<QPushButton*>(QStringLiteral("BCancelar"))->click();
      });
      reloj->start(20);
    };
    Adquisicion adquisicion(nullptr);
    adquisicion.PonerCarpetaInicial(m_datos);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeFicheros(nullptr, m_paginas, 0);
    QCOMPARE(r.Estado, EstadoAdquisicion::Cancelada);
    QVERIFY(r.Paginas.isEmpty());
    QVERIFY(Restos(m_paginas).isEmpty());
    for (const CajaVista& v : vigia.Vistas) QVERIFY(v.Clase != QLatin1String("QMessageBox"));
  }
};

QTEST_MAIN(TstImportacionPaginas)
#include "tst_importacionpaginas.moc"
