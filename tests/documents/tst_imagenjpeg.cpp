// The check that a file is a whole JPEG before it becomes a document's image.

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include "documents/ImagenJpeg.h"

// Builds JPEG data in memory, then cuts, pads or splices the bytes and checks which EstadoJpeg
// ComprobarJpeg returns. One test goes through named cases, and the other tries every shorter
// length of one image. This declaration lets EstadoJpeg be a column of the test table.
Q_DECLARE_METATYPE(EstadoJpeg)

namespace {

QByteArray Jpeg(bool progresivo = false) {
  QImage img(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, "jpeg");
  w.setProgressiveScanWrite(progresivo);
  w.write(img);
  return datos;
}

// The image with an APP1 segment after its start, holding a small JPEG of its own (as a
// camera's thumbnail), whose end marker lies inside that segment.
QByteArray ConMiniatura(const QByteArray& jpeg) {
  // The size 6 is needed because the text holds two zero bytes; without it the array would stop
  // after "Exif".
  const QByteArray miniatura = QByteArray("Exif\0\0", 6) + QByteArray::fromHex("FFD8FFD9");
  // A segment's length counts its own two bytes: 10 bytes of content give 12, written high byte
  // first as 00 0C.
  const int longitud = int(miniatura.size()) + 2;
  QByteArray app1 = QByteArray::fromHex("FFE1");
  app1.append(char(longitud >> 8)).append(char(longitud & 0xFF)).append(miniatura);
  // The segment goes right after the two-byte start marker.
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

}  // namespace

class TstImagenJpeg : public QObject {
  Q_OBJECT
 private slots:
  void comprobar_data() {
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<EstadoJpeg>("estado");
    const QByteArray jpeg = Jpeg();
    const QByteArray progresivo = Jpeg(true);
    QTest::newRow("completo") << jpeg << EstadoJpeg::Completo;
    QTest::newRow("progresivo") << progresivo << EstadoJpeg::Completo;
    QTest::newRow("datos tras el final") << jpeg + QByteArray(100, '\0') << EstadoJpeg::Completo;
    QTest::newRow("con miniatura") << ConMiniatura(jpeg) << EstadoJpeg::Completo;
    // The last two bytes are the end marker, so all the image data is there and only the end is
    // missing.
    QTest::newRow("sin los dos ultimos bytes") << jpeg.left(jpeg.size() - 2) << EstadoJpeg::Truncado;
    QTest::newRow("cortado en los datos") << jpeg.left(jpeg.size() / 2) << EstadoJpeg::Truncado;
    QTest::newRow("progresivo cortado") << progresivo.left(progresivo.size() * 3 / 4)
                                        << EstadoJpeg::Truncado;
    QTest::newRow("cortado en la cabecera") << jpeg.left(30) << EstadoJpeg::Truncado;
    // The thumbnail's end marker is still present, but it must not count as the end of the cut
    // image.
    QTest::newRow("miniatura completa, imagen cortada")
        << ConMiniatura(jpeg).left(jpeg.size() / 2) << EstadoJpeg::Truncado;
    QTest::newRow("solo el inicio") << QByteArray::fromHex("FFD8FF") << EstadoJpeg::Truncado;
    QTest::newRow("fin sin imagen") << QByteArray::fromHex("FFD8FFD9") << EstadoJpeg::Danado;
    // The length 0010 is 16: two bytes for itself and the 14 x. The next marker should start where
    // "basura" begins, and "b" is not FF.
    QTest::newRow("segmento sin marca") << QByteArray::fromHex("FFD8FFE00010") + QByteArray(14, 'x') +
                                               QByteArray("basura")
                                        << EstadoJpeg::Danado;
    QTest::newRow("png") << QByteArray::fromHex("89504E470D0A1A0A0000000D49484452")
                         << EstadoJpeg::NoEsJpeg;
    QTest::newRow("texto") << QByteArray("no soy una imagen") << EstadoJpeg::NoEsJpeg;
    QTest::newRow("vacio") << QByteArray() << EstadoJpeg::NoEsJpeg;
  }
  void comprobar() {
    QFETCH(QByteArray, datos);
    QFETCH(EstadoJpeg, estado);
    QCOMPARE(ComprobarJpeg(datos), estado);
  }

  // Every cut of a whole file, at every length, is caught.
  void cualquierCorte() {
    const QByteArray jpeg = Jpeg();
    // Asks only that the cut is not Completo, as the state varies with the length: 0 bytes give
    // NoEsJpeg, longer cuts Truncado.
    for (qsizetype n = 0; n < jpeg.size(); ++n)
      QVERIFY2(ComprobarJpeg(jpeg.left(n)) != EstadoJpeg::Completo, qPrintable(QString::number(n)));
  }
};

// Images are encoded without any window, so no GUI application is needed.
QTEST_GUILESS_MAIN(TstImagenJpeg)
#include "tst_imagenjpeg.moc"
