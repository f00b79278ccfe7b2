// Scanned pages stored lean: a line-art page as a one-bit PNG stating its resolution, a grey
// page as a grey JPEG; pages that came out blank from the feeder are offered for removal, and
// go only when the user says so. The scanner is SANE's test backend giving white sheets.

#include <QImageReader>
#include <QPainter>
#include <QtTest>
#include <memory>

#include "base/Estado.h"
#include "base/Registro.h"
#include "documents/Adquisicion.h"
#include "documents/FOpciones.h"
#include "documents/VigiaModales.h"
#include "i18n/ClaseTrad.h"
#include "support/Entorno.h"

class TstEscaneoLigero : public QObject {
  Q_OBJECT
  QTemporaryDir m_config;
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_paginas;

 private slots:
  void initTestCase() {
    QVERIFY(ConfigurarSane(m_config.path(), true,
                           "number_of_devices 1\nresolution 100\ntest-picture \"Solid white\"\n"));
  }
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    m_paginas = m_entorno->Carpeta() + QStringLiteral("/paginas");
    QVERIFY(QDir().mkpath(m_paginas));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("100")));
    QVERIFY(GrabarClaveReg(ClaveOrigen, QStringLiteral("Automatic Document Feeder")));
  }
  void cleanup() { m_entorno.reset(); }

  // Ten white sheets from the feeder, kept (No) or removed (Yes) when offered; stored as the
  // image type asks.
  void hojasEnBlanco_data() {
    QTest::addColumn<QString>("tipo");  // ImgTwain
    QTest::addColumn<bool>("quitar");
    QTest::addColumn<QByteArray>("formato");
    QTest::addColumn<int>("imagen");  // QImage::Format as read back
    QTest::newRow("line art, kept") << "0" << false << QByteArray("png") << int(QImage::Format_Mono);
    QTest::newRow("line art, removed") << "0" << true << QByteArray("png") << int(QImage::Format_Mono);
    QTest::newRow("grey, kept") << "1" << false << QByteArray("jpeg") << int(QImage::Format_Grayscale8);
  }
  void hojasEnBlanco() {
    QFETCH(QString, tipo);
    QFETCH(bool, quitar);
    QFETCH(QByteArray, formato);
    QFETCH(int, imagen);
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), tipo));
    VigiaModales vigia;
    vigia.RespuestaCaja = quitar ? QMessageBox::Yes : QMessageBox::No;
    Adquisicion adquisicion(nullptr);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeEscaner(nullptr, m_paginas, 0);
    // The busy window, then the offer naming the ten pages.
    QCOMPARE(vigia.Vistas.size(), 2);
    const CajaVista& caja = vigia.Vistas.at(1);
    QCOMPARE(caja.Icono, QMessageBox::Question);
    QCOMPARE(caja.Titulo, Traduccion.SustMen(0, 7));
    QCOMPARE(caja.Texto,
             Traduccion.SustMen(325, 2).arg(QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10")));
    if (quitar) {
      QCOMPARE(r.Estado, EstadoAdquisicion::Cancelada);
      QVERIFY(r.Paginas.isEmpty());
      QVERIFY(QDir(m_paginas).isEmpty());
      return;
    }
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    QCOMPARE(r.Paginas.size(), 10);
    for (const PaginaNueva& p : r.Paginas) {
      QImageReader lector(p.Fichero);
      lector.setDecideFormatFromContent(true);
      QCOMPARE(lector.format(), formato);
      const QImage leida = lector.read();
      QCOMPARE(int(leida.format()), imagen);
      QCOMPARE(qRound(leida.dotsPerMeterX() * 0.0254), 100);
      if (formato == "png") QVERIFY2(QFileInfo(p.Fichero).size() < 2000,
                                     qPrintable(QString::number(QFileInfo(p.Fichero).size())));
    }
  }

  // What counts as blank: nothing but specks, a border's shadow; a line of text is not.
  void enBlanco_data() {
    QTest::addColumn<QString>("dibujo");
    QTest::addColumn<bool>("blanca");
    QTest::newRow("white") << "blanco" << true;
    QTest::newRow("specks") << "motas" << true;
    QTest::newRow("dark border") << "borde" << true;
    QTest::newRow("one line of text") << "linea" << false;
    QTest::newRow("black") << "negro" << false;
  }
  void enBlanco() {
    QFETCH(QString, dibujo);
    QFETCH(bool, blanca);
    QImage img(1240, 1754, QImage::Format_Grayscale8);
    img.fill(dibujo == QLatin1String("negro") ? Qt::black : Qt::white);
    QPainter pintor(&img);
    if (dibujo == QLatin1String("motas"))
      for (int i = 0; i < 40; ++i) pintor.fillRect(100 + i * 25, 300 + i * 30, 2, 2, Qt::black);
    if (dibujo == QLatin1String("borde")) pintor.fillRect(0, 0, 40, img.height(), Qt::black);
    if (dibujo == QLatin1String("linea")) {
      QFont letra(QStringLiteral("Liberation Sans"));
      letra.setPixelSize(40);
      pintor.setFont(letra);
      pintor.drawText(150, 400, QStringLiteral("Factura 2024/17 del client de Lleida"));
    }
    pintor.end();
    const QString fichero = m_paginas + QStringLiteral("/prueba.png");
    QVERIFY(img.save(fichero));
    QCOMPARE(PaginaEnBlanco(fichero), blanca);
  }
};

QTEST_MAIN(TstEscaneoLigero)
#include "tst_escaneoligero.moc"
