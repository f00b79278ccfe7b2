// A machine without any scanner: SANE is pointed (before it starts in this process) at a
// configuration that loads no backend. The options disable the three scanner lists and store
// them as "-2"; the first start, which opens the options because no scanner was ever chosen,
// goes on to the main window whether the user accepts them or closes them.

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "data/EsquemaBDD.h"
#include "documents/FOpciones.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"

namespace {

// Checks the options first as a dialog alone and then inside a whole program start through Main().
// SANE is configured once in initTestCase, before any dialog can start it, and that setting holds
// for both tests. A start leaves a main window and the global connection open, so cleanup closes
// them before the next row. Each test makes its own EntornoPrueba, since their languages differ.
QComboBox* Lista(QWidget* w, const char* nombre) {
  return w->findChild<QComboBox*>(QLatin1String(nombre));
}

// Does nothing when no main window exists, as after listasDeshabilitadas.
void CerrarPrincipal() {
  if (Principal* p = Principal::Instancia()) {
    p->close();
    delete p;
  }
}

}  // namespace

class TstFOpcionesSinEscaner : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;

 private slots:
  void initTestCase() {
    // If this fails, QtTest skips the tests, so none runs against the machine's own scanners.
    QVERIFY(ConfigurarSane(m_config.path(), false));
  }

  void cleanup() {
    // The window goes first, so that it is not left open over a closed connection.
    CerrarPrincipal();
    Conexion.Cerrar();
  }

  void listasDeshabilitadas() {
    EntornoPrueba entorno{1};
    RespuestasModales cajas;
    FOpciones f;
    QTimer::singleShot(0, &f, [&] {
      for (const char* nombre : {"CIdScanner", "CIdResoluciones", "CIdTipoImg"}) {
        QVERIFY(!Lista(&f, nombre)->isEnabled());
        QCOMPARE(Lista(&f, nombre)->count(), 0);
      }
      QVERIFY(Lista(&f, "DriveSec")->isEnabled());
      Lista(&f, "DriveSec")->setCurrentIndex(0);
      QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
    });
    QCOMPARE(f.exec(), int(QDialog::Accepted));
    // No scanner is no error: nothing was shown.
    QVERIFY(cajas.Vistas().isEmpty());
    QVERIFY(!f.LeerInformacion());
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainDev")), QStringLiteral("-2"));
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainRes")), QStringLiteral("-2"));
    QCOMPARE(LeerClaveReg(QStringLiteral("ImgTwain")), QStringLiteral("-2"));
    // The first entry is no medium, stored as none.
    QCOMPARE(Lista(&f, "DriveSec")->itemText(0), QStringLiteral("(Ninguno)"));
    QCOMPARE(LeerClaveReg(QStringLiteral("CDROM")), QStringLiteral("-2"));
  }

  // "-2" is stored for a disabled list on accepting, while "-1" is the reading of a value never
  // stored.
  void primerArranque_data() {
    QTest::addColumn<bool>("aceptar");
    QTest::addColumn<QString>("twainDev");
    QTest::newRow("acepta las opciones") << true << "-2";
    QTest::newRow("cierra las opciones") << false << "-1";
  }
  void primerArranque() {
    QFETCH(bool, aceptar);
    QFETCH(QString, twainDev);
    EntornoPrueba entorno{0};
    const QString dir = entorno.Carpeta() + QStringLiteral("/bdd");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(CrearBDD(dir + QStringLiteral("/") + NombreFicheroBDD));
    {
      // The inner scope ends this connection before Main() starts on the same database.
      bd::Conexion c;
      QCOMPARE(c.Abrir(dir + QStringLiteral("/") + NombreFicheroBDD), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
    }
    QVERIFY(GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirBDD"), PonerBarra(dir)));

    RespuestasModales respuestas;
    bool deshabilitadas = false;
    // Queued before Main(), which blocks on the options until they are answered.
    respuestas.Dialogo([&](QWidget* w) {
      // Only noted here and checked after Main(): a failing QVERIFY would leave the handler with
      // the dialog still unanswered.
      deshabilitadas = !Lista(w, "CIdScanner")->isEnabled() &&
                       !Lista(w, "CIdResoluciones")->isEnabled() &&
                       !Lista(w, "CIdTipoImg")->isEnabled();
      if (aceptar) {
        Lista(w, "DriveSec")->setCurrentIndex(0);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
      } else {
        w->close();
      }
    });
    QVERIFY(Main());
    // The queued answer was used and no second modal window appeared.
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().first().Clase, QStringLiteral("FOpciones"));
    QVERIFY(deshabilitadas);
    QVERIFY(Principal::Instancia() && Principal::Instancia()->isVisible());
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainDev")), twainDev);
  }
};

QTEST_MAIN(TstFOpcionesSinEscaner)
#include "tst_fopcionessinescaner.moc"
