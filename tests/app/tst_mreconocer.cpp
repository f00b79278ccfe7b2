// The whole archive's recognition as a user meets it: what is missing at rest, a start that
// follows the work to its end, a stop that leaves the rest for later, and a start again that
// takes up only what is still missing.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/MReconocer.h"
#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "base/Registro.h"
#include "data/TextosDocumentos.h"
#include "platform/db/Conexion.h"
#include "recognition/TrabajoReconocimiento.h"
#include "support/Entorno.h"
#include "support/PaginaImpresa.h"
#include "volumes/InicioVolumenes.h"
#include "volumes/VolumenesImagen.h"

class TstMReconocer : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

  qint64 Cola() { return DocumentosEnCola(Conexion, true); }

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    const QString imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(imagenes));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
    QVERIFY(GrabarClaveReg(ClaveNucleosTexto, QStringLiteral("1")));
    QCOMPARE(EmpezarSerie(CarpetaImagenes()), ResultadoSerie::Hecha);
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'Rebuts')")));
    // Documents of an archive older than its text: none is queued.
    QFile imagen(m_entorno->Carpeta() + QStringLiteral("/pagina.jpg"));
    QVERIFY(imagen.open(QIODevice::WriteOnly));
    imagen.write(JpegPaginaImpresa({QStringLiteral("Rebut de la comunitat número %1.")}));
    imagen.close();
    for (int id = 1; id <= 4; ++id) {
      QString volumen;
      QVERIFY(GrabarImagen(QString::number(id), volumen, true, imagen.fileName()));
      QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                               "idcategoria, basedocumento) values (?, 'R', 1, ?)"),
                                {id, volumen}));
    }
  }
  void cleanup() {
    SoltarVolumenes();
    Conexion.Cerrar();
    m_entorno.reset();
  }

  void arrancaSigueParaYContinua() {
    TrabajoReconocimiento trabajo(Conexion.Ruta(), CarpetaImagenes(), QString());
    trabajo.Iniciar();
    // Nothing runs until the user starts it: the archive's documents were never queued.
    trabajo.Pausar(true);
    MReconocer pantalla;
    pantalla.show();
    auto* progreso = pantalla.findChild<QLabel*>(QStringLiteral("NProgreso"));
    auto* iniciar = pantalla.findChild<QPushButton*>(QStringLiteral("BIniciar"));
    auto* parar = pantalla.findChild<QPushButton*>(QStringLiteral("BParar"));
    auto* barra = pantalla.findChild<QProgressBar*>(QStringLiteral("BarraProgreso"));
    QVERIFY(progreso && iniciar && parar && barra);
    QCOMPARE(progreso->text(), QStringLiteral("Documents sense text: 4"));
    QVERIFY(iniciar->isEnabled() && !parar->isEnabled());

    // Started while the worker is held: everything is queued, nothing done yet.
    QTest::mouseClick(iniciar, Qt::LeftButton);
    QVERIFY(pantalla.Trabajando());
    QCOMPARE(Cola(), 4);
    QCOMPARE(progreso->text(), QStringLiteral("0 de 4 documents reconeguts"));
    QCOMPARE(pantalla.TextoTiempo(), QStringLiteral("Calculant el temps restant…"));

    // Stopped: what nobody began leaves the queue, and the user is told it can go on later.
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    QTest::mouseClick(parar, Qt::LeftButton);
    QCOMPARE(cajas.Vistas().size(), 1);
    QVERIFY(cajas.Vistas().at(0).Texto.startsWith(QStringLiteral("Reconeixement aturat.")));
    QCOMPARE(Cola(), 0);
    QVERIFY(!pantalla.Trabajando());

    // One document recognised meanwhile by a save of its own; a start again takes the rest.
    trabajo.Pausar(false);
    QVERIFY(EncolarTexto(Conexion, 2));
    trabajo.Avisar();
    QTRY_COMPARE_WITH_TIMEOUT(DocumentosEnCola(Conexion), 0, 60000);
    pantalla.Actualizar();
    QCOMPARE(progreso->text(), QStringLiteral("Documents sense text: 3"));
    cajas.Boton(QMessageBox::Ok);
    QTest::mouseClick(iniciar, Qt::LeftButton);
    QVERIFY(pantalla.Trabajando());
    QTRY_VERIFY_WITH_TIMEOUT(!pantalla.Trabajando(), 120000);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(cajas.Vistas().at(1).Texto, QStringLiteral("Reconeixement acabat: 3 documents."));
    QCOMPARE(barra->value(), 0);
    QCOMPARE(progreso->text(), QStringLiteral("Documents sense text: 0"));
    QCOMPARE(DocumentosSinTexto(Conexion), 0);

    // Nothing left: said at once.
    cajas.Boton(QMessageBox::Ok);
    QTest::mouseClick(iniciar, Qt::LeftButton);
    QCOMPARE(cajas.Vistas().size(), 3);
    QCOMPARE(cajas.Vistas().at(2).Texto,
             QStringLiteral("Tots els documents tenen el text reconegut."));
    trabajo.Detener();
  }

  void duraciones_data() {
    QTest::addColumn<qint64>("segundos");
    QTest::addColumn<QString>("texto");
    QTest::newRow("segundos") << qint64(40) << "40 s";
    QTest::newRow("minutos") << qint64(200) << "3 min 20 s";
    QTest::newRow("horas") << qint64(3 * 3600 + 5 * 60 + 9) << "3 h 5 min";
    QTest::newRow("negativo") << qint64(-3) << "0 s";
  }
  void duraciones() {
    QFETCH(qint64, segundos);
    QFETCH(QString, texto);
    QCOMPARE(TextoDuracion(segundos), texto);
  }
};

QTEST_MAIN(TstMReconocer)
#include "tst_mreconocer.moc"
