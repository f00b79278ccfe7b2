// A scanner whose feeder is empty: SANE's test backend set (before the library starts in this
// process) to answer every read with SANE_STATUS_NO_DOCS. Scanning pages from the feeder says
// the feeder is empty and gives nothing; from the glass the same answer is a failed scan.

#include <QtTest>

#include "base/Registro.h"
#include "documents/Adquisicion.h"
#include "documents/FOpciones.h"
#include "documents/VigiaModales.h"
#include "support/Entorno.h"

class TstAlimentadorVacio : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void initTestCase() {
    // A small page, as in tst_escanerfallos: the backend's reader thread ends before the failed
    // scan is cancelled.
    QVERIFY(ConfigurarSane(m_config.path(), true,
                           "number_of_devices 1\nread-status-code \"SANE_STATUS_NO_DOCS\"\n"
                           "br_x 20.0\nbr_y 20.0\n"));
  }
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
  }
  void cleanup() { m_entorno.reset(); }

  void segunElOrigen_data() {
    QTest::addColumn<QString>("origen");
    QTest::addColumn<QString>("causa");
    QTest::newRow("alimentador") << "Automatic Document Feeder"
                                 << "L'alimentador de l'escàner test:0 no té cap full.";
    QTest::newRow("vidre")
        << "Flatbed"
        << "L'escàner test:0 no té cap full a l'alimentador, s'ha encallat o té la tapa oberta.";
  }
  void segunElOrigen() {
    QFETCH(QString, origen);
    QFETCH(QString, causa);
    QVERIFY(GrabarClaveReg(ClaveOrigen, origen));
    const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/paginas");
    QVERIFY(QDir().mkpath(carpeta));
    VigiaModales vigia;
    Adquisicion adquisicion(nullptr);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeEscaner(nullptr, carpeta, 0);
    QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
    QVERIFY(r.Paginas.isEmpty());
    QVERIFY(QDir(carpeta).isEmpty());
    QCOMPARE(vigia.Vistas.size(), 2);  // the busy window, then the message
    const CajaVista& caja = vigia.Vistas.last();
    QCOMPARE(caja.Texto, QStringLiteral("Problema amb l'escanejat de l'imatge\n") + causa);
    QCOMPARE(caja.Icono, QMessageBox::Critical);
    QCOMPARE(caja.Titulo, QStringLiteral("Error"));
  }
};

QTEST_MAIN(TstAlimentadorVacio)
#include "tst_alimentadorvacio.moc"
