// Scanning pages into a folder from SANE's test backend (test:0): the paper sources it offers,
// its document feeder scanned page after page until it runs out (the backend gives ten sheets),
// the glass giving one page, a stop between sheets keeping the whole pages before it, and which
// source names are feeders.

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>

#include "platform/Escaner.h"
#include "support/Entorno.h"
#include "support/Permisos.h"

namespace {

const QString Alimentador = QStringLiteral("Automatic Document Feeder");

}  // namespace

class TstEscanerPaginas : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  QTemporaryDir m_dir;
  int m_carpetas = 0;

  QString Carpeta() {
    const QString c = m_dir.filePath(QStringLiteral("c%1").arg(++m_carpetas));
    QDir().mkpath(c);
    return c;
  }

  struct Fin {
    int Bandera = -1;
    QStringList Paginas;
    QList<int> EnCurso;
  };
  // Runs the scan to its end; `alPasar` may act on the scan when a page begins.
  static Fin Escanear(const escaner::PeticionEscaneo& peticion,
                      std::function<void(escaner::Escaneo&, int)> alPasar = {}) {
    Fin fin;
    escaner::Escaneo escaneo;
    QSignalSpy terminado(&escaneo, &escaner::Escaneo::Terminado);
    QObject::connect(&escaneo, &escaner::Escaneo::PaginaEnCurso, &escaneo, [&](int n) {
      fin.EnCurso.append(n);
      if (alPasar) alPasar(escaneo, n);
    });
    if (!escaneo.Iniciar(peticion)) return fin;
    if (!terminado.wait(60000)) return fin;
    fin.Bandera = terminado.first().first().toInt();
    fin.Paginas = escaneo.Paginas();
    return fin;
  }

  static void Comprobar(const QStringList& paginas, const QString& carpeta) {
    for (const QString& p : paginas) {
      QVERIFY(p.startsWith(carpeta));
      QCOMPARE(ModoPermisos(p), 0600);
      QImageReader r(p);
      QCOMPARE(r.format(), QByteArray("jpeg"));
      QVERIFY(!r.read().isNull());
    }
    // Nothing else is left in the folder: no half-written page.
    QCOMPARE(QDir(carpeta).entryList(QDir::Files).size(), paginas.size());
  }

 private slots:
  void initTestCase() {
    // A small page sent in one block after a pause of a fifth of a second: each sheet is seen
    // being read, and there is time for a stop between them.
    QVERIFY(ConfigurarSane(m_config.path(), true,
                           "number_of_devices 1\nresolution 50\nread-delay true\n"
                           "read-delay-duration 200000\n"));
  }

  void origenesDelEscaner() {
    escaner::Capacidades c;
    QCOMPARE(escaner::LeerCapacidades(QStringLiteral("test:0"), c), escaner::Estado::Correcto);
    QCOMPARE(c.Origenes, (QStringList{QStringLiteral("Flatbed"), Alimentador}));
    QCOMPARE(c.OrigenActual, QStringLiteral("Flatbed"));
  }

  void esAlimentador_data() {
    QTest::addColumn<QString>("origen");
    QTest::addColumn<bool>("alimentador");
    QTest::newRow("flatbed") << "Flatbed" << false;
    QTest::newRow("adf") << "Automatic Document Feeder" << true;
    QTest::newRow("adf front") << "ADF Front" << true;
    QTest::newRow("duplex") << "ADF Duplex" << true;
    QTest::newRow("transparency") << "Transparency Adapter" << false;
    QTest::newRow("cap") << "" << false;
  }
  void esAlimentador() {
    QFETCH(QString, origen);
    QFETCH(bool, alimentador);
    QCOMPARE(escaner::EsAlimentador(origen), alimentador);
  }

  // The feeder gives its sheets one after another until it is empty; each page is a file of
  // its own as soon as it is read. A second scan finds the backend's feeder full again (it
  // counts per opening).
  void alimentadorHastaVaciarse() {
    for (int vez = 0; vez < 2; ++vez) {
      escaner::PeticionEscaneo p;
      p.Fuente = QStringLiteral("test:0");
      p.Origen = Alimentador;
      p.Carpeta = Carpeta();
      const Fin fin = Escanear(p);
      QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
      QCOMPARE(fin.Paginas.size(), 10);
      Comprobar(fin.Paginas, p.Carpeta);
      QVERIFY(!fin.EnCurso.isEmpty());
      QCOMPARE(fin.EnCurso.first(), 1);
      // The start that finds the feeder empty is no page.
      QVERIFY(fin.EnCurso.last() <= 10);
    }
  }

  // The document's room bounds the sheets taken.
  void alimentadorHastaElMaximo() {
    escaner::PeticionEscaneo p;
    p.Fuente = QStringLiteral("test:0");
    p.Origen = Alimentador;
    p.Carpeta = Carpeta();
    p.MaximoPaginas = 3;
    const Fin fin = Escanear(p);
    QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
    QCOMPARE(fin.Paginas.size(), 3);
    Comprobar(fin.Paginas, p.Carpeta);
  }

  void vidrioUnaPagina() {
    escaner::PeticionEscaneo p;
    p.Fuente = QStringLiteral("test:0");
    p.Origen = QStringLiteral("Flatbed");
    p.Carpeta = Carpeta();
    const Fin fin = Escanear(p);
    QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
    QCOMPARE(fin.Paginas.size(), 1);
    Comprobar(fin.Paginas, p.Carpeta);
  }

  // A stop while the third sheet is read keeps the whole pages before it and nothing of the
  // page cut short.
  void paradaEntreHojas() {
    escaner::PeticionEscaneo p;
    p.Fuente = QStringLiteral("test:0");
    p.Origen = Alimentador;
    p.Carpeta = Carpeta();
    // From the third page on: a busy machine may let the clock skip a page.
    bool parado = false;
    const Fin fin = Escanear(p, [&parado](escaner::Escaneo& e, int n) {
      if (n >= 3 && !parado) {
        parado = true;
        e.Cancelar();
      }
    });
    QCOMPARE(fin.Bandera, int(escaner::BanderaCancelada));
    QVERIFY2(fin.Paginas.size() >= 2 && fin.Paginas.size() < 10,
             qPrintable(QString::number(fin.Paginas.size())));
    Comprobar(fin.Paginas, p.Carpeta);
  }
};

QTEST_MAIN(TstEscanerPaginas)
#include "tst_escanerpaginas.moc"
