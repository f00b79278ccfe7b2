// Printing a document: the page geometry as pure functions, and real prints into PDF files
// read back with poppler's tools: pages per copy, the header's texts and places, the image's
// place and scale, and the failures that must leave nothing half printed.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ModuloMain.h"
#include "documents/VisorDocumento.h"
#include "printing/DSelecImpres.h"
#include "printing/ImpresionDocumento.h"
#include "printing/Impresora.h"
#include "support/Entorno.h"

namespace {

// Types the full path into the chooser's name field and accepts, as a user would; the
// chooser's own selectFile leaves a focused name field alone.
void Escribir(QFileDialog* f, const QString& ruta) {
  // Finds the name field by the object name that Qt's own dialog gives it; a native chooser would
  // have no such child. A failed QVERIFY returns from this helper alone, not from the test that
  // called it.
  auto* nombre = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(nombre);
  nombre->setText(ruta);
  // QFileDialog declares accept as protected, so it is called by name through the meta-object.
  QMetaObject::invokeMethod(f, "accept");
}

// A4 in twips, as the PDF pages are: the page's full width and height.
constexpr qint32 AnchoA4 = 11906;
constexpr qint32 AltoA4 = 16838;
constexpr double PuntosPorCm = 72.0 / 2.54;

// Runs a tool to its end and returns what it printed. A program that does not start, takes more
// than 60 seconds or ends with a non-zero code gives an empty string, which Paginas turns into -1
// and the list readers into empty lists.
QString Ejecutar(const QString& programa, const QStringList& argumentos) {
  QProcess p;
  p.start(programa, argumentos);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives -1 when pdfinfo reports no page count, a value that cannot be mistaken for a number of
// pages.
int Paginas(const QString& pdf) {
  const QString info = Ejecutar(QStringLiteral("pdfinfo"), {pdf});
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Each image of the file: page, width and height in pixels, horizontal pixels per inch.
struct ImagenPdf {
  int Pagina, Ancho, Alto;
  double Ppp;
};
QList<ImagenPdf> Imagenes(const QString& pdf) {
  QList<ImagenPdf> lista;
  const QStringList lineas = Ejecutar(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(QLatin1Char('\n'));
  // The first two lines of the listing are the column titles and a rule of dashes.
  for (const QString& l : lineas.mid(2)) {
    const QStringList c = l.simplified().split(QLatin1Char(' '));
    // Column 2 is the kind of entry, so masks are passed over; columns 3 and 4 are the size in
    // pixels and column 12 the horizontal resolution, hence the check on the number of columns
    // before reading them.
    if (c.size() < 14 || c.at(2) != QLatin1String("image")) continue;
    lista.append({c.at(0).toInt(), c.at(3).toInt(), c.at(4).toInt(), c.at(12).toDouble()});
  }
  return lista;
}

// A word that pdftotext placed, in points from the page's top left corner.
struct Palabra {
  QString Texto;
  double XMin, YMin, XMax, YMax;
};
// Asks for a single page by giving it as both first and last, and reads the boxes from standard
// output. Words are split at blanks by pdftotext, so the tests look for REBUT and not for a whole
// description.
QList<Palabra> Palabras(const QString& pdf, int pagina = 1) {
  const QString html =
      Ejecutar(QStringLiteral("pdftotext"),
               {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(pagina),
                QStringLiteral("-l"), QString::number(pagina), pdf, QStringLiteral("-")});
  static const QRegularExpression palabra(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                     "yMax=\"([0-9.]+)\">([^<]*)</word>"));
  QList<Palabra> lista;
  for (auto it = palabra.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    QString t = m.captured(5);
    // The ampersand goes last: decoded first, a printed "&apos;", which arrives as "&amp;apos;",
    // would be decoded twice and end as a quote.
    t.replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    lista.append({t, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                  m.captured(4).toDouble()});
  }
  return lista;
}

// Takes the first word equal to the text, case included. A missing word comes back with an empty
// text and -1 in its edges, which no real word has because the pattern in Palabras accepts no
// minus sign; callers test XMin >= 0 for presence.
Palabra BuscarPalabra(const QList<Palabra>& palabras, const QString& texto) {
  for (const Palabra& p : palabras)
    if (p.Texto == texto) return p;
  return {QString(), -1, -1, -1, -1};
}

// The box of the reddish pixels of the first page drawn at `ppp` pixels per inch.
QRect CajaRoja(const QString& pdf, const QString& carpeta, int ppp) {
  const QString base = carpeta + QStringLiteral("/pagina");
  // With -singlefile the picture is named base.png without a page number, so the name read below
  // is known beforehand. Another call in the same folder overwrites it.
  Ejecutar(QStringLiteral("pdftoppm"),
           {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(ppp),
            QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), pdf, base});
  // If nothing was drawn the image is null with height 0, the loops do not run and the box stays
  // empty.
  const QImage pagina(base + QStringLiteral(".png"));
  QRect caja;
  for (int y = 0; y < pagina.height(); ++y)
    for (int x = 0; x < pagina.width(); ++x) {
      // The limits leave room for what JPEG and the scaling do to the fill of (220, 20, 20), yet
      // keep out white paper, whose green is too high, and black header letters, whose red is too
      // low. Joining the empty box with the first pixel gives that pixel's box.
      const QColor c = pagina.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) caja |= QRect(x, y, 1, 1);
    }
  return caja;
}

// Writes a plain red JPEG that CajaRoja can find on the drawn page. The size is part of the name,
// so images of different sizes live side by side in the folder, and asking again for the same size
// rewrites the same file.
QString ImagenRoja(const QString& carpeta, int ancho, int alto) {
  QImage imagen(ancho, alto, QImage::Format_RGB32);
  imagen.fill(QColor(220, 20, 20));
  const QString ruta = carpeta + QStringLiteral("/imagen-%1x%2.jpg").arg(ancho).arg(alto);
  imagen.save(ruta, "JPEG", 90);
  return ruta;
}

// A file that cannot be opened reads as empty, so comparing with known non-empty content also
// proves that the file is still there.
QByteArray Contenido(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The tests share one environment, database and folder, made once before the first of them, and
// keep apart by giving their PDFs different names. The printer and the font are global to the
// program, so a test that prints directly calls ImprimirEnPdf first, while the one that goes
// through the dialog lets the dialog set them.
class TstImpresionDocumento : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  // The environment's folder, where the tests put their images, PDFs and drawn pages; it is set in
  // initTestCase and has no value before that.
  QString m_carpeta;

  // Stands in for accepting the dialog: it makes the PDF file the current destination and looks up
  // the printing font. Both must be set before ImpDocumento, and the file is not created here.
  void ImprimirEnPdf(const QString& fichero) {
    DestinoImpresion d;
    d.Pdf = true;
    d.FicheroPdf = fichero;
    PonerImpresoraActual(d);
    IndiceLetra = BuscarLetra(NombreLetraImpresion());
  }

 private slots:
  void initTestCase() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    // The database has to exist before the inserts below, which go through the global connection.
    QVERIFY(m_entorno->CrearBaseDatos());
    m_carpeta = m_entorno->Carpeta();
    QVERIFY(
        Conexion.Ejecutar(QStringLiteral("insert into Categorias(IdCategoria,Nombre) values "
                                         "(4,'Factures de llum')")));
    // Without blanks, the 150 letters come back from pdftotext as one word whose right edge shows
    // where the text was cut.
    const QString larga = QString(150, QLatin1Char('W'));
    // Each document serves a case of the header: 17 is the ordinary one, 18 has a description too
    // wide for its place, 19 ends in a comma and has a category not inserted here, and the last
    // code is too long for its column and for 32 bits.
    struct {
      qint64 codigo;
      QString descripcion;
      qint64 categoria;
      const char* fecha;
    } documentos[] = {
        {17, QStringLiteral("rebut de gener"), 4, "2024-03-05"},
        {18, larga, 4, "2024-03-06"},
        {19, QStringLiteral("FACTURA 12,"), 8, "2023-01-02"},
        {123456789012, QStringLiteral("CODI LLARG"), 4, "2022-07-08"},
    };
    for (const auto& d : documentos)
      QVERIFY(
          Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                           "IdCategoria,FechaDocumento) values (?,?,?,?)"),
                            {d.codigo, d.descripcion, d.categoria, QString::fromLatin1(d.fecha)}));
  }
  void cleanupTestCase() { m_entorno.reset(); }

  // The expected values come from 567 twips per centimetre, with exact halves going to the even
  // number: 0.5 cm is 283.5 and gives 284, but 1.5 cm is 850.5 and gives 850. Rounding halves up
  // would break the second.
  void cmATwips_data() {
    QTest::addColumn<double>("cm");
    QTest::addColumn<int>("twips");
    QTest::newRow("0.25") << 0.25 << 142;
    QTest::newRow("0.5 al par") << 0.5 << 284;
    QTest::newRow("1.5 al par") << 1.5 << 850;
    QTest::newRow("0.2") << 0.2 << 113;
    QTest::newRow("0.45") << 0.45 << 255;
    QTest::newRow("2.5 al par") << 2.5 << 1418;
    QTest::newRow("15") << 15.0 << 8505;
  }
  void cmATwips() {
    QFETCH(double, cm);
    QFETCH(int, twips);
    QCOMPARE(CmATwips(cm), twips);
  }

  // The expected factors lie on steps of 0.025, from 1.0 down to 0.1, and the largest one that
  // fits both ways is taken. The width left on A4 is 11906 - 284 = 11622 twips.
  void escala_data() {
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("alto");
    QTest::addColumn<bool>("cabe");
    QTest::addColumn<double>("factor");
    const int disponible = AnchoDisponible(AnchoA4);  // 11622
    QTest::newRow("pequena a su tamano") << 4500 << 3000 << true << 1.0;
    QTest::newRow("justo el ancho") << disponible << 100 << true << 1.0;
    QTest::newRow("un twip de mas") << disponible + 1 << 100 << true << 0.975;
    // 24406 twips at 0.5 would take 12203, over the 11622 available; at 0.475 they take about
    // 11593.
    QTest::newRow("2.1 veces el ancho") << int(2.1 * disponible) << 1000 << true << 0.475;
    QTest::newRow("limitada por el alto") << 1000 << 2 * AltoDisponible(AltoA4) << true << 0.5;
    QTest::newRow("cabe a 0.1") << 10 * disponible << 100 << true << 0.1;
    // At 0.1 this still takes 13500 twips. The next step, 0.075, would fit with 10125 but lies
    // below the smallest factor allowed, so the image is refused.
    QTest::newRow("solo cabria a 0.075") << 135000 << 100 << false << 0.0;
    // A pixel counts as 15 twips, which is 96 to the inch. The width of 24810 twips takes 11785 at
    // 0.475, too much, and 11164.5 at 0.45.
    QTest::newRow("escaneo A4 a 200 ppp") << 1654 * 15 << 2339 * 15 << true << 0.45;
  }
  void escala() {
    QFETCH(int, ancho);
    QFETCH(int, alto);
    QFETCH(bool, cabe);
    QFETCH(double, factor);
    const EscalaImagen e =
        BuscarEscala(ancho, alto, AnchoDisponible(AnchoA4), AltoDisponible(AltoA4));
    QCOMPARE(e.Cabe, cabe);
    // When nothing fits, the factor and the sizes are not looked at.
    if (!cabe) return;
    QCOMPARE(e.Factor, factor);
    // nearbyint sends halves to the even number under the default rounding mode, so the scan's
    // 11164.5 twips must come out as 11164.
    QCOMPARE(e.Ancho, qint32(std::nearbyint(ancho * factor)));
    QVERIFY(e.Ancho <= AnchoDisponible(AnchoA4) && e.Alto <= AltoDisponible(AltoA4));
  }

  void textosDeCabecera_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mascara");
    QTest::addColumn<double>("largo");
    QTest::addColumn<QString>("impreso");
    // Every letter measures 100 units here: 0.5 cm (284) holds two.
    QTest::newRow("capitales") << "nota"
                               << ">" << 3.0 << "NOTA";
    QTest::newRow("cortado") << "abcdef"
                             << ">" << 0.5 << "AB";
    QTest::newRow("coma al final") << "factura 12,"
                                   << ">" << 3.0 << "FACTURA 12";
    // 0.53 cm is 301 twips, room for three letters: the cut leaves "AB," and the comma that has
    // become the last character is then dropped.
    QTest::newRow("coma tras cortar") << "ab,cdef"
                                      << ">" << 0.53 << "AB";
    // The mask "0" reads the text as a number, so leading zeros go.
    QTest::newRow("numero") << "0042"
                            << "0" << 3.0 << "42";
    QTest::newRow("fecha") << "5/3/2024"
                           << "dd/mm/yyyy" << 3.0 << "05/03/2024";
    QTest::newRow("vacio") << ""
                           << ">" << 3.0 << "";
    QTest::newRow("acentos") << "descripció"
                             << ">" << 3.0 << "DESCRIPCIÓ";
  }
  void textosDeCabecera() {
    QFETCH(QString, texto);
    QFETCH(QString, mascara);
    QFETCH(double, largo);
    QFETCH(QString, impreso);
    // A made-up measure of 100 twips per character keeps these cases independent of the installed
    // fonts.
    const auto ancho = [](const QString& t) { return 100.0 * t.size(); };
    // The order matters: mask, then cut, then comma. Removing the comma before the cut would leave
    // "AB," in the case where the cut brings a comma to the end.
    QCOMPARE(QuitaComa(AjustaLargo(AplicarMascara(texto, mascara), largo, ancho)), impreso);
  }

  void posiciones() {
    // Left-aligned items start at their X; right-aligned ones end there.
    QCOMPARE(PosicionTexto(0.5, 999, false), 284);
    // 3.0 cm is 1701 twips, and a text 500 wide has to start 500 before it.
    QCOMPARE(PosicionTexto(3.0, 500, true), 1701 - 500);
    // Five values give nine elements: the four labels and the values, in the order they are
    // printed.
    const QList<ElementoCabecera> e =
        ElementosCabecera({QStringLiteral("7"), QStringLiteral("01/02/2024"), QStringLiteral("d"),
                           QStringLiteral("4"), QStringLiteral("n")});
    QCOMPARE(e.size(), 9);
    QCOMPARE(e.at(0).Texto, QStringLiteral("Document:"));
    QCOMPARE(e.at(6).Texto, QStringLiteral("Categoria:"));
    // The offsets from the first line are those of 0, 0.2 and 0.45 cm: four elements on the first
    // line, two on the second and three on the third.
    const QList<qint32> lineas = {0, 0, 0, 0, 113, 113, 255, 255, 255};
    for (int i = 0; i < 9; ++i) QCOMPARE(e.at(i).Linea, lineas.at(i));
    // The document's code and the category's code end at their position; the category's name,
    // which follows, starts at its own.
    QVERIFY(e.at(1).Derecha && e.at(7).Derecha && !e.at(8).Derecha);
  }

  // A font matches when its name begins with the one asked for, ignoring case and outer blanks,
  // and also contains the extra text if there is one. The first match wins, so "Arial Black" is
  // taken ahead of a later exact "Arial". No match gives -1.
  void letras_data() {
    QTest::addColumn<QStringList>("lista");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("posicion");
    QTest::newRow("la primera que empieza")
        << QStringList{"Courier", "Arial Black", "Arial"} << "Arial"
        << "" << 1;
    QTest::newRow("sin mayusculas ni blancos") << QStringList{"Courier", "  ARIAL  "} << "arial"
                                               << "" << 1;
    QTest::newRow("con texto") << QStringList{"Arial Black", "Arial Narrow"} << "Arial"
                               << "narrow" << 1;
    QTest::newRow("ninguna") << QStringList{"Courier", "Times"} << "Arial"
                             << "" << -1;
    QTest::newRow("contenida no basta") << QStringList{"MS Arial"} << "Arial"
                                        << "" << -1;
  }
  void letras() {
    QFETCH(QStringList, lista);
    QFETCH(QString, nombre);
    QFETCH(QString, texto);
    QFETCH(int, posicion);
    QCOMPARE(int(BuscarLetra(nombre, texto, lista)), posicion);
  }

  // Arial is served by the metric-compatible Liberation Sans; a font nobody serves is missing.
  void letraDelSistema() {
    const qint16 arial = BuscarLetra(QStringLiteral("Arial"));
    QVERIFY(arial >= 0);
    QCOMPARE(LetrasImpresora().at(arial), QStringLiteral("Liberation Sans"));
    QCOMPARE(BuscarLetra(QStringLiteral("Letra Que No Existe En Ningun Sitio")), qint16(-1));
    QVERIFY(BuscarLetra(QStringLiteral("Liberation Sans")) >= 0);
    // The configured name stays Arial although the font found for it is called otherwise.
    QCOMPARE(NombreLetraImpresion(), QStringLiteral("Arial"));
  }

  // The default printer's text carries a suffix, so a choice is matched back by looking for a
  // system name inside the text shown, not by equality.
  void impresoras() {
    const QStringList sistema = {"HP", "HP LaserJet", "Epson"};
    QCOMPARE(TextosImpresoras(sistema, QStringLiteral("HP LaserJet")),
             (QStringList{"HP", "HP LaserJet(Predeterminada)", "Epson"}));
    // Both names occur in the longer one's text: the one enumerated last wins.
    QCOMPARE(ElegirImpresora(sistema, QStringLiteral("HP LaserJet(Predeterminada)")), 1);
    // Position in the list decides, not length: "HP" also occurs in "HP LaserJet" and comes last,
    // so its index is returned.
    QCOMPARE(ElegirImpresora({"HP LaserJet", "HP"}, QStringLiteral("HP LaserJet")), 1);
    QCOMPARE(ElegirImpresora(sistema, QStringLiteral("Epson(Predeterminada)")), 2);
    QCOMPARE(ElegirImpresora(sistema, QStringLiteral("Canon")), -1);
  }

  // A document of three pages, two copies: six sheets in page order, each page's image at its
  // own scale, the header on the first sheet of each copy only. A page that cannot be read
  // stops the print before anything is written.
  void variasPaginasPorCopia() {
    const QString pdf = m_carpeta + QStringLiteral("/paginas.pdf");
    ImprimirEnPdf(pdf);
    // Two images that fit at their own size and one that does not, with three different sizes in
    // pixels so that the order of the sheets can be read back from the file.
    const QStringList paginas{ImagenRoja(m_carpeta, 300, 200), ImagenRoja(m_carpeta, 120, 160),
                              ImagenRoja(m_carpeta, 2000, 3000)};
    RespuestasModales respuestas;
    QVERIFY(ImpDocumento(2, true, QStringLiteral("17"), paginas));
    QCOMPARE(respuestas.Vistas().size(), 0);
    QCOMPARE(Paginas(pdf), 6);
    const QList<ImagenPdf> imagenes = Imagenes(pdf);
    QCOMPARE(imagenes.size(), 6);
    const QList<QSize> tamanos{{300, 200}, {120, 160}, {2000, 3000}};
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(imagenes.at(i).Pagina, i + 1);
      // The sheets run 1, 2, 3, 1, 2, 3 and not 1, 1, 2, 2, 3, 3.
      QCOMPARE(QSize(imagenes.at(i).Ancho, imagenes.at(i).Alto), tamanos.at(i % 3));
    }
    // The small pages at their own size (96 pixels per inch), the large one scaled down to fit.
    QVERIFY(qAbs(imagenes.at(1).Ppp - 96) <= 1);
    // 2000 pixels are 30000 twips, so the factor is at most 0.375, which already gives 96 / 0.375
    // = 256 pixels per inch.
    QVERIFY2(imagenes.at(2).Ppp > 200, qPrintable(QString::number(imagenes.at(2).Ppp)));
    for (int pagina = 1; pagina <= 6; ++pagina) {
      // With three pages to a copy, the copies begin on sheets 1 and 4.
      const bool cabecera = pagina == 1 || pagina == 4;
      QCOMPARE(BuscarPalabra(Palabras(pdf, pagina), QStringLiteral("DOCUMENT:")).XMin >= 0,
               cabecera);
    }

    // The failed print below aims at the same PDF, so its bytes are kept to show that it was left
    // untouched.
    const QByteArray antes = Contenido(pdf);
    QFile danada(m_carpeta + QStringLiteral("/danada.jpg"));
    QVERIFY(danada.open(QIODevice::WriteOnly));
    danada.write("no es una imatge");
    danada.close();
    respuestas.Boton(QMessageBox::Ok);
    // The first page is good and the second damaged: a print that began writing before it had read
    // both would change the file.
    QVERIFY(!ImpDocumento(1, true, QStringLiteral("17"),
                          QStringList{paginas.at(0), danada.fileName()}));
    QCOMPARE(respuestas.Vistas().size(), 1);
    QVERIFY(respuestas.Vistas().at(0).Texto.contains(QStringLiteral("danada.jpg")));
    QCOMPARE(Contenido(pdf), antes);
  }

  // Three copies: three pages, each with the image at its own size and the header.
  void tresCopiasConCabecera() {
    const QString pdf = m_carpeta + QStringLiteral("/tres.pdf");
    ImprimirEnPdf(pdf);
    const QString imagen = ImagenRoja(m_carpeta, 300, 200);
    RespuestasModales respuestas;
    QVERIFY(ImpDocumento(3, true, QStringLiteral("17"), imagen));
    QCOMPARE(respuestas.Vistas().size(), 0);
    QCOMPARE(Paginas(pdf), 3);

    const QList<ImagenPdf> imagenes = Imagenes(pdf);
    QCOMPARE(imagenes.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(imagenes.at(i).Pagina, i + 1);
      // The stored image, every pixel of it, at 96 pixels per inch: factor 1.0.
      QCOMPARE(imagenes.at(i).Ancho, 300);
      QCOMPARE(imagenes.at(i).Alto, 200);
      QVERIFY2(qAbs(imagenes.at(i).Ppp - 96) <= 1, qPrintable(QString::number(imagenes.at(i).Ppp)));
    }
    // At 0.25 cm from the left and 0.5 cm from the top, 300 x 15 twips wide.
    const int ppp = 144;
    // At 144 pixels per inch a centimetre is 56.7 pixels, so the corner is expected near (14, 28)
    // and the image at 450 by 300. The margins of 2 and 3 pixels allow for soft edges.
    const QRect caja = CajaRoja(pdf, m_carpeta, ppp);
    const double pxPorCm = ppp / 2.54;
    QVERIFY2(qAbs(caja.left() - 0.25 * pxPorCm) <= 2, qPrintable(QString::number(caja.left())));
    QVERIFY2(qAbs(caja.top() - 0.5 * pxPorCm) <= 2, qPrintable(QString::number(caja.top())));
    QVERIFY2(qAbs(caja.width() - 300 * ppp / 96.0) <= 3, qPrintable(QString::number(caja.width())));
    QVERIFY2(qAbs(caja.height() - 200 * ppp / 96.0) <= 3,
             qPrintable(QString::number(caja.height())));

    for (int pagina = 1; pagina <= 3; ++pagina) {
      const QList<Palabra> palabras = Palabras(pdf, pagina);
      const Palabra documento = BuscarPalabra(palabras, QStringLiteral("DOCUMENT:"));
      const Palabra codigo = BuscarPalabra(palabras, QStringLiteral("17"));
      const Palabra data = BuscarPalabra(palabras, QStringLiteral("DATA:"));
      const Palabra fecha = BuscarPalabra(palabras, QStringLiteral("05/03/2024"));
      const Palabra descripcio = BuscarPalabra(palabras, QStringLiteral("DESCRIPCIÓ:"));
      // The description is stored in small letters, but its mask prints capitals.
      const Palabra rebut = BuscarPalabra(palabras, QStringLiteral("REBUT"));
      const Palabra categoria = BuscarPalabra(palabras, QStringLiteral("CATEGORIA:"));
      const Palabra numCategoria = BuscarPalabra(palabras, QStringLiteral("4"));
      const Palabra nombre = BuscarPalabra(palabras, QStringLiteral("FACTURES"));
      // A missing word has -1 in its edges; checking presence first makes a failure name the page
      // and not a wrong distance.
      for (const Palabra& p :
           {documento, codigo, data, fecha, descripcio, rebut, categoria, numCategoria, nombre})
        QVERIFY2(p.XMin >= 0, qPrintable(QStringLiteral("page %1").arg(pagina)));
      // Left edges at 0.5, 4.0, 5.0, 2.0 and 3.5 cm; right edges of the codes at 3.0 cm.
      const auto cerca = [](double a, double cm) { return qAbs(a - cm * PuntosPorCm) <= 1.0; };
      QVERIFY(cerca(documento.XMin, 0.5));
      QVERIFY(cerca(data.XMin, 4.0));
      QVERIFY(cerca(fecha.XMin, 5.0));
      QVERIFY(cerca(descripcio.XMin, 0.5));
      QVERIFY(cerca(rebut.XMin, 2.0));
      QVERIFY(cerca(categoria.XMin, 0.5));
      QVERIFY(cerca(nombre.XMin, 3.5));
      // The codes are aligned to the right, so it is their right edge that stays at 3.0 cm
      // whatever their number of digits.
      QVERIFY2(cerca(codigo.XMax, 3.0), qPrintable(QString::number(codigo.XMax)));
      QVERIFY(cerca(numCategoria.XMax, 3.0));
      // Lines at 0, 0.2 and 0.45 cm, in letters of 6 points.
      QVERIFY(qAbs((descripcio.YMin - documento.YMin) - 0.2 * PuntosPorCm) <= 0.6);
      QVERIFY(qAbs((categoria.YMin - documento.YMin) - 0.45 * PuntosPorCm) <= 0.6);
      // The box of a word is somewhat taller than its 6 point letters, hence the limit of 8.
      QVERIFY2(documento.YMax - documento.YMin < 8,
               qPrintable(QString::number(documento.YMax - documento.YMin)));
      // The first line sits at the very top of the sheet, with no margin added by the printer.
      QVERIFY(documento.YMin < 2);
    }
    const QString fuentes = Ejecutar(QStringLiteral("pdffonts"), {pdf});
    // Looks for the name inside the listing because an embedded subset carries a prefix before it.
    // This shows that the font found for Arial is the one really used.
    QVERIFY2(fuentes.contains(QStringLiteral("LiberationSans")), qPrintable(fuentes));
  }

  // Cuts and masks as the page shows them.
  void cortesDeCabecera_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("esperado");  // words expected, "|" between them
    QTest::addColumn<QString>("ausente");
    // The comma that ends "FACTURA 12," must be gone, and a category without a row still prints
    // its code, 8, with 0 in the place of the name.
    QTest::newRow("categoria sin fila") << "19"
                                        << "FACTURA|12|CATEGORIA:|8|0"
                                        << "12,";
    QTest::newRow("codigo mas ancho que 1 cm") << "123456789012"
                                               << "CODI|LLARG"
                                               << "123456789012";
  }
  void cortesDeCabecera() {
    QFETCH(QString, codigo);
    QFETCH(QString, esperado);
    QFETCH(QString, ausente);
    // The code in the name gives each row its own PDF.
    const QString pdf = m_carpeta + QStringLiteral("/corte-%1.pdf").arg(codigo);
    ImprimirEnPdf(pdf);
    QVERIFY(ImpDocumento(1, true, codigo, ImagenRoja(m_carpeta, 50, 50)));
    QStringList textos;
    for (const Palabra& p : Palabras(pdf)) textos.append(p.Texto);
    for (const QString& e : esperado.split(QLatin1Char('|')))
      QVERIFY2(textos.contains(e), qPrintable(textos.join(QLatin1Char(' '))));
    QVERIFY2(!textos.contains(ausente), qPrintable(textos.join(QLatin1Char(' '))));
    // Of the two codes here, the 12-digit one alone passes this test.
    if (codigo.size() > 10) {
      // The code, cut from the right, still ends at 3 cm.
      const Palabra corto = Palabras(pdf).at(1);
      // The code is the second word of the page, right after its label. What remains must be the
      // beginning of the real code and shorter than it.
      QVERIFY(codigo.startsWith(corto.Texto) && corto.Texto.size() < codigo.size());
      QVERIFY(qAbs(corto.XMax - 3.0 * PuntosPorCm) <= 1.0);
    }
  }

  void descripcionLarga() {
    const QString pdf = m_carpeta + QStringLiteral("/larga.pdf");
    ImprimirEnPdf(pdf);
    QVERIFY(ImpDocumento(1, true, QStringLiteral("18"), ImagenRoja(m_carpeta, 50, 50)));
    const QList<Palabra> palabras = Palabras(pdf);
    // Stays at -1 if no word of W is found, and then the size check fails first.
    Palabra ws{QString(), -1, -1, -1, -1};
    for (const Palabra& p : palabras)
      if (p.Texto.startsWith(QLatin1Char('W'))) ws = p;
    QVERIFY(ws.Texto.size() > 10 && ws.Texto.size() < 150);
    // The description starts at 2.0 cm and has 15 cm, so it may reach 17 cm. The lower limit of 16
    // cm, further on, catches a cut that throws away much more than the one letter that did not
    // fit.
    QVERIFY2(ws.XMax <= 17.0 * PuntosPorCm + 0.5, qPrintable(QString::number(ws.XMax)));
    QVERIFY(ws.XMax > 16.0 * PuntosPorCm);
  }

  // An image 2.1 times the available width prints at 0.475, placed as any other.
  void imagenReducida() {
    const QString pdf = m_carpeta + QStringLiteral("/reducida.pdf");
    ImprimirEnPdf(pdf);
    // Turns the width back into whole pixels: 2.1 x 11622 / 15 gives 1627, which at 0.475 takes
    // about 11592 twips.
    const int ancho = int(2.1 * AnchoDisponible(AnchoA4) / TwipsPorPixel);
    QVERIFY(ImpDocumento(0, false, QStringLiteral("17"), ImagenRoja(m_carpeta, ancho, 120)));
    QCOMPARE(Paginas(pdf), 1);  // 0 copies count as one
    const QList<ImagenPdf> imagenes = Imagenes(pdf);
    QCOMPARE(imagenes.size(), 1);
    QCOMPARE(imagenes.first().Ancho, ancho);
    // Shrinking packs the same pixels into less paper, so the resolution rises to 96 / 0.475,
    // about 202.
    QVERIFY2(qAbs(imagenes.first().Ppp - 96 / 0.475) <= 1,
             qPrintable(QString::number(imagenes.first().Ppp)));
    // Without the header the page carries the image only.
    QVERIFY(Palabras(pdf).isEmpty());
    // At 72 pixels per inch a pixel of the drawing is a point.
    const QRect caja = CajaRoja(pdf, m_carpeta, 72);
    QVERIFY(qAbs(caja.left() - 0.25 * PuntosPorCm) <= 1.5);
    // An image pixel at full size is 0.75 points, so the right edge falls near 7.1 + 1627 x 0.475
    // x 0.75 = 586.7. QRect::right() is the last column inside the box, hence the 1 added.
    QVERIFY(qAbs(caja.right() + 1 - (0.25 * PuntosPorCm + ancho * 0.475 * 0.75)) <= 2);
  }

  // What must leave no page behind: an image too large, an image that cannot be read, a PDF
  // place that cannot be written. A file of that name keeps its content.
  void fallosSinImprimir_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("imagen enorme") << "enorme"
                                   << "Error al imprimir el document. S'aborta el procés";
    QTest::newRow("imagen ilegible") << "ilegible"
                                     << "No es pot llegir la imatge";
    QTest::newRow("sin imagen") << "sin imagen"
                                << "No es pot llegir la imatge";
    QTest::newRow("carpeta que es un fichero") << "carpeta"
                                               << "No existeix la carpeta";
  }
  void fallosSinImprimir() {
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    QString pdf = m_carpeta + QStringLiteral("/fallo.pdf");
    QString imagen = ImagenRoja(m_carpeta, 40, 40);
    // 9000 pixels are 135000 twips, which do not fit even at 0.1.
    if (caso == QLatin1String("enorme")) imagen = ImagenRoja(m_carpeta, 9000, 10);
    if (caso == QLatin1String("ilegible")) {
      imagen = m_carpeta + QStringLiteral("/rota.jpg");
      QFile f(imagen);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("no es un jpeg");
    }
    if (caso == QLatin1String("sin imagen")) imagen = m_carpeta + QStringLiteral("/no-hay.jpg");
    // The image is a file, so a path that goes through it as a folder cannot be created.
    if (caso == QLatin1String("carpeta")) pdf = imagen + QStringLiteral("/fallo.pdf");
    {
      // The block closes the file before printing, so that its content is on disk by then. In the
      // folder case there is nothing to prepare, as the path cannot be opened.
      QFile previo(pdf);
      if (caso != QLatin1String("carpeta")) {
        QVERIFY(previo.open(QIODevice::WriteOnly));
        previo.write("anterior");
      }
    }
    ImprimirEnPdf(pdf);
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!ImpDocumento(2, true, QStringLiteral("17"), imagen));
    // One box exactly: a failure must not be reported again for the second copy.
    QCOMPARE(respuestas.Vistas().size(), 1);
    QVERIFY2(respuestas.Vistas().first().Texto.contains(mensaje),
             qPrintable(respuestas.Vistas().first().Texto));
    if (caso != QLatin1String("carpeta"))
      QCOMPARE(Contenido(pdf), QByteArray("anterior"));
    else
      QVERIFY(!QFile::exists(pdf));
  }

  // The print command: the dialog with the header offered and ticked, then the pages.
  void rutinaImprimir() {
    const QString pdf = m_carpeta + QStringLiteral("/rutina.pdf");
    const QString imagen = ImagenRoja(m_carpeta, 80, 60);
    RespuestasModales respuestas;
    bool cabeceraMarcada = false;
    // The answer is queued before RutinaImprimir is called, because that call does not return
    // until its dialog has closed.
    respuestas.Dialogo([&](QWidget* w) {
      auto* d = qobject_cast<DSelecImpres*>(w);
      QVERIFY(d);
      auto* combo = w->findChild<QComboBox*>(QStringLiteral("CImpresora"));
      combo->setCurrentIndex(combo->findData(QStringLiteral("pdf")));
      auto* copias = w->findChild<QLineEdit*>(QStringLiteral("TNumCopias"));
      copias->setText(QStringLiteral("2"));
      // Read while the dialog is open and checked after it has gone.
      cabeceraMarcada = w->findChild<QCheckBox*>(QStringLiteral("ChCabecera"))->isChecked();
      // The file chooser opens inside this answer: it is answered by one of its own.
      RespuestasModales eleccion;
      eleccion.Dialogo([&](QWidget* f) {
        auto* fichero = qobject_cast<QFileDialog*>(f);
        QVERIFY(fichero);
        Escribir(fichero, pdf);
      });
      // The click has to come after the chooser's answer is queued: it opens the chooser and waits
      // there for it.
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
    });
    QVERIFY(RutinaImprimir(QStringLiteral("17"), imagen));
    QVERIFY(cabeceraMarcada);
    QCOMPARE(Paginas(pdf), 2);
    // The second sheet is the second copy, so the header is repeated on it.
    QVERIFY(!BuscarPalabra(Palabras(pdf, 2), QStringLiteral("DOCUMENT:")).Texto.isEmpty());

    // Cancelled: nothing printed.
    respuestas.Dialogo([](QWidget* w) {
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BCancelar")), Qt::LeftButton);
    });
    QVERIFY(!RutinaImprimir(QStringLiteral("17"), imagen));
    // No queued answer is left over, so the dialog did open the second time and was cancelled by
    // its button.
    QCOMPARE(respuestas.Pendientes(), 0);
  }
};

// The tests open real dialogs and use fonts, so they need the full QApplication that this macro
// creates.
QTEST_MAIN(TstImpresionDocumento)
#include "tst_impresiondocumento.moc"
