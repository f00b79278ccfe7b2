// The main window: one child screen at a time, menus that close it first, and closing.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QtTest>

#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "support/Entorno.h"

namespace {

// A child screen that may refuse to close, as a screen with a change in progress does.
class Hijo : public QWidget {
 public:
  bool Rechazar = false;
  int Cierres = 0;

 protected:
  void closeEvent(QCloseEvent* e) override {
    ++Cierres;
    Rechazar ? e->ignore() : e->accept();
  }
};

}  // namespace

class TstPrincipal : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(1);
    QVERIFY(m_entorno->CrearBaseDatos());
  }
  void cleanup() { m_entorno.reset(); }

  void llenaElAreaDeTrabajo() {
    Principal p;
    p.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(p.pos(), area.topLeft());
    QCOMPARE(p.size(), area.size());
    QCOMPARE(p.windowTitle(), QStringLiteral("KARVOLENTA 1.01"));
  }

  // Any menu entry first closes the open child screen; with none open nothing is said.
  void cadaMenuCierraLaPantallaAbierta() {
    Principal p;
    p.show();
    RespuestasModales respuestas;
    p.AccionMenu(406);
    QCOMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(p.Area()->activeSubWindow()->widget()->objectName(), QStringLiteral("FAcercaDe"));
    p.AccionMenu(999);  // an entry no menu has: the about box still goes
    QTRY_COMPARE(p.Area()->subWindowList().size(), 0);
    p.AccionMenu(406);
    p.AccionMenu(406);
    QTRY_COMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(respuestas.Vistas().size(), 0);
  }

  // A child that keeps a change in progress stays, and the menu action waits for it.
  void unaPantallaQueNoSeCierraSeQueda() {
    Principal p;
    p.show();
    auto* hijo = new Hijo;
    hijo->Rechazar = true;
    p.MostrarHijo(hijo);
    p.AccionMenu(406);
    QCOMPARE(hijo->Cierres, 1);
    QCOMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(p.Area()->subWindowList().first()->widget(), hijo);
    // Closing the program also asks it; refusing keeps the program open.
    p.close();
    QVERIFY(p.isVisible());
    QVERIFY(Conexion.Abierta());
    hijo->Rechazar = false;
    p.close();
    QVERIFY(!p.isVisible());
    QVERIFY(!Conexion.Abierta());
  }

  void cerrarConLaConexionYaCerrada() {
    Principal p;
    p.show();
    Conexion.Cerrar();
    p.AccionMenu(5);
    QVERIFY(!p.isVisible());
    QVERIFY(!Conexion.Abierta());
  }

  // Other top-level windows (the category screen, the help) go with the main window.
  void cerrarCierraLasOtrasVentanas() {
    Principal p;
    p.show();
    QWidget suelta;
    suelta.show();
    p.close();
    QVERIFY(!suelta.isVisible());
  }
};

QTEST_MAIN(TstPrincipal)
#include "tst_principal.moc"
