// The document screen and a slow scanner (SANE's test backend with a read delay, set up for this
// program alone): a scan the user stops while it runs brings nothing, keeps the image the
// document had and leaves the screen adding.

#include <QFileDialog>
#include <QImageWriter>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "documents/MDocumentos.h"
#include "documents/VigiaModales.h"
#include "documents/VisorDocumento.h"
#include "base/Registro.h"
#include "support/Entorno.h"
#include "volumes/VolumenesImagen.h"

class TstMDocumentosEscaneo : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void initTestCase() {
    QVERIFY(ConfigurarSane(m_config.path(), true, "number_of_devices 1\nread-delay true\nread-delay-duration 200000\n"));
  }

  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    const QString imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(imagenes));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("300")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("1")));
  }
  void cleanup() { m_entorno.reset(); }

  void escaneoParado() {
    // A document with its image, changed: the stopped scan must not take that image away.
    const QString fichero = m_entorno->Carpeta() + QStringLiteral("/doc.jpg");
    QImage img(400, 600, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QVERIFY(QImageWriter(fichero, "jpeg").write(img));
    QString volumen;
    QVERIFY(GrabarImagen(QStringLiteral("3"), volumen, true, fichero));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                       "BaseDocumento, Usuario, Fecha, FechaDocumento) values "
                       "(3, 'U', 1, ?, 0, '2024-01-01', '2024-01-01')"),
        {volumen}));
    MDocumentos p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QCOMPARE(p.EstadoImagen(), qint16(1));
    QTest::keyClick(&p, Qt::Key_F6);
    QCOMPARE(p.TagModificar(), 1);

    VigiaModales vigia;
    bool progresoVisto = false;
    vigia.AlEscaneo = [&progresoVisto](QWidget* w) {
      auto* barra = w->findChild<QProgressBar*>(QStringLiteral("Progreso"));
      QVERIFY(barra);
      // Stopped once the page is coming in.
      QTRY_VERIFY_WITH_TIMEOUT(barra->value() > 0, 10000);
      progresoVisto = true;
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BCancelar")), Qt::LeftButton);
    };
    QTest::mouseClick(p.findChild<QPushButton*>(QStringLiteral("BAdquirir")), Qt::LeftButton);
    QVERIFY(progresoVisto);
    // Nothing was said: the user stopped it.
    QCOMPARE(vigia.Vistas.size(), 1);
    QCOMPARE(p.EstadoImagen(), qint16(1));
    QCOMPARE(p.Visor()->TamanoImagen(), QSize(400, 600));
    QCOMPARE(p.TagModificar(), 1);
    // The change can still be saved, with its stored image.
    QTest::keyClick(&p, Qt::Key_F6);
    QCOMPARE(p.TagModificar(), 0);
    QCOMPARE(Conexion.Escalar(QStringLiteral("select BaseDocumento from Documentos")).toString(),
             volumen);
  }
};

QTEST_MAIN(TstMDocumentosEscaneo)
#include "tst_mdocumentosescaneo.moc"
