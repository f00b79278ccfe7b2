// Scanning on a machine with one slow scanner: SANE's test backend set (before the library
// starts in this process) to one device that waits 200 ms for each block it sends. With no
// scanner chosen the only one is taken and kept without asking; a scan in progress is stopped
// from its progress dialog, by its button, by Escape or by its frame, and then nothing changes.

#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "app/ModuloMain.h"
#include "documents/Adquisicion.h"
#include "documents/VigiaModales.h"
#include "documents/VisorDocumento.h"
#include "base/Registro.h"
#include "support/Entorno.h"

class TstAdquisicionUnEscaner : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void initTestCase() {
    QVERIFY(ConfigurarSane(m_config.path(), true, "number_of_devices 1\nread-delay true\nread-delay-duration 200000\n"));
  }

  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QDir().mkpath(m_entorno->Carpeta() + QStringLiteral("/temp"));
    FicheroImgTemp = m_entorno->Carpeta() + QStringLiteral("/temp/imgtemp.jpg");
  }
  void cleanup() { m_entorno.reset(); }

  void elUnicoEscanerSeEligeSolo() {
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("50")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("2")));
    VisorDocumento visor;
    Adquisicion adquisicion(&visor);
    VigiaModales vigia;
    const ResultadoAdquisicion r = adquisicion.AdquirirDeEscaner(nullptr);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    // Only the progress: no question, no options.
    QCOMPARE(vigia.Vistas.size(), 1);
    QVERIFY(vigia.VistoEscaneo());
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainDev")), QStringLiteral("test:0"));
    QCOMPARE(QImageReader(FicheroImgTemp).size(), QSize(157, 196));
    QCOMPARE(visor.RutaImagen(), FicheroImgTemp);
  }

  void cancelarDesdeElDialogo_data() {
    QTest::addColumn<QString>("como");
    QTest::newRow("boton") << "boton";
    QTest::newRow("escape") << "escape";
    QTest::newRow("marco") << "marco";
  }
  void cancelarDesdeElDialogo() {
    QFETCH(QString, como);
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("300")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("1")));
    // The stored image the screen shows, in the file the scan would write.
    QImage anterior(640, 480, QImage::Format_RGB32);
    anterior.fill(Qt::red);
    QVERIFY(QImageWriter(FicheroImgTemp, "jpeg").write(anterior));
    QFile f(FicheroImgTemp);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    VisorDocumento visor;
    QVERIFY(visor.CargarImagen(FicheroImgTemp));

    Adquisicion adquisicion(&visor);
    VigiaModales vigia;
    bool botonDeshabilitado = false;
    QString textoTrasCancelar;
    vigia.AlEscaneo = [&](QWidget* w) {
      auto* barra = w->findChild<QProgressBar*>(QStringLiteral("Progreso"));
      auto* boton = w->findChild<QPushButton*>(QStringLiteral("BCancelar"));
      QCOMPARE(boton->text(), QStringLiteral("Cancel.lar"));
      // Under way: part of the page has arrived.
      QTRY_VERIFY_WITH_TIMEOUT(barra->value() > 0, 10000);
      QVERIFY(barra->value() < 100);
      if (como == QLatin1String("boton")) {
        QTest::mouseClick(boton, Qt::LeftButton);
      } else if (como == QLatin1String("escape")) {
        QTest::keyClick(w, Qt::Key_Escape);
      } else {
        w->close();
      }
      // It stays until the scan has really stopped, saying so.
      botonDeshabilitado = !boton->isEnabled();
      textoTrasCancelar = w->findChild<QLabel*>(QStringLiteral("NTexto"))->text();
    };
    const ResultadoAdquisicion r = adquisicion.AdquirirDeEscaner(nullptr);
    QCOMPARE(r.Estado, EstadoAdquisicion::Cancelada);
    QVERIFY(r.Ruta.isEmpty());
    QVERIFY(botonDeshabilitado);
    QCOMPARE(textoTrasCancelar, QStringLiteral("Cancel·lant l'escanejat..."));
    // No message after a stop the user asked for.
    QCOMPARE(vigia.Vistas.size(), 1);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), antes);
    QCOMPARE(visor.TamanoImagen(), QSize(640, 480));
  }
};

QTEST_MAIN(TstAdquisicionUnEscaner)
#include "tst_adquisicionunescaner.moc"
