// A network scanner from the options to the document's pages: an eSCL scanner simulated on the
// loopback interface (tests/support/EscanerEscl.h), reached through SANE's airscan backend and
// named by its address. The options list it with the machine's other scanners and offer its
// glass, its feeder and its duplex feeder in the user's words; "Adquirir" then scans from the
// source chosen there, both faces of every sheet with duplex.

#include <QComboBox>
#include <QImageReader>
#include <QPushButton>
#include <QtTest>

#include "base/Registro.h"
#include "documents/Adquisicion.h"
#include "documents/FOpciones.h"
#include "documents/VigiaModales.h"
#include "support/Entorno.h"
#include "support/EscanerEscl.h"

class TstAdquisicionEscl : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  std::unique_ptr<EscanerEscl> m_escaner;
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void initTestCase() {
    m_escaner = std::make_unique<EscanerEscl>();
    QVERIFY(m_escaner->Puerto() != 0);
    QVERIFY(ConfigurarSaneEscl(m_config.path(), *m_escaner));
  }
  void cleanupTestCase() { m_escaner.reset(); }
  void init() { m_entorno = std::make_unique<EntornoPrueba>(0); }
  void cleanup() { m_entorno.reset(); }

  void origenes_data() {
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("guardado");
    QTest::addColumn<int>("paginas");
    QTest::addColumn<bool>("duplex");
    QTest::newRow("vidre") << 0 << "Flatbed" << 1 << false;
    QTest::newRow("alimentador") << 1 << "ADF" << HojasEscl << false;
    QTest::newRow("doble cara") << 2 << "ADF Duplex" << 2 * HojasEscl << true;
  }
  void origenes() {
    QFETCH(int, indice);
    QFETCH(QString, guardado);
    QFETCH(int, paginas);
    QFETCH(bool, duplex);
    QString elegido;
    {
      FOpciones f;
      QTimer::singleShot(0, &f, [&] {
        // A failed check leaves the lambda early: the dialog is closed all the same.
        const auto cierre = qScopeGuard([&f] {
          if (f.isVisible()) f.reject();
        });
        auto* escaner = f.findChild<QComboBox*>(QStringLiteral("CIdScanner"));
        int red = -1;
        QStringList vistos;
        for (int i = 0; i < escaner->count(); ++i) {
          vistos << escaner->itemText(i);
          if (escaner->itemText(i).startsWith(QLatin1String("airscan:"))) red = i;
        }
        QVERIFY2(red >= 0, qPrintable(vistos.join(QLatin1Char(','))));
        QVERIFY(vistos.contains(QStringLiteral("test:0")));
        escaner->setCurrentIndex(red);
        emit escaner->activated(red);
        elegido = escaner->currentText();
        auto* origen = f.findChild<QComboBox*>(QStringLiteral("CIdOrigen"));
        QVERIFY(origen && origen->isEnabled());
        QStringList textos;
        for (int i = 0; i < origen->count(); ++i) textos << origen->itemText(i);
        QCOMPARE(textos, (QStringList{QStringLiteral("Vidre de l'escàner"),
                                      QStringLiteral("Alimentador automàtic"),
                                      QStringLiteral("Alimentador, a doble cara")}));
        origen->setCurrentIndex(indice);
        auto* resolucion = f.findChild<QComboBox*>(QStringLiteral("CIdResoluciones"));
        resolucion->setCurrentIndex(resolucion->findText(QStringLiteral("75")));
        auto* tipo = f.findChild<QComboBox*>(QStringLiteral("CIdTipoImg"));
        if (tipo->currentIndex() < 0) tipo->setCurrentIndex(0);
        auto* unidad = f.findChild<QComboBox*>(QStringLiteral("DriveSec"));
        if (unidad->isEnabled() && unidad->currentIndex() < 0) unidad->setCurrentIndex(0);
        QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
      });
      QCOMPARE(f.exec(), int(QDialog::Accepted));
    }
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainDev")), elegido);
    QCOMPARE(LeerClaveReg(ClaveOrigen), guardado);

    QTemporaryDir carpeta;
    VigiaModales vigia;
    Adquisicion adquisicion(nullptr);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeEscaner(nullptr, carpeta.path(), 0);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    QCOMPARE(r.Paginas.size(), paginas);
    for (const PaginaNueva& p : r.Paginas) QVERIFY(!QImageReader(p.Fichero).read().isNull());
    const TrabajoEscl t = m_escaner->Trabajos().constLast();
    QCOMPARE(t.Origen, indice == 0 ? QStringLiteral("Platen") : QStringLiteral("Feeder"));
    QCOMPARE(t.Duplex, duplex);
    QCOMPARE(t.Resolucion, 75);
  }
};

QTEST_MAIN(TstAdquisicionEscl)
#include "tst_adquisicionescl.moc"
