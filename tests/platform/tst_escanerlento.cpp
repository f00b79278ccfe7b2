// A slow scanner: SANE's test device set (before the library starts in this process) to wait
// 200 ms for each block it sends, so that a page takes seconds. Progress is seen growing while
// the page is read, and a scan cancelled half-way ends at once, cancelled, with the former file
// intact.

#include <QElapsedTimer>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "support/Entorno.h"

#include "platform/Escaner.h"

using namespace escaner;

class TstEscanerLento : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  QTemporaryDir m_dir;

 private slots:
  void initTestCase() {
    QVERIFY(ConfigurarSane(m_config.path(), true, "number_of_devices 1\nread-delay true\nread-delay-duration 200000\n"));
  }

  void progresoYCancelacionAMitad() {
    const QString fichero = m_dir.filePath(QStringLiteral("lento.jpg"));
    {
      QFile f(fichero);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("anterior");
    }
    Escaneo e;
    QSignalSpy progreso(&e, &Escaneo::Progreso);
    QSignalSpy fin(&e, &Escaneo::Terminado);
    // About 3.5 s of data at 300 dpi in grey.
    QVERIFY(e.Iniciar({QStringLiteral("test:0"), 300, 1, fichero, 70}));
    QTRY_VERIFY_WITH_TIMEOUT(!progreso.isEmpty() && progreso.last().first().toInt() > 0, 10000);
    const int visto = progreso.last().first().toInt();
    QVERIFY2(visto < 100, qPrintable(QString::number(visto)));
    QVERIFY(fin.isEmpty());
    QVERIFY(e.EnCurso());

    QElapsedTimer reloj;
    reloj.start();
    e.Cancelar();
    QVERIFY(fin.wait(10000));
    // One block of the device at most, not the rest of the page.
    QVERIFY2(reloj.elapsed() < 2000, qPrintable(QString::number(reloj.elapsed())));
    QCOMPARE(fin.first().first().toInt(), int(BanderaCancelada));
    QFile f(fichero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("anterior"));
    QVERIFY(!fin.wait(300));
    QCOMPARE(fin.size(), 1);
  }

  // A scan that runs to its end reports growing progress on the way.
  void progresoCompleto() {
    const QString fichero = m_dir.filePath(QStringLiteral("completo.jpg"));
    Escaneo e;
    QSignalSpy progreso(&e, &Escaneo::Progreso);
    QSignalSpy fin(&e, &Escaneo::Terminado);
    QVERIFY(e.Iniciar({QStringLiteral("test:0"), 150, 1, fichero, 70}));
    QVERIFY(fin.wait(30000));
    QCOMPARE(fin.first().first().toInt(), int(BanderaImagen));
    QVERIFY2(progreso.size() >= 3, qPrintable(QString::number(progreso.size())));
    int anterior = -1;
    for (const auto& s : progreso) {
      QVERIFY(s.first().toInt() > anterior);
      anterior = s.first().toInt();
    }
    QCOMPARE(anterior, 100);
    QCOMPARE(QImageReader(fichero).size(), QSize(472, 590));
  }
};

QTEST_GUILESS_MAIN(TstEscanerLento)
#include "tst_escanerlento.moc"
