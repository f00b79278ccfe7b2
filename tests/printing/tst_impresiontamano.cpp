// A printed page is as large as its source page: its picture at its true resolution (a small
// page at its own size, a full sheet scaled only to the printable area), a page an older
// version drew at 300 dpi but stored as 96 at 300, and a picture its file asks to turn, turned.
// Printed to PDF and read back with poppler's pdfimages.

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "printing/ImpresionDocumento.h"
#include "printing/Impresora.h"
#include "support/Entorno.h"

namespace {

struct ImagenPdf {
  int Ancho = 0, Alto = 0;
  double Ppp = 0;
};

QList<ImagenPdf> Imagenes(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  p.waitForFinished(60000);
  QList<ImagenPdf> lista;
  const QStringList lineas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& l : lineas.mid(2)) {
    const QStringList c = l.simplified().split(QLatin1Char(' '));
    if (c.size() < 14 || c.at(2) != QLatin1String("image")) continue;
    lista.append({c.at(3).toInt(), c.at(4).toInt(), c.at(12).toDouble()});
  }
  return lista;
}

// A JPEG with an EXIF segment asking for `orientacion`, after its JFIF segment.
QByteArray ConOrientacion(const QByteArray& jpeg, int orientacion) {
  QByteArray exif("Exif\0\0", 6);
  exif += QByteArray("II*\0\x08\0\0\0", 8);
  exif += QByteArray("\x01\0", 2);
  exif += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);
  exif += char(orientacion);
  exif += QByteArray(7, '\0');
  const int largo = int(exif.size()) + 2;
  QByteArray app1 = QByteArray::fromHex("FFE1");
  app1.append(char(largo >> 8)).append(char(largo & 0xFF)).append(exif);
  const int app0 = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
  return jpeg.left(app0) + app1 + jpeg.mid(app0);
}

QByteArray Jpeg(int ancho, int alto, double ppp) {
  QImage img(ancho, alto, QImage::Format_RGB32);
  img.fill(QColor(220, 20, 20));
  img.setDotsPerMeterX(qRound(ppp / 0.0254));
  img.setDotsPerMeterY(qRound(ppp / 0.0254));
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter(&b, "jpeg").write(img);
  return datos;
}

}  // namespace

class TstImpresionTamano : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  int m_n = 0;

 private slots:
  void initTestCase() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
  }
  void cleanupTestCase() { m_entorno.reset(); }

  void tamano_data() {
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<QSize>("dibujada");  // the picture as printed (turned)
    QTest::addColumn<double>("pppMinima");  // the printed picture's resolution, bounds
    QTest::addColumn<double>("pppMaxima");
    QTest::newRow("a small page at 300 dpi, its own size")
        << Jpeg(600, 450, 300) << QSize(600, 450) << 299.0 << 301.0;
    QTest::newRow("a small page at 150 dpi, its own size")
        << Jpeg(600, 450, 150) << QSize(600, 450) << 149.0 << 151.0;
    QTest::newRow("a screen picture at 96 dpi, as it always printed")
        << Jpeg(600, 450, 96) << QSize(600, 450) << 95.0 << 97.0;
    // An A4 sheet on an A4 sheet: scaled to the printable area only (a few per cent).
    QTest::newRow("A4 at 300 dpi") << Jpeg(2480, 3508, 300) << QSize(2480, 3508) << 300.0 << 330.0;
    QTest::newRow("A4 drawn at 300 dpi, saying 96")
        << Jpeg(2480, 3508, 96) << QSize(2480, 3508) << 300.0 << 330.0;
    QTest::newRow("a landscape small page turned by EXIF")
        << ConOrientacion(Jpeg(600, 450, 300), 6) << QSize(450, 600) << 299.0 << 301.0;
  }
  void tamano() {
    QFETCH(QByteArray, datos);
    QFETCH(QSize, dibujada);
    QFETCH(double, pppMinima);
    QFETCH(double, pppMaxima);
    const QString carpeta = m_entorno->Carpeta();
    const QString imagen = carpeta + QStringLiteral("/pagina%1.jpg").arg(++m_n);
    {
      QFile f(imagen);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(datos);
    }
    const QString pdf = carpeta + QStringLiteral("/impreso%1.pdf").arg(m_n);
    DestinoImpresion d;
    d.Pdf = true;
    d.FicheroPdf = pdf;
    PonerImpresoraActual(d);
    IndiceLetra = BuscarLetra(NombreLetraImpresion());
    QVERIFY(ImpDocumento(1, false, QStringLiteral("1"), QStringList{imagen}));
    const QList<ImagenPdf> imagenes = Imagenes(pdf);
    QCOMPARE(imagenes.size(), 1);
    QCOMPARE(QSize(imagenes.first().Ancho, imagenes.first().Alto), dibujada);
    QVERIFY2(imagenes.first().Ppp >= pppMinima && imagenes.first().Ppp <= pppMaxima,
             qPrintable(QString::number(imagenes.first().Ppp)));
  }
};

QTEST_MAIN(TstImpresionTamano)
#include "tst_impresiontamano.moc"
