// The searchable PDF of a page: a page printed in Liberation Serif with Catalan and Spanish
// text, saved as a JPEG, made into a PDF whose text poppler's tools find again, over the very
// JPEG, on a page of the size the file's resolution gives. Whatever stops it (a stop asked for,
// a destination that cannot be written, no image, no language data) leaves the destination as
// it was and nothing beside it.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/ReconocimientoTexto.h"
#include "support/Ficheros.h"
#include "support/LecturaPdf.h"
#include "support/PaginaImpresa.h"

namespace {

const QStringList kLineas{
    QStringLiteral("L'expedició de la factura número 2024 al senyor Guimerà."),
    QStringLiteral("Albarán de entrega: la señora Muñoz recibió el pedido en Logroño."),
};
const char* const kPalabras[] = {"expedició", "factura", "Guimerà", "Albarán",
                                 "señora",    "Muñoz",   "Logroño", "pedido"};

// The page as a JPEG file. ppp 0: the file states no resolution (only the pixels' shape, as
// some programs write it), the page being drawn at 300 dpi.
QByteArray JpegPagina(int ppp) {
  QByteArray datos = JpegPaginaImpresa(kLineas, ppp > 0 ? ppp : 300);
  if (ppp == 0) {
    // The JFIF header that opens the file: units, then the two densities.
    if (datos.mid(6, 5) != QByteArray("JFIF\0", 5)) return {};
    datos[13] = 0;
    datos[14] = 0;
    datos[15] = 1;
    datos[16] = 0;
    datos[17] = 1;
  }
  return datos;
}

QStringList Contenido(const QString& carpeta) {
  return QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDir::Name);
}

}  // namespace

class TstPdfBuscable : public QObject {
  Q_OBJECT
  Reconocedor m_reconocedor;
  QTemporaryDir m_dir;
  QString m_imagen;  // the page at 300 dpi, for the cases that stop before the end

  QString Ruta(const QString& nombre) const { return m_dir.path() + u'/' + nombre; }

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(m_reconocedor.Iniciar(&error), qPrintable(error));
    for (const char* programa : {"pdftotext", "pdfinfo", "pdfimages"})
      QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(programa)).isEmpty(), programa);
    m_imagen = Ruta(QStringLiteral("pagina.jpg"));
    QVERIFY(Escribir(m_imagen, JpegPagina(300)));
  }

  // Each case in a folder of its own: what is left there is what the work left.
  void init() {
    QDir carpeta(Ruta(QStringLiteral("salida")));
    QVERIFY(carpeta.removeRecursively());
    QVERIFY(carpeta.mkpath(QStringLiteral(".")));
  }

  // The page is as wide as an A4 page whichever resolution the file states; one that states
  // none is taken at 300 dpi. A destination already there is replaced whole.
  void pdfConTexto_data() {
    QTest::addColumn<int>("ppp");
    QTest::addColumn<bool>("yaHabia");
    QTest::newRow("300 dpi") << 300 << false;
    QTest::newRow("150 dpi, sobre un fichero") << 150 << true;
    QTest::newRow("sin resolucion") << 0 << false;
  }
  void pdfConTexto() {
    QFETCH(int, ppp);
    QFETCH(bool, yaHabia);
    const QString imagen = Ruta(QStringLiteral("salida/pagina.jpg"));
    const QByteArray jpeg = JpegPagina(ppp);
    QVERIFY(!jpeg.isEmpty());
    QVERIFY(Escribir(imagen, jpeg));
    const QString destino = Ruta(QStringLiteral("salida/pàgina buscable.pdf"));
    if (yaHabia) QVERIFY(Escribir(destino, QByteArray(300000, 'x')));
    QList<int> avance;
    const auto estado = m_reconocedor.PdfBuscable(imagen, destino, [&avance](int p) {
      avance.append(p);
      return true;
    });
    QCOMPARE(estado, EstadoReconocimiento::Hecho);

    const QString texto = TextoPdf(destino);
    for (const char* palabra : kPalabras)
      QVERIFY2(texto.contains(QString::fromUtf8(palabra)), qPrintable(texto));
    const QSizeF pagina = TamanoPaginaPdf(destino);
    QVERIFY2(qAbs(pagina.width() - 595.2) < 1.0, qPrintable(QString::number(pagina.width())));
    // The picture on the page is the JPEG itself, not a copy compressed again.
    const QStringList imagenes = ImagenesPdf(destino, Ruta(QStringLiteral("extraidas")));
    QCOMPARE(imagenes.size(), 1);
    QCOMPARE(Leer(imagenes.first()), jpeg);
    QVERIFY(QDir(Ruta(QStringLiteral("extraidas"))).removeRecursively());

    QCOMPARE(Contenido(Ruta(QStringLiteral("salida"))),
             (QStringList{QStringLiteral("pagina.jpg"), QStringLiteral("pàgina buscable.pdf")}));
    // The engine was asked whether to go on while it recognised, with a growing share done.
    QVERIFY2(avance.size() > 2, qPrintable(QString::number(avance.size())));
    QCOMPARE(avance.first(), 0);
    QCOMPARE(avance.last(), 100);
    QVERIFY(std::is_sorted(avance.cbegin(), avance.cend()));
  }

  // A stop before the work, while the words are recognised, or once they are: nothing is
  // written, and the file at the destination keeps its bytes. The stop is the last question.
  void parado_data() {
    QTest::addColumn<int>("enLlamada");  // the call to answer false; 0: the last one
    QTest::addColumn<int>("llamadas");   // how many there are in all; -1: not counted
    QTest::newRow("antes de empezar") << 1 << 1;
    QTest::newRow("reconociendo") << 3 << 3;
    QTest::newRow("reconocido") << 0 << -1;
  }
  void parado() {
    QFETCH(int, enLlamada);
    QFETCH(int, llamadas);
    const QString destino = Ruta(QStringLiteral("salida/anterior.pdf"));
    QVERIFY(Escribir(destino, "anterior"));
    int vistas = 0;
    const auto estado = m_reconocedor.PdfBuscable(m_imagen, destino, [&](int p) {
      ++vistas;
      return enLlamada ? vistas != enLlamada : p != 100;
    });
    QCOMPARE(estado, EstadoReconocimiento::Parado);
    if (llamadas >= 0) QCOMPARE(vistas, llamadas);
    QCOMPARE(Leer(destino), QByteArray("anterior"));
    QCOMPARE(Contenido(Ruta(QStringLiteral("salida"))),
             QStringList{QStringLiteral("anterior.pdf")});
    // The engine is ready for the next page.
    QCOMPARE(m_reconocedor.PdfBuscable(m_imagen, destino), EstadoReconocimiento::Hecho);
    QVERIFY(TextoPdf(destino).contains(QStringLiteral("Muñoz")));
  }

  // A destination that cannot be written, found before the work or only at its end (a folder
  // in the file's place): nothing is left there nor beside it.
  void destinoNoEscribible_data() {
    QTest::addColumn<QString>("destino");  // "S/" is the case's folder
    QTest::newRow("carpeta que es un fichero") << "S/un-fichero/dentro.pdf";
    QTest::newRow("carpeta que no existe") << "S/no-existe/dentro.pdf";
    QTest::newRow("carpeta del sistema") << "/proc/karvolenta.pdf";
    QTest::newRow("una carpeta con ese nombre") << "S/carpeta.pdf";
  }
  void destinoNoEscribible() {
    QFETCH(QString, destino);
    const QString salida = Ruta(QStringLiteral("salida"));
    destino.replace(QStringLiteral("S/"), salida + u'/');
    QVERIFY(Escribir(salida + QStringLiteral("/un-fichero"), "dato"));
    QVERIFY(QDir(salida).mkdir(QStringLiteral("carpeta.pdf")));
    const QStringList antes = Contenido(salida);
    QCOMPARE(m_reconocedor.PdfBuscable(m_imagen, destino), EstadoReconocimiento::NoEscrito);
    QCOMPARE(Contenido(salida), antes);
    QCOMPARE(Leer(salida + QStringLiteral("/un-fichero")), QByteArray("dato"));
    QVERIFY(Contenido(salida + QStringLiteral("/carpeta.pdf")).isEmpty());
    QVERIFY(!QFileInfo(destino).isFile());
  }

  void sinImagen_data() {
    QTest::addColumn<QString>("imagen");  // "S/" is the case's folder
    QTest::addColumn<QByteArray>("contenido");
    QTest::newRow("no hay fichero") << "S/no-hay.jpg" << QByteArray();
    QTest::newRow("no es una imagen") << "S/texto.jpg" << QByteArray("no soy una imagen\n");
    QTest::newRow("jpeg cortado") << "S/cortado.jpg" << JpegPagina(300).left(20);
    QTest::newRow("sin nombre") << "" << QByteArray();
  }
  void sinImagen() {
    QFETCH(QString, imagen);
    QFETCH(QByteArray, contenido);
    const QString salida = Ruta(QStringLiteral("salida"));
    imagen.replace(QStringLiteral("S/"), salida + u'/');
    if (!contenido.isEmpty()) QVERIFY(Escribir(imagen, contenido));
    const QStringList antes = Contenido(salida);
    QCOMPARE(m_reconocedor.PdfBuscable(imagen, salida + QStringLiteral("/pagina.pdf")),
             EstadoReconocimiento::ImagenInvalida);
    QCOMPARE(Contenido(salida), antes);
  }

  void sinDatosDelIdioma() {
    Reconocedor otro;
    QVERIFY(!otro.Iniciar(nullptr, QStringLiteral("xyz")));
    const QString destino = Ruta(QStringLiteral("salida/pagina.pdf"));
    QCOMPARE(otro.PdfBuscable(m_imagen, destino), EstadoReconocimiento::SinDatosIdioma);
    QVERIFY(Contenido(Ruta(QStringLiteral("salida"))).isEmpty());
  }
};

QTEST_MAIN(TstPdfBuscable)
#include "tst_pdfbuscable.moc"
