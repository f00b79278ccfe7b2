// Text recognition of a page printed at 300 dpi in Liberation Serif, in Catalan and Spanish
// at once: the words come back with their accents and with their places on the page; an image
// the engine cannot take is said so.

#include <QFontDatabase>
#include <QtTest>

#include "platform/ReconocimientoTexto.h"
#include "support/PaginaImpresa.h"

namespace {

constexpr int kPpp = 300;

QImage Pagina(const QStringList& lineas, QList<QRect>* cajas = nullptr) {
  return PaginaImpresa(lineas, kPpp, cajas);
}

}  // namespace

class TstReconocimientoTexto : public QObject {
  Q_OBJECT
  Reconocedor m_reconocedor;

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(m_reconocedor.Iniciar(&error), qPrintable(error));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Liberation Serif")));
  }

  void catalanYCastellano() {
    const QStringList lineas{
        QStringLiteral("L'expedició de la factura número 2024 al senyor Guimerà."),
        QStringLiteral("Albarán de entrega: la señora Muñoz recibió el pedido en Logroño."),
    };
    QList<QRect> cajas;
    EstadoReconocimiento estado = EstadoReconocimiento::Fallido;
    const TextoReconocido r = m_reconocedor.Reconocer(Pagina(lineas, &cajas), &estado, kPpp);
    QCOMPARE(estado, EstadoReconocimiento::Hecho);
    for (const char* palabra : {"expedició", "factura", "Guimerà", "Albarán", "señora", "Muñoz",
                                "Logroño", "pedido"})
      QVERIFY2(r.Texto.contains(QString::fromUtf8(palabra)), qPrintable(r.Texto));
    // Every word has its place on the page, on the line it was printed on.
    bool visto = false;
    for (const PalabraReconocida& p : r.Palabras) {
      if (!p.Texto.startsWith(QStringLiteral("Muñoz"))) continue;
      visto = true;
      QVERIFY(cajas.at(1).intersects(p.Caja));
      QVERIFY(!cajas.at(0).intersects(p.Caja));
      QVERIFY(p.Confianza > 50);
    }
    QVERIFY(visto);
  }

  void paginasQueNoDanTexto() {
    EstadoReconocimiento estado = EstadoReconocimiento::Hecho;
    TextoReconocido r = m_reconocedor.Reconocer(QImage(), &estado, kPpp);
    QCOMPARE(estado, EstadoReconocimiento::ImagenInvalida);
    QImage blanca(1200, 800, QImage::Format_RGB32);
    blanca.fill(Qt::white);
    r = m_reconocedor.Reconocer(blanca, &estado, kPpp);
    QCOMPARE(estado, EstadoReconocimiento::Hecho);
    QVERIFY(r.Texto.trimmed().isEmpty());
    QVERIFY(r.Palabras.isEmpty());
  }

  void sinDatosDelIdioma() {
    Reconocedor otro;
    QString error;
    QVERIFY(!otro.Iniciar(&error, QStringLiteral("xyz")));
    QVERIFY(!error.isEmpty());
    EstadoReconocimiento estado = EstadoReconocimiento::Hecho;
    otro.Reconocer(Pagina({QStringLiteral("hola")}), &estado, kPpp);
    QCOMPARE(estado, EstadoReconocimiento::SinDatosIdioma);
  }
};

QTEST_MAIN(TstReconocimientoTexto)
#include "tst_reconocimientotexto.moc"
