// The documents still waiting for their text, as the user sees them: the main window's status
// bar, kept up to date as the queue changes (also by another connection, as another
// workstation changes it), and the document query's note after a search by text.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include "app/Principal.h"
#include "base/Estado.h"
#include "data/TextosDocumentos.h"
#include "platform/db/Conexion.h"
#include "recognition/RecuentoPendientes.h"
#include "search/ConsDocumentos.h"
#include "support/Entorno.h"

namespace {

QString Errores(const bd::Conexion& c) {
  QStringList e;
  for (const bd::ErrorMotor& error : c.Errores())
    e << QString::number(error.Numero) + QLatin1Char(' ') + error.Descripcion;
  return e.join(QLatin1Char('\n'));
}

// Documents 1 to 4, none queued.
bool CrearArchivo() {
  if (!Conexion.Ejecutar(
          QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (1,'Factures')")))
    return false;
  for (int codigo = 1; codigo <= 4; ++codigo)
    if (!Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                          "IdCategoria,BaseDocumento,FechaDocumento) "
                                          "values (?,?,1,'Imagen0.mdb','2024-01-10')"),
                           {codigo, QStringLiteral("DOCUMENT %1").arg(codigo)}))
      return false;
  return true;
}

// The first queued document claimed and given its text, through `c`.
bool DarTexto(bd::Conexion& c, const QString& texto) {
  const std::optional<EncargoTexto> encargo = TomarEncargo(c);
  return encargo && EntregarTexto(c, *encargo,
                                  {TextoPagina{1, texto, CodificarPalabras(QSize(100, 100), {}),
                                               MotivoSinTexto::Ninguno}});
}

}  // namespace

class TstRecuentoPendientes : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  bd::Conexion m_otro;  // another workstation's connection to the same archive

 private slots:
  void initTestCase() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(TablasTextos(Conexion));
    QVERIFY2(CrearArchivo(), qPrintable(Errores(Conexion)));
    QCOMPARE(m_otro.Abrir(Conexion.Ruta()), bd::Apertura::Abierta);
  }
  void cleanupTestCase() {
    m_otro.Cerrar();
    m_entorno.reset();
  }

  // Nothing waiting: no status bar. Documents queued and recognised elsewhere: the count
  // follows, and goes when the last one has its text.
  void barraDeEstado() {
    Principal p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto* etiqueta = p.findChild<QLabel*>(QStringLiteral("NPendientesTexto"));
    auto* recuento = p.findChild<RecuentoPendientes*>();
    QVERIFY(etiqueta && recuento);
    QCOMPARE(recuento->Numero(), 0);
    QVERIFY(!p.statusBar()->isVisible());

    QSignalSpy cambios(recuento, &RecuentoPendientes::Cambiado);
    QVERIFY(EncolarTexto(m_otro, 1) && EncolarTexto(m_otro, 2) && EncolarTexto(m_otro, 3));
    // A look that is not forced still sees another connection's change.
    recuento->Revisar();
    QCOMPARE(cambios.size(), 1);
    QCOMPARE(recuento->Numero(), 3);
    QVERIFY(p.statusBar()->isVisible());
    QCOMPARE(etiqueta->text(), QStringLiteral("3 documents encara sense text"));

    // Nothing changed: no new count told.
    recuento->Revisar();
    QCOMPARE(cambios.size(), 1);

    QVERIFY2(DarTexto(m_otro, QStringLiteral("factura")), qPrintable(Errores(m_otro)));
    recuento->Revisar();
    QCOMPARE(etiqueta->text(), QStringLiteral("2 documents encara sense text"));

    // The window's own connection's errors, waiting for their box, are left as they were.
    Conexion.LimpiarErrores();
    Conexion.AnadirError(4242, QStringLiteral("pendent de mostrar"));
    recuento->Revisar(true);
    QCOMPARE(Conexion.Errores().size(), 1);
    QCOMPARE(Conexion.Errores().first().Numero, 4242);
    Conexion.LimpiarErrores();

    QVERIFY(DarTexto(m_otro, QStringLiteral("albara")) && DarTexto(m_otro, QStringLiteral("nota")));
    recuento->Revisar();
    QCOMPARE(recuento->Numero(), 0);
    QVERIFY(!p.statusBar()->isVisible());
  }

  // The periodic look finds a change by itself.
  void cadaPocoTiempo() {
    RecuentoPendientes recuento(Conexion);
    QSignalSpy cambios(&recuento, &RecuentoPendientes::Cambiado);
    recuento.Iniciar(50);
    const qint64 antes = recuento.Numero();
    QVERIFY(EncolarTexto(m_otro, 4));
    QTRY_COMPARE(recuento.Numero(), antes + 1);
    QVERIFY(DarTexto(m_otro, QStringLiteral("contracte")));
    QTRY_COMPARE(recuento.Numero(), antes);
  }

  // A search by text says how many documents it could not look into yet; a search without
  // words says nothing of them, and neither does one when none is waiting.
  void notaDeLaConsulta() {
    QVERIFY(EncolarTexto(m_otro, 2) && EncolarTexto(m_otro, 3));
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    auto* nota = pantalla.findChild<QLabel*>(QStringLiteral("NSinTexto"));
    auto* texto = pantalla.findChild<QLineEdit*>(QStringLiteral("TTexto"));
    QVERIFY(nota && texto);
    QVERIFY(!nota->isVisible());

    texto->setText(QStringLiteral("factura"));
    QVERIFY(pantalla.MostrarFlex());
    QCOMPARE(pantalla.Modelo()->NumDocumentos(), 1);
    QVERIFY(nota->isVisible());
    QCOMPARE(nota->text(), QStringLiteral("2 documents encara sense text"));

    texto->clear();
    QVERIFY(pantalla.MostrarFlex());
    QVERIFY(!nota->isVisible());

    QVERIFY(DarTexto(m_otro, QStringLiteral("factura")) && DarTexto(m_otro, QStringLiteral("x")));
    texto->setText(QStringLiteral("factura"));
    QVERIFY(pantalla.MostrarFlex());
    QCOMPARE(pantalla.Modelo()->NumDocumentos(), 2);
    QVERIFY(!nota->isVisible());

    QVERIFY(EncolarTexto(m_otro, 4));
    QVERIFY(pantalla.MostrarFlex());
    QVERIFY(nota->isVisible());
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BLimpiar")),
                      Qt::LeftButton);
    QVERIFY(!nota->isVisible());
  }
};

QTEST_MAIN(TstRecuentoPendientes)
#include "tst_recuentopendientes.moc"
