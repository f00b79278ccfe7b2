// A network scanner through SANE's airscan backend: an eSCL (AirScan) device simulated on the
// loopback interface by a small HTTP server of this test (its capabilities with a glass, a
// feeder and a duplex feeder, its status, its jobs and their pages, real JPEG images drawn
// here), named by its address in airscan's own configuration with discovery off, as an office
// adds a scanner that discovery does not find. The program sees it beside the test backend's
// devices, reads what it offers, and scans its glass, its feeder and both faces of its sheets.

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>

#include "platform/Escaner.h"
#include "support/EscanerEscl.h"

class TstEscanerEscl : public QObject {
  Q_OBJECT

  QTemporaryDir m_config, m_dir;
  std::unique_ptr<EscanerEscl> m_escaner;
  QString m_fuente;
  int m_carpetas = 0;

  QString Carpeta() {
    const QString c = m_dir.filePath(QStringLiteral("c%1").arg(++m_carpetas));
    QDir().mkpath(c);
    return c;
  }

  struct Fin {
    int Bandera = -1;
    QStringList Paginas;
  };
  static Fin Escanear(const escaner::PeticionEscaneo& peticion) {
    Fin fin;
    escaner::Escaneo escaneo;
    QSignalSpy terminado(&escaneo, &escaner::Escaneo::Terminado);
    if (!escaneo.Iniciar(peticion)) return fin;
    if (!terminado.wait(60000)) return fin;
    fin.Bandera = terminado.first().first().toInt();
    fin.Paginas = escaneo.Paginas();
    return fin;
  }

  static void Imagenes(const QStringList& paginas) {
    for (const QString& p : paginas) {
      QImageReader r(p);
      QCOMPARE(r.format(), QByteArray("jpeg"));
      const QImage img = r.read();
      QVERIFY(!img.isNull());
      QVERIFY(img.width() > 100 && img.height() > 100);
    }
  }

 private slots:
  void initTestCase() {
    m_escaner = std::make_unique<EscanerEscl>();
    QVERIFY(m_escaner->Puerto() != 0);
    // The test backend beside airscan, as on a machine with both; airscan told the scanner's
    // address, with discovery off so that nothing of the network around comes in.
    QVERIFY(ConfigurarSaneEscl(m_config.path(), *m_escaner));
  }
  void cleanupTestCase() { m_escaner.reset(); }

  // The network scanner is listed with the machine's others, under airscan's name for it.
  void listaConElEscanerDeRed() {
    QList<escaner::Fuente> fuentes;
    QString detalle;
    QCOMPARE(escaner::ListarFuentes(fuentes, &detalle), escaner::Estado::Correcto);
    QStringList nombres;
    for (const escaner::Fuente& f : fuentes) {
      nombres << f.Nombre;
      if (f.Nombre.startsWith(QLatin1String("airscan:"))) m_fuente = f.Nombre;
    }
    QVERIFY2(!m_fuente.isEmpty(), qPrintable(nombres.join(QLatin1Char(','))));
    QVERIFY(m_fuente.contains(QString::fromUtf8(NombreEscanerEscl)));
    QVERIFY(nombres.contains(QStringLiteral("test:0")));
  }

  // Its glass, its feeder and its duplex feeder are offered as the device names them, the
  // two feeders known as feeders; its resolutions and modes come from its capabilities.
  void capacidades() {
    QVERIFY(!m_fuente.isEmpty());
    escaner::Capacidades c;
    QString detalle;
    QCOMPARE(escaner::LeerCapacidades(m_fuente, c, &detalle), escaner::Estado::Correcto);
    QCOMPARE(c.Origenes, (QStringList{QStringLiteral("Flatbed"), QStringLiteral("ADF"),
                                      QStringLiteral("ADF Duplex")}));
    QVERIFY(!escaner::EsAlimentador(c.Origenes.at(0)));
    QVERIFY(escaner::EsAlimentador(c.Origenes.at(1)));
    QVERIFY(escaner::EsAlimentador(c.Origenes.at(2)));
    QVERIFY(c.ResolucionesEnLista);
    QCOMPARE(c.Resoluciones, (QList<int>{75, 150}));
    QVERIFY(c.TiposPixel.contains(2));
    QVERIFY(c.TiposPixel.contains(1));
  }

  // The glass gives one page, in the resolution and mode asked for.
  void vidrio() {
    QVERIFY(!m_fuente.isEmpty());
    escaner::PeticionEscaneo p;
    p.Fuente = m_fuente;
    p.Origen = QStringLiteral("Flatbed");
    p.Resolucion = 75;
    p.TipoPixel = 1;
    p.Fichero = m_dir.filePath(QStringLiteral("vidrio.jpg"));
    const Fin fin = Escanear(p);
    QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
    Imagenes({p.Fichero});
    const TrabajoEscl t = m_escaner->Trabajos().constLast();
    QCOMPARE(t.Origen, QStringLiteral("Platen"));
    QCOMPARE(t.Resolucion, 75);
    QCOMPARE(t.Color, QStringLiteral("Grayscale8"));
  }

  // The feeder is scanned sheet after sheet until it is empty; duplex gives both faces.
  void alimentador_data() {
    QTest::addColumn<QString>("origen");
    QTest::addColumn<bool>("duplex");
    QTest::addColumn<int>("paginas");
    QTest::newRow("simplex") << "ADF" << false << HojasEscl;
    QTest::newRow("duplex") << "ADF Duplex" << true << 2 * HojasEscl;
  }
  void alimentador() {
    QFETCH(QString, origen);
    QFETCH(bool, duplex);
    QFETCH(int, paginas);
    QVERIFY(!m_fuente.isEmpty());
    escaner::PeticionEscaneo p;
    p.Fuente = m_fuente;
    p.Origen = origen;
    p.Resolucion = 75;
    p.TipoPixel = 2;
    p.Carpeta = Carpeta();
    const Fin fin = Escanear(p);
    QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
    QCOMPARE(fin.Paginas.size(), paginas);
    Imagenes(fin.Paginas);
    const TrabajoEscl t = m_escaner->Trabajos().constLast();
    QCOMPARE(t.Origen, QStringLiteral("Feeder"));
    QCOMPARE(t.Duplex, duplex);
    QCOMPARE(t.Color, QStringLiteral("RGB24"));
  }
};

QTEST_MAIN(TstEscanerEscl)
#include "tst_escanerescl.moc"
