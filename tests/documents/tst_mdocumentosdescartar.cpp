// New pages scanned from the feeder and not yet saved are never dropped without the user's
// word: ESC while adding, and closing the screen, ask first; No keeps the pages and the entry,
// Yes drops them as before.

#include <QImageWriter>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "documents/MDocumentos.h"
#include "documents/VigiaModales.h"
#include "i18n/ClaseTrad.h"
#include "support/Entorno.h"
#include "volumes/VolumenesImagen.h"

class TstMDocumentosDescartar : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  std::unique_ptr<EntornoPrueba> m_entorno;

  // A screen adding a document with the feeder's ten pages.
  void Escanear(MDocumentos& p) {
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QTest::keyClick(&p, Qt::Key_F5);
    QCOMPARE(p.TagAlta(), 1);
    VigiaModales vigia;
    QTest::mouseClick(p.findChild<QPushButton*>(QStringLiteral("BAdquirir")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(p.TotalPaginas(), 10, 60000);
    // Only the busy window, no message.
    QCOMPARE(vigia.Vistas.size(), 1);
  }

 private slots:
  void initTestCase() {
    QVERIFY(ConfigurarSane(m_config.path(), true, "number_of_devices 1\nresolution 50\n"));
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
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("Lliure")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("99")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainOrigen"),
                           QStringLiteral("Automatic Document Feeder")));
    // A document already there: the screen opens on it.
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
  }
  void cleanup() { m_entorno.reset(); }

  void escape_data() {
    QTest::addColumn<bool>("cerrar");  // close the screen instead of ESC
    QTest::addColumn<bool>("descartar");
    QTest::newRow("ESC, keep them") << false << false;
    QTest::newRow("ESC, discard them") << false << true;
    QTest::newRow("close, keep them") << true << false;
    QTest::newRow("close, discard them") << true << true;
  }
  void escape() {
    QFETCH(bool, cerrar);
    QFETCH(bool, descartar);
    MDocumentos p;
    Escanear(p);
    if (QTest::currentTestFailed()) return;

    VigiaModales vigia;
    vigia.RespuestaCaja = descartar ? QMessageBox::Yes : QMessageBox::No;
    if (cerrar) p.close();
    else QTest::keyClick(&p, Qt::Key_Escape);

    QCOMPARE(vigia.Vistas.size(), 1);
    const CajaVista& caja = vigia.Vistas.first();
    QCOMPARE(caja.Icono, QMessageBox::Question);
    QCOMPARE(caja.Titulo, Traduccion.SustMen(0, 7));
    QCOMPARE(caja.Texto, Traduccion.SustMen(325, 1).arg(10));
    if (descartar) {
      // Closed; or, after ESC, back on the document it was on, with its one stored page.
      if (cerrar) {
        QVERIFY(!p.isVisible());
      } else {
        QCOMPARE(p.TagAlta(), 0);
        QCOMPARE(p.TotalPaginas(), 1);
      }
    } else {
      // Nothing lost: still adding, the ten pages there, the screen open.
      QCOMPARE(p.TagAlta(), 1);
      QCOMPARE(p.TotalPaginas(), 10);
      QVERIFY(p.isVisible());
    }
  }

  // Without new pages ESC leaves the entry at once, as it always did.
  void escapeSinPaginas() {
    MDocumentos p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QTest::keyClick(&p, Qt::Key_F5);
    QCOMPARE(p.TagAlta(), 1);
    VigiaModales vigia;
    QTest::keyClick(&p, Qt::Key_Escape);
    QCOMPARE(vigia.Vistas.size(), 0);
    QCOMPARE(p.TagAlta(), 0);
  }
};

QTEST_MAIN(TstMDocumentosDescartar)
#include "tst_mdocumentosdescartar.moc"
