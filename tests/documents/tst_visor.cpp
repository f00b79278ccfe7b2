// The document image viewer: the fitting rule and the scroll bar's values, drawing a picture
// fitted to the box (decoded at its drawn size, the full file kept for printing), scrolling to
// its bottom edge, the text in place of an image, files it refuses, the window's growth, and
// the volume store handing it a stored image.

#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "documents/VisorDocumento.h"
#include "base/Registro.h"
#include "support/Entorno.h"
#include "volumes/VolumenesImagen.h"

namespace {

const QColor Arriba(0, 0, 255);
const QColor Medio(255, 255, 255);
const QColor Abajo(255, 0, 0);

// A picture with a blue band at its top and a red band at its bottom, saved as a JPEG.
QString EscribirImagen(const QString& ruta, const QSize& tamano, const char* formato = "jpeg") {
  QImage img(tamano, QImage::Format_RGB32);
  img.fill(Medio);
  const int banda = std::max(1, tamano.height() / 10);
  for (int y = 0; y < banda; ++y)
    for (int x = 0; x < tamano.width(); ++x) {
      img.setPixelColor(x, y, Arriba);
      img.setPixelColor(x, tamano.height() - 1 - y, Abajo);
    }
  QImageWriter w(ruta, formato);
  w.setQuality(90);
  return w.write(img) ? ruta : QString();
}

bool Parecido(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
         std::abs(a.blue() - b.blue()) < 40;
}

QImage Caja(VisorDocumento& v) {
  return v.findChild<QWidget*>(QStringLiteral("Imagen"))->grab().toImage();
}

}  // namespace

class TstVisor : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;
  QString Ruta(const QString& nombre) const { return m_entorno->Carpeta() + QLatin1Char('/') + nombre; }

 private slots:
  void init() { m_entorno = std::make_unique<EntornoPrueba>(0); }
  void cleanup() { m_entorno.reset(); }

  void encaje_data() {
    QTest::addColumn<double>("ancho");  // the picture's own size, hundredths of a millimetre
    QTest::addColumn<double>("alto");
    QTest::addColumn<int>("caja");  // box width, twips
    QTest::addColumn<int>("anchoImagen");
    QTest::addColumn<int>("altoImagen");
    QTest::newRow("tan ancha como la caja") << 8925.0 << 5000.0 << 8925 << 8925 << 5000;
    QTest::newRow("el doble de ancha") << 17850.0 << 10000.0 << 8925 << 8925 << 5000;
    QTest::newRow("tres veces") << 26775.0 << 999.0 << 8925 << 8925 << 333;
    QTest::newRow("estrecha: su tamano en twips") << 4000.0 << 3000.0 << 8925 << 4000 << 3000;
    QTest::newRow("estrecha y alta") << 100.0 << 60000.0 << 8925 << 100 << 60000;
    QTest::newRow("caja sin anchura") << 4000.0 << 3000.0 << 0 << 0 << 0;
  }
  void encaje() {
    QFETCH(double, ancho);
    QFETCH(double, alto);
    QFETCH(int, caja);
    QFETCH(int, anchoImagen);
    QFETCH(int, altoImagen);
    const EncajeImagen e = CalcularEncaje(ancho, alto, caja);
    QCOMPARE(e.Ancho, anchoImagen);
    QCOMPARE(e.Alto, altoImagen);
  }

  void tamanoHimetrico() {
    // 96 pixels are an inch: 2540 hundredths of a millimetre.
    QCOMPARE(TamanoHimetrico(QSize(96, 192)), QSizeF(2540, 5080));
  }

  void desplazamiento_data() {
    QTest::addColumn<int>("altoImagen");
    QTest::addColumn<int>("altoCaja");
    QTest::addColumn<bool>("cabe");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<int>("paso");
    QTest::newRow("mas baja que la caja") << 3000 << 3975 << true << 1 << 1000;
    QTest::newRow("tan alta como la caja") << 3975 << 3975 << true << 1 << 1325;
    QTest::newRow("pagina A4") << 12627 << 3975 << true << 8652 << 4209;
    QTest::newRow("maximo de la barra") << 32767 + 3975 << 3975 << true << 32767 << 12247;
    QTest::newRow("un twip de mas") << 32768 + 3975 << 3975 << false << 0 << 0;
    QTest::newRow("paso de mas de 16 bits") << 3 * 32767 + 2 << 3 * 32767 + 2 << false << 0 << 0;
    QTest::newRow("minuscula") << 1 << 3975 << true << 1 << 1;
  }
  void desplazamiento() {
    QFETCH(int, altoImagen);
    QFETCH(int, altoCaja);
    QFETCH(bool, cabe);
    QFETCH(int, maximo);
    QFETCH(int, paso);
    RangoDesplazamiento r;
    QCOMPARE(CalcularDesplazamiento(altoImagen, altoCaja, r), cabe);
    if (!cabe) return;
    QCOMPARE(r.Minimo, 1);
    QCOMPARE(r.Maximo, maximo);
    QCOMPARE(r.Paso, paso);
  }

  // A 300 dpi page in colour: drawn at the box's width from a copy decoded at that size, while
  // the viewer names the full file for printing and export.
  void paginaAjustadaAlAncho() {
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("a4.jpg")), QSize(2480, 3508));
    QVERIFY(!ruta.isEmpty());
    VisorDocumento v;
    v.show();
    // The design box, less its frame.
    const QSize caja0 = v.TamanoCaja();
    QVERIFY(caja0.width() <= 8925 && caja0.width() >= 8925 - 4 * 15);
    QVERIFY(caja0.height() <= 3975 && caja0.height() >= 3975 - 4 * 15);
    const int anchoPx = caja0.width() / 15;
    QVERIFY(v.CargarImagen(ruta));
    QCOMPARE(v.RutaImagen(), ruta);
    QCOMPARE(v.TamanoImagen(), QSize(2480, 3508));
    QVERIFY(v.HayImagen());
    QCOMPARE(v.AnchoImagen(), caja0.width());
    QCOMPARE(v.AltoImagen(), qRound(3508.0 * caja0.width() / 2480));
    QCOMPARE(v.TamanoDibujo(), QSize(anchoPx, qRound(v.AltoImagen() / 15.0)));
    auto* barra = v.findChild<QScrollBar*>(QStringLiteral("ScrollVert"));
    QCOMPARE(barra->minimum(), 1);
    QCOMPARE(barra->value(), 1);
    QCOMPARE(barra->maximum(), v.AltoImagen() - caja0.height());
    QCOMPARE(barra->singleStep(), qRound(v.AltoImagen() / 3.0));
    QVERIFY(barra->isEnabled());

    // The top of the page at the top of the box, across its whole width.
    QImage caja = Caja(v);
    QVERIFY(Parecido(caja.pixelColor(4, 4), Arriba));
    QVERIFY(Parecido(caja.pixelColor(caja.width() - 5, 4), Arriba));
    QVERIFY(Parecido(caja.pixelColor(300, 150), Medio));

    // At the maximum the lower edge of the page meets the lower edge of the box.
    v.PonerPosicion(barra->maximum());
    caja = Caja(v);
    QVERIFY(Parecido(caja.pixelColor(300, caja.height() - 4), Abajo));
    QVERIFY(Parecido(caja.pixelColor(300, caja.height() - 60), Abajo));
    QVERIFY(Parecido(caja.pixelColor(300, 8), Medio));
  }

  // Narrower than the box in its own units: drawn at its own size taken as twips, larger than
  // its pixels and not stretched to the box.
  void imagenEstrecha() {
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("estrecha.jpg")), QSize(200, 100));
    VisorDocumento v;
    v.show();
    QVERIFY(v.CargarImagen(ruta));
    QCOMPARE(v.AnchoImagen(), qRound(200 * 2540 / 96.0));
    QCOMPARE(v.AltoImagen(), qRound(100 * 2540 / 96.0));
    QCOMPARE(v.TamanoDibujo(), QSize(353, 176));
    const QImage caja = Caja(v);
    QVERIFY(Parecido(caja.pixelColor(350, 4), Arriba));
    QVERIFY(!Parecido(caja.pixelColor(370, 4), Arriba));
    // Shorter than the box: nothing to scroll.
    auto* barra = v.findChild<QScrollBar*>(QStringLiteral("ScrollVert"));
    QCOMPARE(barra->maximum(), 1);
    QVERIFY(!barra->isEnabled());
  }

  void textoEnLugarDeLaImagen() {
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("a.jpg")), QSize(1190, 3000));
    VisorDocumento v;
    v.show();
    QVERIFY(v.CargarImagen(ruta));
    v.TextoImagen(QStringLiteral("Imatge NO DISPONIBLE"));
    QCOMPARE(v.Texto(), QStringLiteral("Imatge NO DISPONIBLE"));
    QVERIFY(!v.HayImagen());
    QVERIFY(v.RutaImagen().isEmpty());
    // Nothing to scroll back to: the former picture is gone.
    QVERIFY(!v.findChild<QScrollBar*>(QStringLiteral("ScrollVert"))->isEnabled());
    const QImage caja = Caja(v);
    const QColor fondo = caja.pixelColor(4, 4);
    QRect escrito;
    for (int y = 4; y < caja.height() - 4; ++y)
      for (int x = 4; x < caja.width() - 4; ++x)
        if (caja.pixelColor(x, y) != fondo) escrito |= QRect(x, y, 1, 1);
    // Large letters, centred.
    QVERIFY2(escrito.height() >= 25 && escrito.width() >= 250,
             qPrintable(QStringLiteral("%1x%2").arg(escrito.width()).arg(escrito.height())));
    QVERIFY(std::abs(escrito.center().x() - caja.width() / 2) <= 3);
    QVERIFY(std::abs(escrito.center().y() - caja.height() / 2) <= 6);
  }

  // What cannot be drawn: the cause in a box, and the text in place of whatever was shown.
  void ficherosQueNoSeMuestran_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("numero");
    QTest::newRow("no existe") << "falta" << "53";
    QTest::newRow("jpeg truncado") << "truncado" << "481";
    QTest::newRow("no es una imagen") << "texto" << "481";
    QTest::newRow("demasiado alta") << "alta" << "6";
    QTest::newRow("vacio") << "vacio" << "481";
  }
  void ficherosQueNoSeMuestran() {
    QFETCH(QString, caso);
    QFETCH(QString, numero);
    const QString buena = EscribirImagen(Ruta(QStringLiteral("buena.jpg")), QSize(1190, 1684));
    QString ruta = Ruta(caso + QStringLiteral(".jpg"));
    if (caso == QLatin1String("truncado")) {
      QFile f(buena);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QByteArray datos = f.readAll();
      QFile t(ruta);
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.write(datos.left(datos.size() * 2 / 3));
    } else if (caso == QLatin1String("texto") || caso == QLatin1String("vacio")) {
      QFile t(ruta);
      QVERIFY(t.open(QIODevice::WriteOnly));
      if (caso == QLatin1String("texto")) t.write("no soy una imagen\n");
    } else if (caso == QLatin1String("alta")) {
      // A till receipt: narrow and very long.
      QVERIFY(!EscribirImagen(ruta, QSize(300, 8000)).isEmpty());
    }
    VisorDocumento v;
    v.show();
    QVERIFY(v.CargarImagen(buena));
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    QVERIFY(!v.CargarImagen(ruta));
    QCOMPARE(cajas.Vistas().size(), 1);
    QVERIFY2(cajas.Vistas().first().Texto.startsWith(numero + QStringLiteral(": ")),
             qPrintable(cajas.Vistas().first().Texto));
    QCOMPARE(v.Texto(), QStringLiteral("Imatge NO DISPONIBLE"));
    QVERIFY(!v.HayImagen());
    QVERIFY(v.RutaImagen().isEmpty());
  }

  // A PNG is a picture too: the viewer draws whatever picture it is handed.
  void otroFormatoDeImagen() {
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("p.png")), QSize(1190, 600), "png");
    VisorDocumento v;
    QVERIFY(v.CargarImagen(ruta));
    QCOMPARE(v.AltoImagen(), qRound(600.0 * v.TamanoCaja().width() / 1190));
  }

  void cabeImagen() {
    VisorDocumento v;
    QVERIFY(v.CabeImagen(QSize(2480, 3508)));
    QVERIFY(!v.CabeImagen(QSize(300, 8000)));
    // Drawn 39688 twips high: more than 32767 beyond the design box, less beyond a taller one.
    QVERIFY(!v.CabeImagen(QSize(300, 1500)));
    v.resize(v.width(), 1000);
    QVERIFY(v.CabeImagen(QSize(300, 1500)));
  }

  // The wheel moves a quarter of the box, not the bar's small change (a third of the picture).
  void rueda() {
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("a4.jpg")), QSize(2480, 3508));
    VisorDocumento v;
    v.show();
    QVERIFY(v.CargarImagen(ruta));
    QWidget* caja = v.findChild<QWidget*>(QStringLiteral("Imagen"));
    const QPointF centro(caja->width() / 2.0, caja->height() / 2.0);
    QWheelEvent abajo(centro, caja->mapToGlobal(centro), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(caja, &abajo);
    QCOMPARE(v.Posicion(), 1 + v.TamanoCaja().height() / 4);
    auto* barra = v.findChild<QScrollBar*>(QStringLiteral("ScrollVert"));
    QWheelEvent arriba(QPointF(5, 5), barra->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(barra, &arriba);
    QCOMPARE(v.Posicion(), 1);
  }

  // The box grows with the window and the picture is fitted to its new width.
  void crecerReajusta() {
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("a4.jpg")), QSize(2480, 3508));
    VisorDocumento v;
    v.show();
    QVERIFY(v.CargarImagen(ruta));
    const QSize antes = v.TamanoCaja();
    v.resize(v.width() + 300, v.height() + 100);
    QCOMPARE(v.TamanoCaja(), antes + QSize(4500, 1500));
    QCOMPARE(v.AnchoImagen(), antes.width() + 4500);
    QCOMPARE(v.TamanoDibujo().width(), antes.width() / 15 + 300);
    QCOMPARE(v.findChild<QScrollBar*>(QStringLiteral("ScrollVert"))->maximum(),
             v.AltoImagen() - v.TamanoCaja().height());
    QCOMPARE(v.RutaImagen(), ruta);
  }

  void agrandaWindow_data() {
    QTest::addColumn<int>("nuevoAncho");  // twips; the design size is 9360 x 5685
    QTest::addColumn<int>("nuevoAlto");
    QTest::addColumn<int>("dx");  // expected growth, pixels
    QTest::addColumn<int>("dy");
    QTest::newRow("crece") << 9360 + 1500 << 5685 + 3000 << 100 << 200;
    QTest::newRow("mas estrecha") << 9000 << 8000 << 0 << 0;
    QTest::newRow("mas baja") << 12000 << 5685 << 0 << 0;
  }
  void agrandaWindow() {
    QFETCH(int, nuevoAncho);
    QFETCH(int, nuevoAlto);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QWidget ventana;
    ventana.resize(624, 379);
    auto* campo = new QLineEdit(&ventana);
    campo->setObjectName(QStringLiteral("TDescripcion"));
    campo->setGeometry(80, 40, 300, 20);
    auto* visor = new VisorDocumento(&ventana);
    visor->setGeometry(GeometriaVisorDiseno);
    auto* alta = new QPushButton(&ventana);
    alta->setObjectName(QStringLiteral("BAlta"));
    alta->setGeometry(7, 354, 60, 22);
    auto* salir = new QPushButton(&ventana);
    salir->setObjectName(QStringLiteral("BSalir"));
    salir->setGeometry(543, 354, 70, 22);
    // The same growth for a box and bar that stand as two controls of the window.
    auto* imagen = new QLabel(&ventana);
    imagen->setObjectName(QStringLiteral("Imagen"));
    imagen->setGeometry(7, 85, 595, 265);
    auto* barra = new QScrollBar(&ventana);
    barra->setObjectName(QStringLiteral("ScrollVert"));
    barra->setGeometry(604, 85, 15, 267);

    ventana.show();
    AgrandaWindow(&ventana, nuevoAncho, nuevoAlto, 9360, 5685, LineaCrecimiento);
    QCOMPARE(campo->geometry(), QRect(80, 40, 300, 20));
    QCOMPARE(visor->geometry(), QRect(7, 85, 612 + dx, 267 + dy));
    QCOMPARE(imagen->geometry(), QRect(7, 85, 595 + dx, 265 + dy));
    QCOMPARE(barra->geometry(), QRect(604 + dx, 85, 15, 267 + dy));
    QCOMPARE(alta->geometry(), QRect(7, 354 + dy, 60, 22));
    QCOMPARE(salir->geometry(), QRect(543 + dx, 354 + dy, 70, 22));
    // The viewer's own bar stays at its right edge.
    QCOMPARE(visor->findChild<QScrollBar*>(QStringLiteral("ScrollVert"))->geometry().right(),
             visor->width() - 1);
  }

  void borrarImagen_data() {
    QTest::addColumn<int>("estado");
    QTest::addColumn<int>("estadoDespues");
    QTest::addColumn<bool>("quedaImagen");
    QTest::newRow("imagen guardada") << 1 << 0 << false;
    QTest::newRow("imagen nueva") << 3 << 3 << true;
    QTest::newRow("sin imagen") << 0 << 0 << true;
  }
  void borrarImagen() {
    QFETCH(int, estado);
    QFETCH(int, estadoDespues);
    QFETCH(bool, quedaImagen);
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("a.jpg")), QSize(800, 1000));
    VisorDocumento v;
    QVERIFY(v.CargarImagen(ruta));
    qint16 estadoImagen = qint16(estado);
    BorrarImagen(&v, estadoImagen);
    QCOMPARE(int(estadoImagen), estadoDespues);
    QCOMPARE(v.HayImagen(), quedaImagen);
  }

  // The volume store hands the viewer a stored image through FicheroImgTemp, and the text in
  // its place when the volume cannot be read.
  void desdeElAlmacenDeImagenes() {
    QVERIFY(m_entorno->CrearBaseDatos());
    const QString carpeta = Ruta(QStringLiteral("imagenes"));
    QVERIFY(QDir().mkpath(carpeta));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(carpeta)));
    QVERIFY(CrearVolumenImagen(PonerBarra(carpeta) + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    const QString ruta = EscribirImagen(Ruta(QStringLiteral("doc.jpg")), QSize(1240, 1754));
    QString nombre;
    QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, ruta));

    VisorDocumento v;
    v.show();
    QVERIFY(LoadImagen(QStringLiteral("5"), PonerBarra(carpeta) + nombre, false, &v));
    QCOMPARE(v.RutaImagen(), FicheroImgTemp);
    QCOMPARE(v.TamanoImagen(), QSize(1240, 1754));
    QVERIFY(Parecido(Caja(v).pixelColor(10, 5), Arriba));

    QVERIFY(!LoadImagen(QStringLiteral("5"), PonerBarra(carpeta) + QStringLiteral("Imagen9.mdb"),
                        false, &v));
    QCOMPARE(v.Texto(), QStringLiteral("Imatge NO DISPONIBLE"));
    QVERIFY(!v.HayImagen());
  }
};

QTEST_MAIN(TstVisor)
#include "tst_visor.moc"
