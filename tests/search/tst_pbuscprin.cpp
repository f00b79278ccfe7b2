// The find dialog opened with F8 from a maintenance screen: the calling screen shows each match,
// next and previous step through them, accepting keeps the match and cancelling goes back only
// where the caller is the main window's active child screen.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/Ayuda.h"
#include "app/ModuloMain.h"
#include "maintenance/MCategorias.h"
#include "search/PBuscPrin.h"
#include "support/Entorno.h"

namespace {

// A QVERIFY that fails in here returns from this helper alone. The test is marked as failed, but
// init() still goes on with its next insert.
void Insertar(qint32 id, const QString& nombre) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) values (?, ?, 0)"),
      {id, nombre}));
}

QPushButton* Boton(PBuscPrin* d, const char* nombre) {
  return d->findChild<QPushButton*>(QLatin1String(nombre));
}
QLineEdit* Texto(PBuscPrin* d) { return d->findChild<QLineEdit*>(QStringLiteral("TBusqueda")); }
QComboBox* Opciones(PBuscPrin* d) { return d->findChild<QComboBox*>(QStringLiteral("CCampoBusc")); }

// Where a key typed now goes: the focus widget of the dialog, or the dialog itself while the
// activation is still coming back from a message box.
QWidget* Foco(QWidget* d) {
  QWidget* f = QApplication::focusWidget();
  return f && f->window() == d->window() ? f : d;
}

// Chooses the option by keyboard, types the text and presses Enter twice: the first moves to
// "Aceptar", the second presses it.
void Buscar(PBuscPrin* d, int opcion, const QString& texto) {
  // Works on whatever option and text the dialog already has. If the window never becomes active,
  // the QVERIFY below leaves only Buscar, and the caller's steps continue without a search.
  d->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(d));
  QComboBox* c = Opciones(d);
  // The arrow keys move one entry at a time, so opcion has to be an index the list really has.
  // Beyond the last entry Down changes nothing and the loop would not end.
  c->setFocus();
  while (c->currentIndex() < opcion) QTest::keyClick(c, Qt::Key_Down);
  while (c->currentIndex() > opcion) QTest::keyClick(c, Qt::Key_Up);
  Texto(d)->setFocus();
  // Typed text replaces the selection. With an empty texto no key is sent, so text pasted
  // beforehand stays in the field and is what gets searched; the "texto pegado" row depends on
  // this.
  Texto(d)->selectAll();
  QTest::keyClicks(Texto(d), texto);
  QTest::keyClick(Texto(d), Qt::Key_Return);
  // The receiver is looked up only now, because the first Enter has moved the focus away from the
  // text field.
  QTest::keyClick(Foco(d), Qt::Key_Return);
}

}  // namespace

class PruebaPBuscPrin : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void Apariencia();
  void SiguienteHastaElFinal();
  void AnteriorTrasLaPrimera();
  void Cerrar_data();
  void Cerrar();
  void OpcionCodigo_data();
  void OpcionCodigo();
  void ApostrofeEnElTexto();
  void CancelarEnPantallaHija_data();
  void CancelarEnPantallaHija();

 private:
  // Presses F8 on the screen and runs `pasos` in the find dialog once it is up; `cajas` message
  // boxes shown meanwhile are answered with OK.
  void EnDialogo(QWidget* pantalla, RespuestasModales& r,
                 const std::function<void(PBuscPrin*)>& pasos, int cajas = 0);
  MCategorias* Abrir();

  std::unique_ptr<EntornoPrueba> m_entorno;
  // Becomes null when something else destroys the screen, as the QMdiArea does in
  // CancelarEnPantallaHija, so the delete in cleanup() never hits a screen that is already gone.
  QPointer<MCategorias> m_pantalla;
};

void PruebaPBuscPrin::init() {
  m_entorno = std::make_unique<EntornoPrueba>();
  QVERIFY(m_entorno->CrearBaseDatos());
  // Four of the six names contain ART: ids 1, 2, 4 and 5. The tests expect the screen to open on
  // 6, which is not among them, so a match shown by the dialog can be told from the starting
  // record.
  Insertar(1, QStringLiteral("CARTES"));
  Insertar(2, QStringLiteral("ARTICLES"));
  Insertar(3, QStringLiteral("FACTURES"));
  Insertar(4, QStringLiteral("PARTS"));
  Insertar(5, QStringLiteral("L'ART"));
  Insertar(6, QStringLiteral("ALTRES"));
}

void PruebaPBuscPrin::cleanup() {
  // The screen goes before the environment, whose destructor closes the connection the screen
  // reads its records through.
  delete m_pantalla;
  m_entorno.reset();
}

MCategorias* PruebaPBuscPrin::Abrir() {
  auto* p = new MCategorias;
  // Stored before the wait, so that cleanup() also deletes a screen that did not become active and
  // for which the caller gets nullptr.
  m_pantalla = p;
  p->show();
  if (!QTest::qWaitForWindowActive(p)) return nullptr;
  return p;
}

// The callers check the locals filled by their steps as soon as this returns, so it counts on F8
// not returning until the dialog has closed. That is also why the answers are queued before the
// key is sent: while the dialog is up, only timers can act on it.
void PruebaPBuscPrin::EnDialogo(QWidget* pantalla, RespuestasModales& r,
                                const std::function<void(PBuscPrin*)>& pasos, int cajas) {
  r.Dialogo([pasos](QWidget* w) {
    // The steps run from a zero timer, once Revisar() has returned. A step may open a message box,
    // and Qt does not fire a timer again while its previous timeout is still being handled, so run
    // directly the steps would leave that box without its answer.
    QTimer::singleShot(0, w, [w, pasos] {
      if (auto* d = qobject_cast<PBuscPrin*>(w)) pasos(d);
      // Closes what the steps left open, or a window of some other class for which they did not
      // run, so that the F8 call can come back.
      if (w->isVisible()) w->close();
    });
  });
  // These come after the dialog's entry because answers are used up in the order they were queued.
  for (int i = 0; i < cajas; ++i) r.Boton(QMessageBox::Ok);
  QTest::keyClick(pantalla, Qt::Key_F8);
}

void PruebaPBuscPrin::Apariencia() {
  MCategorias* p = Abrir();
  QVERIFY(p);
  // The steps only copy values out and the checks follow once the dialog has closed. A QCOMPARE
  // inside the lambda would return from the lambda alone, and the rest of the test would run on.
  QString titulo, antId;
  QStringList opciones;
  int actual = -1, contexto = -1, centroDialogo = 0;
  // Both start as the opposite of what is expected, like the -1 values above, so the test fails if
  // the steps never run.
  bool aceptar = true, pasosVisibles = true;
  RespuestasModales r;
  EnDialogo(p, r, [&](PBuscPrin* d) {
    titulo = d->windowTitle();
    for (int i = 0; i < Opciones(d)->count(); ++i) opciones.append(Opciones(d)->itemText(i));
    actual = Opciones(d)->currentIndex();
    aceptar = Boton(d, "BAceptar")->isEnabled();
    pasosVisibles = Boton(d, "BSiguiente")->isVisible() || Boton(d, "BAnterior")->isVisible();
    antId = d->AntId();
    contexto = ContextoAyudaDe(d);
    centroDialogo = d->frameGeometry().center().x();
    QTest::keyClick(Texto(d), Qt::Key_Escape);
  });
  QCOMPARE(titulo, Traduccion.SustMen(201, 19));
  QCOMPARE(opciones, (QStringList{Traduccion.SustMen(201, 10), Traduccion.SustMen(201, 11)}));
  QCOMPARE(actual, 0);
  QVERIFY(!aceptar);
  QVERIFY(!pasosVisibles);
  // The record the screen was on when F8 was pressed.
  QCOMPARE(antId, QStringLiteral("6"));
  QCOMPARE(contexto, int(AyudaBuscarRegistro));
  // Centred under the calling screen.
  QVERIFY(qAbs(centroDialogo - p->frameGeometry().center().x()) <= 2);
}

void PruebaPBuscPrin::SiguienteHastaElFinal() {
  MCategorias* p = Abrir();
  QVERIFY(p);
  QString enCampo, tagTrasBuscar, tagAlFinal;
  QStringList mostradas;
  bool pasosVisibles = false;
  bool focoEnAceptar = false;
  RespuestasModales r;
  EnDialogo(
      p, r,
      [&](PBuscPrin* d) {
        Buscar(d, 1, QStringLiteral("art"));
        enCampo = Texto(d)->text();
        tagTrasBuscar = d->TagAceptar();
        pasosVisibles = Boton(d, "BSiguiente")->isVisible() && Boton(d, "BAnterior")->isVisible();
        mostradas.append(p->TIdCategoria()->text());
        // The search already shows the first of the four matches, so three clicks bring up the
        // other three and fill entries 0 to 3 of mostradas.
        for (int i = 0; i < 3; ++i) {
          QTest::mouseClick(Boton(d, "BSiguiente"), Qt::LeftButton);
          mostradas.append(p->TIdCategoria()->text());
        }
        // The step past the last match. It raises the one message box an answer was queued for,
        // and entry 4 then records what the screen shows after it.
        QTest::mouseClick(Boton(d, "BSiguiente"), Qt::LeftButton);
        mostradas.append(p->TIdCategoria()->text());
        tagAlFinal = d->TagAceptar();
        // The dialog's own focus: the window is not active while the box closes.
        focoEnAceptar = d->focusWidget() == Boton(d, "BAceptar");
        QTest::mouseClick(Boton(d, "BCancelar"), Qt::LeftButton);
      },
      1);
  QCOMPARE(enCampo, QStringLiteral("ART"));
  QCOMPARE(tagTrasBuscar, QStringLiteral("1"));
  QVERIFY(pasosVisibles);
  QCOMPARE(mostradas.size(), 5);
  // Every category whose name contains ART, each once; past the last the last one stays.
  QStringList distintas = mostradas.mid(0, 4);
  // Sorted before comparing, so the test fixes which records are visited but not in which order.
  distintas.sort();
  QCOMPARE(distintas, (QStringList{"1", "2", "4", "5"}));
  QCOMPARE(mostradas.at(4), mostradas.at(3));
  // Entry 0 is the find dialog itself and entry 1 the message box, which is why a run without any
  // box gives a size of 1 in the other tests.
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto, QStringLiteral("No hi ha mes registres"));
  QCOMPARE(r.Vistas().at(1).Titulo, QStringLiteral("Error"));
  QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
  QCOMPARE(tagAlFinal, QStringLiteral("0"));
  QVERIFY(focoEnAceptar);
  // The category screen is no child of the main window: cancelling keeps the last match.
  QCOMPARE(p->TIdCategoria()->text(), mostradas.at(3));
  QCOMPARE(p->IdReg(), mostradas.at(3));
  QVERIFY(!p->Reg().Abierto());
}

void PruebaPBuscPrin::AnteriorTrasLaPrimera() {
  MCategorias* p = Abrir();
  QVERIFY(p);
  QString primera, trasAnterior;
  RespuestasModales r;
  EnDialogo(
      p, r,
      [&](PBuscPrin* d) {
        Buscar(d, 1, QStringLiteral("art"));
        primera = p->TIdCategoria()->text();
        // The search stands on the first match, so a single step back is already one too many: the
        // box appears and the record stays.
        QTest::mouseClick(Boton(d, "BAnterior"), Qt::LeftButton);
        trasAnterior = p->TIdCategoria()->text();
        QTest::keyClick(Foco(d), Qt::Key_Escape);
      },
      1);
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto, QStringLiteral("Primer registre seleccionat"));
  QCOMPARE(trasAnterior, primera);
}

void PruebaPBuscPrin::Cerrar_data() {
  QTest::addColumn<QString>("como");
  QTest::newRow("aceptar de nuevo") << "aceptar";
  QTest::newRow("cancelar") << "cancelar";
  QTest::newRow("escape") << "escape";
}

void PruebaPBuscPrin::Cerrar() {
  QFETCH(QString, como);
  MCategorias* p = Abrir();
  QVERIFY(p);
  bool abiertaTrasShiftEscape = false, cerrada = false;
  RespuestasModales r;
  EnDialogo(p, r, [&](PBuscPrin* d) {
    // Only FACTURES contains "fact", so record 3 is the single match and it is on the screen
    // before the dialog is closed.
    Buscar(d, 1, QStringLiteral("fact"));
    // Shift+ESC is no cancel.
    QTest::keyClick(Foco(d), Qt::Key_Escape, Qt::ShiftModifier);
    abiertaTrasShiftEscape = d->isVisible();
    // Buscar has already pressed this button once, to search; with a match found, pressing it
    // again closes the dialog.
    if (como == QLatin1String("aceptar"))
      QTest::mouseClick(Boton(d, "BAceptar"), Qt::LeftButton);
    else if (como == QLatin1String("cancelar"))
      QTest::mouseClick(Boton(d, "BCancelar"), Qt::LeftButton);
    else
      QTest::keyClick(Foco(d), Qt::Key_Escape);
    // Read inside the steps, because EnDialogo closes a dialog that is still open afterwards and
    // would hide a failure.
    cerrada = !d->isVisible();
  });
  QVERIFY(abiertaTrasShiftEscape);
  QVERIFY(cerrada);
  // The same record is expected for the three rows: this screen is a window of its own, so
  // cancelling does not go back to 6.
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("3"));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("FACTURES"));
  QCOMPARE(p->IdReg(), QStringLiteral("3"));
  QCOMPARE(r.Vistas().size(), 1);
}

void PruebaPBuscPrin::OpcionCodigo_data() {
  QTest::addColumn<QString>("tecleado");
  QTest::addColumn<QString>("pegado");
  QTest::addColumn<QString>("enCampo");
  QTest::addColumn<QString>("mostrada");  // "" when nothing is found
  QTest::newRow("codigo existente") << "4"
                                    << ""
                                    << "4"
                                    << "4";
  // The code option drops letters as they are typed: of x, 2 and y only the 2 reaches the field,
  // and record 2 is found.
  QTest::newRow("letras descartadas") << "x2y"
                                      << ""
                                      << "2"
                                      << "2";
  QTest::newRow("solo el signo menos") << "-"
                                       << ""
                                       << "-"
                                       << "";
  QTest::newRow("codigo inexistente") << "99"
                                      << ""
                                      << "99"
                                      << "";
  // Pasting gets past the filter for typed keys, so "abc" does reach the field and the search has
  // to cope with it.
  QTest::newRow("texto pegado") << ""
                                << "abc"
                                << "abc"
                                << "";
}

void PruebaPBuscPrin::OpcionCodigo() {
  QFETCH(QString, tecleado);
  QFETCH(QString, pegado);
  QFETCH(QString, enCampo);
  QFETCH(QString, mostrada);
  MCategorias* p = Abrir();
  QVERIFY(p);
  QString texto;
  RespuestasModales r;
  EnDialogo(
      p, r,
      [&](PBuscPrin* d) {
        // Pasted while the dialog is still on option 0, its starting option, so the text arrives
        // with the code filter in force.
        if (!pegado.isEmpty()) {
          QApplication::clipboard()->setText(pegado);
          Texto(d)->setFocus();
          QTest::keyClick(Texto(d), Qt::Key_V, Qt::ControlModifier);
        }
        Buscar(d, 0, tecleado);
        texto = Texto(d)->text();
        QTest::mouseClick(Boton(d, "BCancelar"), Qt::LeftButton);
      },
      mostrada.isEmpty() ? 1 : 0);
  QCOMPARE(texto, enCampo);
  if (mostrada.isEmpty()) {
    QCOMPARE(r.Vistas().size(), 2);
    QCOMPARE(r.Vistas().at(1).Texto, QStringLiteral("Registre no trobat,no hi ha coincidencies"));
    QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
    // A search without a match leaves the screen on the record it had before.
    QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("6"));
  } else {
    QCOMPARE(r.Vistas().size(), 1);
    QCOMPARE(p->TIdCategoria()->text(), mostrada);
  }
}

void PruebaPBuscPrin::ApostrofeEnElTexto() {
  MCategorias* p = Abrir();
  QVERIFY(p);
  RespuestasModales r;
  EnDialogo(p, r, [&](PBuscPrin* d) {
    // Only L'ART contains this text. The apostrophe has to reach the search as a plain character;
    // if it ended a quoted string in the query, record 5 would not come up.
    Buscar(d, 1, QStringLiteral("l'a"));
    QTest::mouseClick(Boton(d, "BAceptar"), Qt::LeftButton);
  });
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("5"));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("L'ART"));
}

void PruebaPBuscPrin::CancelarEnPantallaHija_data() {
  QTest::addColumn<bool>("aceptar");
  QTest::newRow("cancelar vuelve al registro de antes") << false;
  QTest::newRow("aceptar conserva la coincidencia") << true;
}

void PruebaPBuscPrin::CancelarEnPantallaHija() {
  QFETCH(bool, aceptar);
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  QVERIFY(QTest::qWaitForWindowActive(&area));
  auto* p = new MCategorias;
  m_pantalla = p;
  // The subwindow takes over the screen as its child, so the area deletes it when it goes out of
  // scope at the end of the test.
  QMdiSubWindow* sub = area.addSubWindow(p);
  sub->show();
  area.setActiveSubWindow(sub);
  // Being the active child is what makes cancelling go back, so the test must not press F8 before
  // this holds.
  QTRY_COMPARE(area.activeSubWindow(), sub);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("6"));
  QString segunda;
  RespuestasModales r;
  EnDialogo(p, r, [&](PBuscPrin* d) {
    Buscar(d, 1, QStringLiteral("art"));
    QTest::mouseClick(Boton(d, "BSiguiente"), Qt::LeftButton);
    segunda = p->TIdCategoria()->text();
    QTest::mouseClick(Boton(d, aceptar ? "BAceptar" : "BCancelar"), Qt::LeftButton);
  });
  // Makes sure the dialog really moved the screen. If it had stayed on 6, the cancel row would
  // pass without anything having been restored.
  QVERIFY(!segunda.isEmpty() && segunda != QLatin1String("6"));
  const QString esperada = aceptar ? segunda : QStringLiteral("6");
  QCOMPARE(p->TIdCategoria()->text(), esperada);
  QCOMPARE(p->IdReg(), esperada);
  QCOMPARE(r.Vistas().size(), 1);
}

QTEST_MAIN(PruebaPBuscPrin)
#include "tst_pbuscprin.moc"
