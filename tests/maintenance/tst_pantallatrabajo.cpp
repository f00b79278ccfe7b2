// A utilities screen that runs a long work inside its own call: Esc and a close asked while the
// work runs stop it and never take the screen from under the call; at rest they close it. A
// close asked meanwhile closes the screen once the work has stopped only where the screen says
// so. The busy cursor goes with the work, and a stop reaches only the work it was asked for.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>
#include <functional>

#include "maintenance/PantallaTrabajo.h"

namespace {

using Cierre = PantallaTrabajo::CierreTrabajando;

// A work of steps that lets the window's events through at each, as the screens' works do.
class Pantalla : public PantallaTrabajo {
 public:
  explicit Pantalla(Cierre cierre) : PantallaTrabajo(nullptr, cierre) {
    setAttribute(Qt::WA_DeleteOnClose);
  }

  // Runs up to `pasos` steps, `durante` at the first of them. True when it ran them all.
  bool Trabajar(int pasos, const std::function<void()>& durante = {}) {
    QPointer<Pantalla> vivo(this);
    PonerTrabajando(true);
    bool parada = false;
    for (int i = 0; i < pasos && !parada; ++i) {
      if (i == 0 && durante) QTimer::singleShot(0, this, durante);
      QCoreApplication::processEvents();
      if (!vivo) return false;
      parada = ParadaPedida();
    }
    PonerTrabajando(false);
    CerrarSiSePidio();
    return !parada;
  }

  // Set at rest, as a screen is when it is made.
  void EnReposo() { PonerTrabajando(false); }

  QList<bool> Controles;  // what each PonerControles was given

 protected:
  void PonerControles(bool trabajando) override { Controles.append(trabajando); }
};

// A screen that stays after a close asked while it works, and one that closes then.
void LosDosCierres() {
  QTest::addColumn<Cierre>("cierre");
  QTest::newRow("quedarse") << Cierre::Quedarse;
  QTest::newRow("cerrar al acabar") << Cierre::CerrarAlAcabar;
}

}  // namespace

class TstPantallaTrabajo : public QObject {
  Q_OBJECT
 private slots:
  void escParaElTrabajoYDespuesCierra_data();
  void escParaElTrabajoYDespuesCierra();
  void cerrarDuranteElTrabajo_data();
  void cerrarDuranteElTrabajo();
  void escSinSubventana();
  void cursorYControlesConElTrabajo();
  void unaParadaNoAlcanzaAlTrabajoSiguiente();

 private:
  // The screen in a subwindow of a shown area, as the main window holds it.
  Pantalla* Abrir(QMdiArea& area, Cierre cierre) {
    auto* p = new Pantalla(cierre);
    area.addSubWindow(p)->setAttribute(Qt::WA_DeleteOnClose);
    p->show();
    return p;
  }
};

void TstPantallaTrabajo::escParaElTrabajoYDespuesCierra_data() { LosDosCierres(); }

void TstPantallaTrabajo::escParaElTrabajoYDespuesCierra() {
  QFETCH(Cierre, cierre);
  QMdiArea area;
  area.show();
  QPointer<Pantalla> p = Abrir(area, cierre);
  bool trabajando = false;
  // Esc with a modifier is no stop.
  QVERIFY(p->Trabajar(5, [&] { QTest::keyClick(p, Qt::Key_Escape, Qt::ShiftModifier); }));
  QVERIFY(!p->Trabajar(1000, [&] {
    trabajando = p->Trabajando();
    QTest::keyClick(p, Qt::Key_Escape);
  }));
  QVERIFY(trabajando);
  QVERIFY(!p->Trabajando());
  // Esc only stopped it, in either kind of screen.
  QTest::qWait(0);
  QCOMPARE(area.subWindowList().size(), 1);
  QVERIFY(p && p->isVisible());
  QTest::keyClick(p, Qt::Key_Escape);
  QTRY_VERIFY(area.subWindowList().isEmpty());
}

void TstPantallaTrabajo::cerrarDuranteElTrabajo_data() { LosDosCierres(); }

void TstPantallaTrabajo::cerrarDuranteElTrabajo() {
  QFETCH(Cierre, cierre);
  QMdiArea area;
  area.show();
  Pantalla* p = Abrir(area, cierre);
  QPointer<QMdiSubWindow> sub = area.subWindowList().first();
  bool cerrada = true;
  QVERIFY(!p->Trabajar(1000, [&] { cerrada = sub->close(); }));
  QVERIFY(!cerrada);
  if (cierre == Cierre::Quedarse) {
    QTest::qWait(0);
    QVERIFY(sub);
    QVERIFY(sub->isVisible());
    // At rest the close is taken.
    QVERIFY(sub->close());
  }
  QTRY_VERIFY(area.subWindowList().isEmpty());
}

void TstPantallaTrabajo::escSinSubventana() {
  QPointer<Pantalla> p = new Pantalla(Cierre::Quedarse);
  p->show();
  QVERIFY(!p->Trabajar(1000, [&] { QVERIFY(!p->close()); }));
  QVERIFY(p && p->isVisible());
  QTest::keyClick(p, Qt::Key_Escape);
  QTRY_VERIFY(!p);
}

void TstPantallaTrabajo::cursorYControlesConElTrabajo() {
  Pantalla p(Cierre::Quedarse);
  p.setAttribute(Qt::WA_DeleteOnClose, false);
  p.show();
  QVERIFY(!QApplication::overrideCursor());
  Qt::CursorShape forma = Qt::ArrowCursor;
  QList<bool> controles;
  QVERIFY(!p.Trabajar(1000, [&] {
    // Another screen opened meanwhile, at rest, leaves the working one's cursor alone.
    Pantalla otra(Cierre::Quedarse);
    otra.EnReposo();
    forma = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                           : Qt::ArrowCursor;
    controles = p.Controles;
    p.Parar();
  }));
  QCOMPARE(forma, Qt::BusyCursor);
  QCOMPARE(controles, QList<bool>{true});
  QCOMPARE(p.Controles, (QList<bool>{true, false}));
  // A stopped work leaves no busy cursor behind, and neither does a finished one.
  QVERIFY(!QApplication::overrideCursor());
  QVERIFY(p.Trabajar(3));
  QVERIFY(!QApplication::overrideCursor());
}

void TstPantallaTrabajo::unaParadaNoAlcanzaAlTrabajoSiguiente() {
  Pantalla p(Cierre::CerrarAlAcabar);
  p.setAttribute(Qt::WA_DeleteOnClose, false);
  p.show();
  QVERIFY(!p.Trabajar(1000, [&] { p.Parar(); }));
  QVERIFY(p.Trabajar(20));
  // A stop asked for at rest neither.
  p.Parar();
  QVERIFY(p.Trabajar(20));
  QVERIFY(p.isVisible());
}

QTEST_MAIN(TstPantallaTrabajo)
#include "tst_pantallatrabajo.moc"
