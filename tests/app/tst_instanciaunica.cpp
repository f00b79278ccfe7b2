// One program per user and settings, with real processes: a second start hands over to the
// first and ends; a start after the first died (its socket left behind) runs; other settings
// run beside it.

#include <QLocalSocket>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "app/InstanciaUnica.h"
#include "support/Entorno.h"

namespace {

QString Programa() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta");
}

bool Escucha() {
  QLocalSocket s;
  s.connectToServer(InstanciaUnica::Nombre());
  return s.waitForConnected(200);
}

}  // namespace

class TstInstanciaUnica : public QObject {
  Q_OBJECT

 private slots:
  void segundaCedeALaPrimera() {
    EntornoPrueba entorno(0);
    QProcess primera;
    primera.start(Programa(), {});
    QVERIFY(primera.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Escucha(), 20000);

    QProcess segunda;
    segunda.start(Programa(), {});
    QVERIFY(segunda.waitForFinished(15000));
    QCOMPARE(segunda.exitStatus(), QProcess::NormalExit);
    QCOMPARE(segunda.exitCode(), 0);
    QCOMPARE(primera.state(), QProcess::Running);

    // The first dies without a word: its socket stays, and the next start takes it over.
    primera.kill();
    QVERIFY(primera.waitForFinished());
    QProcess tercera;
    tercera.start(Programa(), {});
    QVERIFY(tercera.waitForStarted());
    // It listens on the name itself: it took the place instead of handing over and ending.
    QTRY_VERIFY_WITH_TIMEOUT(Escucha(), 20000);
    QCOMPARE(tercera.state(), QProcess::Running);
    tercera.kill();
    tercera.waitForFinished();
  }

  void otrosAjustesNoSeTocan() {
    EntornoPrueba uno(0);
    const QString nombreUno = InstanciaUnica::Nombre();
    QProcess primera;
    primera.start(Programa(), {});
    QVERIFY(primera.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Escucha(), 20000);
    {
      EntornoPrueba otro(0);  // another settings home
      QVERIFY(InstanciaUnica::Nombre() != nombreUno);
      QProcess segunda;
      segunda.start(Programa(), {});
      QVERIFY(segunda.waitForStarted());
      // It listens on its own settings' name, beside the first, and runs on.
      QTRY_VERIFY_WITH_TIMEOUT(Escucha(), 20000);
      QCOMPARE(segunda.state(), QProcess::Running);
      QCOMPARE(primera.state(), QProcess::Running);
      segunda.kill();
      segunda.waitForFinished();
    }
    primera.kill();
    primera.waitForFinished();
  }
};

QTEST_MAIN(TstInstanciaUnica)
#include "tst_instanciaunica.moc"
