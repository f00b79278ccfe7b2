// A scanner that fails while the page is read, as one does when it is unplugged or switched off
// half-way: SANE's test device set (before the library starts in this process) to answer every
// read with an I/O error. The scan ends once, with the device's failure, and the file that was
// there before is left as it was.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "support/Entorno.h"

#include "platform/Escaner.h"

using namespace escaner;

class TstEscanerFallos : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  QTemporaryDir m_dir;

 private slots:
  void initTestCase() {
    // A small page (the scan area's bottom-right corner at 20 mm): the test backend's reader
    // thread writes it whole into its pipe and ends before the failed scan is cancelled; the
    // backend's whole default page does not fit the pipe, and its reader was still writing. The backend stops a reader still running wherever it
    // is, and one stopped inside the allocator leaves the process locked for good, which is the
    // library's fault and not what is tested here.
    QVERIFY(ConfigurarSane(m_config.path(), true,
                           "read-status-code \"SANE_STATUS_IO_ERROR\"\n"
                           "br_x 20.0\nbr_y 20.0\n"));
  }

  void dispositivoQueFallaDuranteLaLectura() {
    const QString fichero = m_dir.filePath(QStringLiteral("previo.jpg"));
    {
      QFile f(fichero);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("anterior");
    }
    // Its capabilities still read: the failure is in the scan only.
    Capacidades c;
    QCOMPARE(LeerCapacidades(QStringLiteral("test:0"), c), Estado::Correcto);

    Escaneo e;
    QSignalSpy fin(&e, &Escaneo::Terminado);
    QVERIFY(e.Iniciar({QStringLiteral("test:0"), 100, 2, fichero, 70}));
    QVERIFY(fin.wait(30000));
    QCOMPARE(fin.first().first().toInt(), int(BanderaDispositivo));
    QVERIFY(!e.Detalle().isEmpty());
    QVERIFY(!e.EnCurso());
    QFile f(fichero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("anterior"));
    QVERIFY(!fin.wait(300));
    QCOMPARE(fin.size(), 1);
    // The same object can try again.
    QVERIFY(e.Iniciar({QStringLiteral("test:0"), 100, 2, fichero, 70}));
    QVERIFY(fin.wait(30000));
    QCOMPARE(fin.last().first().toInt(), int(BanderaDispositivo));
  }
};

QTEST_GUILESS_MAIN(TstEscanerFallos)
#include "tst_escanerfallos.moc"
