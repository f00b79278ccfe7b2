// The category screen as a user drives it: function keys, typing, the buttons and the boxes it
// shows, checked against what the screen shows and what the main database holds.

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "app/Ayuda.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "maintenance/MCategorias.h"
#include "search/ModeloResultados.h"
#include "search/PantBuscar.h"
#include "maintenance/ArchivoCategorias.h"
#include "support/Entorno.h"

namespace {

// Expected texts are looked up by number when they are compared, so the checks follow whatever
// text Traduccion holds. Group 201 is also the number AbrirDesdeElMenu hands to AccionMenu to open
// this screen. A few messages are spelled out in full in the tests instead, to pin their exact
// wording and blanks.
QString M(int literal) { return Traduccion.SustMen(201, literal); }
// The title expected on the boxes with the Critical icon; it comes from group 0, not from the
// screen's own group 201.
QString TituloError() { return Traduccion.SustMen(0, 3); }

// A key pressed where the keyboard's focus is, as the user presses it.
void Pulsar(QWidget* ventana, Qt::Key tecla, Qt::KeyboardModifiers mod = Qt::NoModifier) {
  // The focus can be nowhere, or in another window left from a box. The key then goes to the
  // window itself, so the screen's function keys are still exercised.
  QWidget* destino = QApplication::focusWidget();
  if (!destino || destino->window() != ventana->window()) destino = ventana;
  QTest::keyClick(destino, tecla, mod);
}

// The window manager giving the window back its activation, as it does when a message box over
// it closes (the offscreen platform leaves no window active then).
void Activar(QWidget* w) {
  // A failed QVERIFY returns from this helper and not from the test, which goes on already marked
  // as failed. Call it after a box has closed and before any check on the focus, because a widget
  // gets the application's focus only while its window is active.
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
}

// Types into the field once it has the focus and its text is selected, as after a click.
void Escribir(QLineEdit* campo, const QString& texto) {
  // The caller must already have made the focus move here; this only waits for it. Selecting
  // everything first makes the typed text replace the old one. With an empty text no key is sent,
  // so the content stays as it was, selected, and a paste that follows replaces it.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(campo));
  campo->selectAll();
  QTest::keyClicks(campo, texto);
}

// The initialisers are positional, so the order of these fields is part of every list written with
// them. The exit button has no field because it must be enabled in all the states checked.
struct Botones {
  bool Alta, Modificar, Baja, Buscar, Consulta, Anterior, Siguiente;
};

// Stops at the first button that differs, so the report names one mismatch even if there are
// several.
void ComprobarBotones(MCategorias* p, Botones b) {
  QCOMPARE(p->BAlta()->isEnabled(), b.Alta);
  QCOMPARE(p->BModificar()->isEnabled(), b.Modificar);
  QCOMPARE(p->BBaja()->isEnabled(), b.Baja);
  QCOMPARE(p->BBuscar()->isEnabled(), b.Buscar);
  QCOMPARE(p->BConsulta()->isEnabled(), b.Consulta);
  QCOMPARE(p->BAnterior()->isEnabled(), b.Anterior);
  QCOMPARE(p->BSiguiente()->isEnabled(), b.Siguiente);
  QVERIFY(p->BSalir()->isEnabled());
}

// Serves two states: an empty table, and a record being added, when the same button accepts the
// new record.
constexpr Botones kSoloAlta{true, false, false, false, false, false, false};
// A record on show and no change under way. The two navigation buttons stay enabled even when the
// table holds a single record, as ModificarYCancelar checks; reaching an end is told by a message
// instead.
constexpr Botones kTodos{true, true, true, true, true, true, true};

// A double click as the mouse makes it: press and release, then the second press.
void DobleClic(QWidget* w, QPoint punto) {
  // The point is in the coordinates of w itself, so for a table w has to be the viewport and not
  // the view around it.
  QTest::mousePress(w, Qt::LeftButton, {}, punto);
  QTest::mouseRelease(w, Qt::LeftButton, {}, punto);
  QTest::mouseDClick(w, Qt::LeftButton, {}, punto);
  QTest::mouseRelease(w, Qt::LeftButton, {}, punto);
}

}  // namespace

// Drives one real screen per test over a database made for that test. Rows and counter are put in
// place first, because the screen reads them on opening; then come keys and clicks, and at the end
// both the widgets and the stored rows are compared. A message box blocks the call that shows it,
// so its answer must be queued in RespuestasModales before the key that brings it up, in the order
// the boxes will appear. Its list of boxes seen then proves which ones came and that no other did.
class PruebaMCategorias : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void AbrirTablaVacia();
  void AbrirMuestraElCodigoMayor();
  void Alta_data();
  void Alta();
  void AltaCodigoRepetido();
  void AltaCodigoNoNumerico_data();
  void AltaCodigoNoNumerico();
  void AltaSinDescripcion();
  void CancelarAlta_data();
  void CancelarAlta();
  void ModificarYCancelar();
  void TeclasFueraDeSuEstado();
  void BorrarHastaVaciar();
  void NavegarHastaLosExtremos();
  void Consulta_data();
  void Consulta();
  void EscapeCierra();
  void CerrarMientrasCambia_data();
  void CerrarMientrasCambia();
  void GrabacionBloqueadaPorOtroPuesto();
  void AltaParaDocumento_data();
  void AltaParaDocumento();
  void AbrirDesdeElMenu();

 private:
  MCategorias* Abrir();
  // Opens on an empty table: answers its message and gives the window back its activation.
  MCategorias* AbrirVacia(RespuestasModales& r);
  std::unique_ptr<EntornoPrueba> m_entorno;
  // Turns null by itself if the screen is destroyed during the test, so cleanup cannot delete it
  // twice.
  QPointer<MCategorias> m_pantalla;
};

// Qt Test runs this before each data row too, so rows of the same test share no records and no
// counter.
void PruebaMCategorias::init() {
  m_entorno = std::make_unique<EntornoPrueba>();
  QVERIFY(m_entorno->CrearBaseDatos());
}

// The screen goes first, while the environment with the database it was working on still exists.
// Deleting a null pointer does nothing, which covers tests that opened no screen through the
// helpers.
void PruebaMCategorias::cleanup() {
  delete m_pantalla;
  m_entorno.reset();
}

// For a table that has records: on an empty one a message box comes up, and AbrirVacia is the one
// to use. The pointer is stored before the wait, so cleanup destroys the screen even when this
// gives up and returns null.
MCategorias* PruebaMCategorias::Abrir() {
  auto* p = new MCategorias;
  m_pantalla = p;
  p->show();
  if (!QTest::qWaitForWindowActive(p)) return nullptr;
  return p;
}

// The message takes the activation, so this first waits for the window to be exposed, then for the
// box to have been answered, and only then asks for activation. It expects exactly one box in r:
// the caller must have queued an answer and seen no box before.
MCategorias* PruebaMCategorias::AbrirVacia(RespuestasModales& r) {
  auto* p = new MCategorias;
  m_pantalla = p;
  p->show();
  if (!QTest::qWaitForWindowExposed(p)) return nullptr;
  if (!QTest::qWaitFor([&r] { return r.Vistas().size() == 1; })) return nullptr;
  p->activateWindow();
  if (!QTest::qWaitForWindowActive(p)) return nullptr;
  return p;
}

void PruebaMCategorias::AbrirTablaVacia() {
  RespuestasModales r;
  r.Boton(QMessageBox::Ok);
  MCategorias* p = AbrirVacia(r);
  QVERIFY(p);
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(r.Vistas().at(0).Texto, M(12));
  QCOMPARE(r.Vistas().at(0).Titulo, M(17));
  QCOMPARE(r.Vistas().at(0).Icono, QMessageBox::Information);
  ComprobarBotones(p, kSoloAlta);
  QVERIFY(p->TIdCategoria()->text().isEmpty());
  QVERIFY(!p->TIdCategoria()->isEnabled());
  QVERIFY(!p->TNombre()->isEnabled());
  // With no record on show the identifier is "-1", not an empty text.
  QCOMPARE(p->IdReg(), QStringLiteral("-1"));
  QCOMPARE(p->windowTitle(), TituloConAyuda(M(1)));
  QCOMPARE(ContextoAyudaDe(p), int(AyudaCategorias));
  QVERIFY(p->isWindow());
}

// The codes go in out of order, so neither the first nor the last row inserted is the right
// answer. They also tell numbers from texts: 10 is the highest number, but compared as text "7"
// would come after "10".
void PruebaMCategorias::AbrirMuestraElCodigoMayor() {
  Insertar(3, QStringLiteral("ARXIU"));
  Insertar(10, QStringLiteral("llibres de text"));
  Insertar(7, QStringLiteral("CARTES"));
  RespuestasModales r;
  MCategorias* p = Abrir();
  QVERIFY(p);
  // Shown without separators and in capitals, whatever way it was stored.
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("10"));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("LLIBRES DE TEXT"));
  QCOMPARE(p->IdReg(), QStringLiteral("10"));
  ComprobarBotones(p, kTodos);
  QVERIFY(!p->TIdCategoria()->isEnabled());
  QVERIFY(!p->TNombre()->isEnabled());
  // The message of an empty table arrives after the window is shown, so the event loop runs for a
  // moment before concluding that none came.
  QTest::qWait(60);
  QVERIFY(r.Vistas().isEmpty());
}

void PruebaMCategorias::Alta_data() {
  QTest::addColumn<QString>("codigo");        // typed in the code field
  QTest::addColumn<int>("contador");          // the counter's next number; -1: no counter yet
  QTest::addColumn<QString>("primerNumero");  // answer to the counter's first-number box
  QTest::addColumn<int>("esperado");
  QTest::addColumn<int>("contadorDespues");
  QTest::addColumn<bool>("conEnter");  // accepted with Enter on "Acceptar" instead of F5
  // A blank code draws from the counter: 5 is stored and 6 is left for the next record. In the
  // next row a typed 42 is stored as it is and the counter stays at 5.
  QTest::newRow("codigo del contador") << "" << 5 << "" << 5 << 6 << false;
  QTest::newRow("codigo tecleado") << "42" << 5 << "" << 42 << 5 << true;
  // With no counter the box asks where to begin: the answer 100 becomes this record's code and 101
  // the next number.
  QTest::newRow("primer uso del contador") << "" << -1 << "100" << 100 << 101 << false;
  QTest::newRow("codigo con ceros delante") << "007" << 5 << "" << 7 << 5 << false;
}

// Goes through a whole add: F5 opens it, Return leaves the code and then the description, and F5
// or Return on the accept button saves. Each step checks where the focus went, since the next key
// depends on it.
void PruebaMCategorias::Alta() {
  QFETCH(QString, codigo);
  QFETCH(int, contador);
  QFETCH(QString, primerNumero);
  QFETCH(int, esperado);
  QFETCH(int, contadorDespues);
  QFETCH(bool, conEnter);
  Insertar(1, QStringLiteral("EXISTENT"));
  // The -1 row leaves the counter uncreated, which is what makes the save ask for a first number.
  if (contador >= 0) PonerContador(contador);
  RespuestasModales r;
  if (!primerNumero.isEmpty()) {
    r.Dialogo([primerNumero](QWidget* w) {
      auto* d = qobject_cast<QInputDialog*>(w);
      // An unexpected window is closed, so that its modal loop ends and the test fails on a later
      // check instead of hanging.
      if (!d) {
        w->close();
        return;
      }
      d->setTextValue(primerNumero);
      d->accept();
    });
  }
  MCategorias* p = Abrir();
  QVERIFY(p);

  Pulsar(p, Qt::Key_F5);
  QCOMPARE(p->TagAlta(), 1);
  QCOMPARE(p->BAlta()->text(), M(23));
  QCOMPARE(p->BSalir()->text(), M(24));
  ComprobarBotones(p, kSoloAlta);
  QVERIFY(p->TIdCategoria()->isEnabled());
  QVERIFY(p->TIdCategoria()->text().isEmpty());
  QVERIFY(p->TNombre()->text().isEmpty());

  // With an empty code this types nothing but still waits for the focus to reach the field.
  Escribir(p->TIdCategoria(), codigo);
  QTest::keyClick(p->TIdCategoria(), Qt::Key_Return);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->TNombre()));
  QTest::keyClicks(p->TNombre(), QStringLiteral("nova categoria"));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("NOVA CATEGORIA"));
  QTest::keyClick(p->TNombre(), Qt::Key_Return);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->BAlta()));
  Pulsar(p, conEnter ? Qt::Key_Return : Qt::Key_F5);

  // No answer left over proves that the first-number box really came up in the row that expects
  // it.
  QCOMPARE(r.Pendientes(), 0);
  QCOMPARE(r.Vistas().size(), primerNumero.isEmpty() ? 0 : 1);
  QCOMPARE(Guardado(esperado).toString(), QStringLiteral("NOVA CATEGORIA"));
  QCOMPARE(Guardado(esperado, QStringLiteral("Usuario")).toLongLong(), 0);
  QCOMPARE(Guardado(esperado, QStringLiteral("Fecha")).toDate(), QDate::currentDate());
  QCOMPARE(Contador().toInt(), contadorDespues);
  // The record inserted at the start plus the new one.
  QCOMPARE(Filas(), 2);
  QCOMPARE(p->TIdCategoria()->text(), QString::number(esperado));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("NOVA CATEGORIA"));
  QCOMPARE(p->IdReg(), QString::number(esperado));
  QCOMPARE(p->TagAlta(), 0);
  QCOMPARE(p->BAlta()->text(), M(4));
  QCOMPARE(p->BSalir()->text(), M(9));
  ComprobarBotones(p, kTodos);
  QVERIFY(!p->TIdCategoria()->isEnabled());
  QVERIFY(!p->TNombre()->isEnabled());
}

void PruebaMCategorias::AltaCodigoRepetido() {
  Insertar(3, QStringLiteral("ARXIU"));
  PonerContador(10);
  RespuestasModales r;
  // Two boxes are expected: one on leaving the code with Return, another on trying to accept.
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  MCategorias* p = Abrir();
  QVERIFY(p);
  Pulsar(p, Qt::Key_F5);
  Escribir(p->TIdCategoria(), QStringLiteral("3"));
  QTest::keyClick(p->TIdCategoria(), Qt::Key_Return);
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(r.Vistas().at(0).Texto, M(21));
  QCOMPARE(r.Vistas().at(0).Icono, QMessageBox::Critical);
  QCOMPARE(r.Vistas().at(0).Titulo, TituloError());
  Activar(p);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->TIdCategoria()));

  // Leaving the field marks it invalid; accepting names it.
  QTest::keyClick(p->TIdCategoria(), Qt::Key_Tab);
  Escribir(p->TNombre(), QStringLiteral("ALTRA"));
  Pulsar(p, Qt::Key_F5);
  QCOMPARE(r.Vistas().size(), 2);
  // The message ends with the label of the field at fault: text 10 for the code here, text 11 for
  // the description in AltaSinDescripcion.
  QCOMPARE(r.Vistas().at(1).Texto, M(20) + QLatin1Char(' ') + M(10));
  QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
  QCOMPARE(p->TagAlta(), 1);
  QCOMPARE(Filas(), 1);
  QCOMPARE(Guardado(3).toString(), QStringLiteral("ARXIU"));
  // A rejected add draws no number from the counter.
  QCOMPARE(Contador().toInt(), 10);
}

// Each row fills one column: keys typed one by one, or a text pasted in a single step. 99999999999
// has only digits but is above 2147483647, the largest value a 32-bit code can hold.
void PruebaMCategorias::AltaCodigoNoNumerico_data() {
  QTest::addColumn<QString>("tecleado");
  QTest::addColumn<QString>("pegado");
  QTest::newRow("solo el signo menos") << "-"
                                       << "";
  QTest::newRow("texto pegado") << ""
                                << "12a";
  QTest::newRow("numero demasiado grande") << "99999999999"
                                           << "";
  QTest::newRow("decimal pegado") << ""
                                  << "1,5";
}

// Three boxes in order: the empty table's on opening, the code's on Return, and the one that names
// the field on accepting. That is why the code's message is at position 1 of the list.
void PruebaMCategorias::AltaCodigoNoNumerico() {
  QFETCH(QString, tecleado);
  QFETCH(QString, pegado);
  PonerContador(10);
  RespuestasModales r;
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  MCategorias* p = AbrirVacia(r);
  QVERIFY(p);
  Pulsar(p, Qt::Key_F5);
  Escribir(p->TIdCategoria(), tecleado);
  if (!pegado.isEmpty()) {
    QApplication::clipboard()->setText(pegado);
    QTest::keyClick(p->TIdCategoria(), Qt::Key_V, Qt::ControlModifier);
  }
  // Makes sure the field took the text whole; if it had dropped a character, the checks below
  // would be testing another value.
  QCOMPARE(p->TIdCategoria()->text(), tecleado + pegado);
  QTest::keyClick(p->TIdCategoria(), Qt::Key_Return);
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto,
           QStringLiteral("El código de categoría tiene que ser un número entero"));
  QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
  Activar(p);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->TIdCategoria()));

  QTest::keyClick(p->TIdCategoria(), Qt::Key_Tab);
  Escribir(p->TNombre(), QStringLiteral("NOM"));
  Pulsar(p, Qt::Key_F5);
  QCOMPARE(r.Vistas().size(), 3);
  QCOMPARE(r.Vistas().at(2).Texto, M(20) + QLatin1Char(' ') + M(10));
  QCOMPARE(Filas(), 0);
  QCOMPARE(p->TagAlta(), 1);
}

void PruebaMCategorias::AltaSinDescripcion() {
  Insertar(1, QStringLiteral("U"));
  PonerContador(10);
  RespuestasModales r;
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  MCategorias* p = Abrir();
  QVERIFY(p);
  Pulsar(p, Qt::Key_F5);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->TIdCategoria()));
  // Accepting at once with both fields blank complains of the description and not of the code,
  // because a blank code is valid: it takes the counter's number.
  Pulsar(p, Qt::Key_F5);
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(r.Vistas().at(0).Texto, M(20) + QLatin1Char(' ') + M(11));
  QCOMPARE(r.Vistas().at(0).Icono, QMessageBox::Critical);
  QCOMPARE(r.Vistas().at(0).Titulo, TituloError());

  Activar(p);
  // The box interrupted the add, and Escribir only waits for the focus, so it has to be moved here
  // by hand.
  p->TNombre()->setFocus();
  // Nothing is typed: the field stays blank, and Return on it brings a message of its own,
  // different from the one on accepting.
  Escribir(p->TNombre(), QString());
  QTest::keyClick(p->TNombre(), Qt::Key_Return);
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto, M(22));
  QCOMPARE(Filas(), 1);
  QCOMPARE(p->TagAlta(), 1);
}

void PruebaMCategorias::CancelarAlta_data() {
  QTest::addColumn<bool>("conRegistros");
  QTest::newRow("tabla con registros") << true;
  QTest::newRow("tabla vacia") << false;
}

void PruebaMCategorias::CancelarAlta() {
  QFETCH(bool, conRegistros);
  if (conRegistros) {
    Insertar(3, QStringLiteral("TRES"));
    Insertar(8, QStringLiteral("VUIT"));
  }
  RespuestasModales r;
  // Used up only by the row with an empty table, once on opening and once on cancelling. With
  // records no box may appear, and the answers stay unused.
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  MCategorias* p = conRegistros ? Abrir() : AbrirVacia(r);
  QVERIFY(p);
  if (conRegistros) {
    // Moves away from the highest code first, so that returning to 8 after the cancel can be told
    // apart from returning to 3.
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("3"));
  }
  Pulsar(p, Qt::Key_F5);
  Escribir(p->TIdCategoria(), QStringLiteral("55"));
  // During an add Escape only cancels it and the window stays open; with no change under way the
  // same key closes the screen, as EscapeCierra checks.
  Pulsar(p, Qt::Key_Escape);
  QCOMPARE(p->TagAlta(), 0);
  QCOMPARE(p->BAlta()->text(), M(4));
  QCOMPARE(p->BSalir()->text(), M(9));
  QVERIFY(!p->TIdCategoria()->isEnabled());
  QVERIFY(p->isVisible());
  if (conRegistros) {
    // The record with the highest code, not the one shown before the add.
    QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("8"));
    QCOMPARE(p->TNombre()->text(), QStringLiteral("VUIT"));
    ComprobarBotones(p, kTodos);
    QCOMPARE(r.Vistas().size(), 0);
  } else {
    QCOMPARE(r.Vistas().size(), 2);
    // Coming back to an empty table gives text 15 as an error, whereas opening on one gives text
    // 12 as information.
    QCOMPARE(r.Vistas().at(1).Texto, M(15));
    QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
    ComprobarBotones(p, kSoloAlta);
    QVERIFY(p->TIdCategoria()->text().isEmpty());
  }
  QCOMPARE(Filas(), conRegistros ? 2 : 0);
}

// The same key opens the change and saves it. The first half leaves with Escape and must bring
// back the stored text; the second saves and must also renew the date.
void PruebaMCategorias::ModificarYCancelar() {
  Insertar(4, QStringLiteral("VELL"));
  RespuestasModales r;
  MCategorias* p = Abrir();
  QVERIFY(p);

  Pulsar(p, Qt::Key_F6);
  QCOMPARE(p->TagModificar(), 1);
  // Only the modify button stays enabled, as it now accepts the change.
  ComprobarBotones(p, {false, true, false, false, false, false, false});
  QVERIFY(p->TNombre()->isEnabled());
  QVERIFY(!p->TIdCategoria()->isEnabled());
  Escribir(p->TNombre(), QStringLiteral("nou"));
  Pulsar(p, Qt::Key_Escape);
  QCOMPARE(p->TNombre()->text(), QStringLiteral("VELL"));
  QCOMPARE(p->TagModificar(), 0);
  QVERIFY(!p->TNombre()->isEnabled());
  ComprobarBotones(p, kTodos);
  QCOMPARE(Guardado(4).toString(), QStringLiteral("VELL"));
  QVERIFY(p->isVisible());

  Pulsar(p, Qt::Key_F6);
  Escribir(p->TNombre(), QStringLiteral("nou nom"));
  Pulsar(p, Qt::Key_F6);
  QCOMPARE(Guardado(4).toString(), QStringLiteral("NOU NOM"));
  QCOMPARE(Guardado(4, QStringLiteral("Fecha")).toDate(), QDate::currentDate());
  QCOMPARE(p->TNombre()->text(), QStringLiteral("NOU NOM"));
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("4"));
  QCOMPARE(p->TagModificar(), 0);
  ComprobarBotones(p, kTodos);
  QVERIFY(!p->TNombre()->isEnabled());
  QCOMPARE(r.Vistas().size(), 0);
  QCOMPARE(Filas(), 1);
}

void PruebaMCategorias::TeclasFueraDeSuEstado() {
  Insertar(4, QStringLiteral("QUATRE"));
  PonerContador(10);
  RespuestasModales r;
  MCategorias* p = Abrir();
  QVERIFY(p);
  // Shift, Ctrl or Alt with a function key: nothing.
  Pulsar(p, Qt::Key_F5, Qt::ShiftModifier);
  Pulsar(p, Qt::Key_F6, Qt::ControlModifier);
  Pulsar(p, Qt::Key_Escape, Qt::AltModifier);
  QCOMPARE(p->TagAlta(), 0);
  QCOMPARE(p->TagModificar(), 0);
  QVERIFY(p->isVisible());

  // While modifying F5 and F7 do nothing; F6 saves.
  Pulsar(p, Qt::Key_F6);
  Escribir(p->TNombre(), QStringLiteral("CANVI"));
  Pulsar(p, Qt::Key_F5);
  Pulsar(p, Qt::Key_F7);
  QCOMPARE(p->TagModificar(), 1);
  QCOMPARE(p->TagAlta(), 0);
  QCOMPARE(Guardado(4).toString(), QStringLiteral("QUATRE"));
  Pulsar(p, Qt::Key_F6);
  QCOMPARE(Guardado(4).toString(), QStringLiteral("CANVI"));

  // While adding F6, F7, F8 and F9 do nothing.
  Pulsar(p, Qt::Key_F5);
  // F7 would ask for confirmation and F9 would open the search, so the empty list of boxes checked
  // below shows that neither key got through.
  for (Qt::Key k : {Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9}) Pulsar(p, k);
  QCOMPARE(p->TagAlta(), 1);
  QCOMPARE(p->TagModificar(), 0);
  QCOMPARE(r.Vistas().size(), 0);
  QCOMPARE(Filas(), 1);
}

void PruebaMCategorias::BorrarHastaVaciar() {
  Insertar(1, QStringLiteral("U"));
  Insertar(2, QStringLiteral("DOS"));
  Insertar(5, QStringLiteral("CINC"));
  RespuestasModales r;
  // The answers are used in order: Cancel for the first delete, then three confirmations and the
  // closing message of the emptied table, which makes the five boxes counted at the end.
  r.Boton(QMessageBox::Cancel);
  for (int i = 0; i < 4; ++i) r.Boton(QMessageBox::Ok);
  MCategorias* p = Abrir();
  QVERIFY(p);

  Pulsar(p, Qt::Key_F7);
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(r.Vistas().at(0).Texto, M(14));
  QCOMPARE(r.Vistas().at(0).Icono, QMessageBox::Information);
  QCOMPARE(r.Vistas().at(0).Titulo, Traduccion.SustMen(0, 7));
  // A cancelled delete leaves the row stored and on show.
  QCOMPARE(Filas(), 3);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("5"));

  Pulsar(p, Qt::Key_F7);
  QCOMPARE(Filas(), 2);
  QVERIFY(Guardado(5).isNull());
  // Of the codes left, 1 and 2, the highest is shown.
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("2"));

  // From the lowest record the screen goes to the highest, not to a neighbour.
  QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("1"));
  Pulsar(p, Qt::Key_F7);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("2"));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("DOS"));
  ComprobarBotones(p, kTodos);

  Pulsar(p, Qt::Key_F7);
  QCOMPARE(Filas(), 0);
  QCOMPARE(r.Vistas().size(), 5);
  QCOMPARE(r.Vistas().at(4).Texto, M(15));
  QCOMPARE(r.Vistas().at(4).Icono, QMessageBox::Critical);
  QCOMPARE(r.Vistas().at(4).Titulo, TituloError());
  ComprobarBotones(p, kSoloAlta);
  QVERIFY(p->TIdCategoria()->text().isEmpty());
  QVERIFY(p->TNombre()->text().isEmpty());
  QCOMPARE(p->IdReg(), QStringLiteral("-1"));
}

// The codes leave gaps, so moving from 9 to 5 and then to 1 shows that the screen goes to the next
// existing record and does not add or subtract one. Mouse clicks are sent straight to the buttons,
// so the activation need not be given back after each box.
void PruebaMCategorias::NavegarHastaLosExtremos() {
  Insertar(1, QStringLiteral("U"));
  Insertar(5, QStringLiteral("CINC"));
  Insertar(9, QStringLiteral("NOU"));
  RespuestasModales r;
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  MCategorias* p = Abrir();
  QVERIFY(p);

  QTest::mouseClick(p->BSiguiente(), Qt::LeftButton);
  QCOMPARE(r.Vistas().size(), 1);
  // Four blanks on either side of the end word, one after "del fichero".
  QCOMPARE(r.Vistas().at(0).Texto, QStringLiteral("Se ha llegado al    FINAL    del fichero "));
  QCOMPARE(r.Vistas().at(0).Icono, QMessageBox::Critical);
  QCOMPARE(r.Vistas().at(0).Titulo, TituloError());
  // At an end the message is all that happens: the record on show stays, and moving the other way
  // works at once.
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("9"));

  QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("5"));
  QCOMPARE(p->TNombre()->text(), QStringLiteral("CINC"));
  QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("1"));
  QCOMPARE(p->IdReg(), QStringLiteral("1"));
  QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto, QStringLiteral("Se ha llegado al    PRINCIPIO    del fichero "));
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("1"));
  QTest::mouseClick(p->BSiguiente(), Qt::LeftButton);
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("5"));
}

// Picking the found row shows its record, 2; closing the search leaves the one on show since
// opening, 4, the highest code.
void PruebaMCategorias::Consulta_data() {
  QTest::addColumn<bool>("elegir");
  QTest::addColumn<QString>("mostrado");
  QTest::newRow("doble clic en una fila") << true << "2";
  QTest::newRow("cerrar sin elegir") << false << "4";
}

void PruebaMCategorias::Consulta() {
  QFETCH(bool, elegir);
  QFETCH(QString, mostrado);
  Insertar(1, QStringLiteral("FACTURES"));
  Insertar(2, QStringLiteral("INFORMES"));
  Insertar(3, QStringLiteral("CARTES"));
  Insertar(4, QStringLiteral("ALTRES"));
  MCategorias* p = Abrir();
  QVERIFY(p);

  QString titulo, etiqueta, cabecera;
  int filas = -1;
  RespuestasModales r;
  // The search is modal, so F9 does not return until it closes and everything done in it has to be
  // prepared here. What it shows is copied to local variables, because the dialog may be gone when
  // they are compared.
  r.Dialogo([&, elegir](QWidget* w) {
    // The zero timer puts the work off until the event loop runs again, after this handler has
    // returned. With w as its context, it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, w, [&, w, elegir] {
      auto* d = qobject_cast<PantBuscar*>(w);
      if (!d) {
        w->close();
        return;
      }
      titulo = d->windowTitle();
      etiqueta = d->findChild<QLabel*>(QStringLiteral("NCriterio_0"))->text();
      auto* campo = d->findChild<QLineEdit*>(QStringLiteral("TCriterio_0"));
      QTest::keyClicks(campo, QStringLiteral("inf"));
      QTest::keyClick(campo, Qt::Key_Return);
      // Return moves the focus on from the criterion, and the space presses whatever received it,
      // which starts the search.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      filas = d->Resultados()->FilasDatos();
      cabecera = d->Resultados()->headerData(1, Qt::Horizontal).toString();
      if (elegir) {
        QTableView* rejilla = d->Rejilla();
        // Row 0 is the single match, and visualRect answers in viewport coordinates, as DobleClic
        // needs.
        const QRect celda = rejilla->visualRect(d->Resultados()->index(0, 1));
        DobleClic(rejilla->viewport(), celda.center());
      } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }
    });
  });
  Pulsar(p, Qt::Key_F9);
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(r.Vistas().at(0).Clase, QStringLiteral("PantBuscar"));
  QCOMPARE(titulo, M(19));
  QCOMPARE(etiqueta, M(11) + QLatin1Char(':'));
  // The heading is filled with blanks up to 40 characters, so comparing it with the bare label
  // would fail.
  QCOMPARE(cabecera, M(11).leftJustified(40, QLatin1Char(' ')));
  // The lower-case "inf" finds INFORMES and none of the other three.
  QCOMPARE(filas, 1);
  QCOMPARE(p->TIdCategoria()->text(), mostrado);
  QCOMPARE(p->IdReg(), mostrado);
  QCOMPARE(p->TagAlta(), 0);
  ComprobarBotones(p, kTodos);
}

void PruebaMCategorias::EscapeCierra() {
  Insertar(1, QStringLiteral("U"));
  MCategorias* p = Abrir();
  QVERIFY(p);
  Pulsar(p, Qt::Key_Escape);
  QVERIFY(!p->isVisible());
}

void PruebaMCategorias::CerrarMientrasCambia_data() {
  QTest::addColumn<bool>("anadiendo");
  QTest::newRow("modificando") << false;
  QTest::newRow("anadiendo") << true;
}

// Closing the window in the middle of a change discards it without asking: nothing is stored and
// the counter keeps its 10.
void PruebaMCategorias::CerrarMientrasCambia() {
  QFETCH(bool, anadiendo);
  Insertar(4, QStringLiteral("VELL"));
  PonerContador(10);
  RespuestasModales r;
  MCategorias* p = Abrir();
  QVERIFY(p);
  Pulsar(p, anadiendo ? Qt::Key_F5 : Qt::Key_F6);
  // Return on the blank code passes the focus to the description, which Escribir waits for.
  if (anadiendo) QTest::keyClick(p->TIdCategoria(), Qt::Key_Return);
  Escribir(p->TNombre(), QStringLiteral("CANVI"));
  // The window's close button.
  QVERIFY(p->close());
  // The screen can still be read here: if closing destroys it, that is put off until the event
  // loop runs again.
  QVERIFY(!p->isVisible());
  QCOMPARE(Filas(), 1);
  QCOMPARE(Guardado(4).toString(), QStringLiteral("VELL"));
  QCOMPARE(Contador().toInt(), 10);
  QCOMPARE(p->TagModificar(), 0);
  QCOMPARE(r.Vistas().size(), 0);
}

// The lock is held by another process, as another workstation would hold it, and is taken after
// the screen has opened and read its record.
void PruebaMCategorias::GrabacionBloqueadaPorOtroPuesto() {
  Insertar(4, QStringLiteral("VELL"));
  MCategorias* p = Abrir();
  QVERIFY(p);
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_bloqueomantenimiento"),
             {Conexion.Ruta(), QStringLiteral("20000")});
  // The helper writes this line once it has started; waiting for it keeps the save from running
  // before the lock is reported as taken.
  QVERIFY(otro.waitForReadyRead(15000));
  QCOMPARE(otro.readLine().trimmed(), QByteArray("bloqueado"));

  RespuestasModales r;
  r.Boton(QMessageBox::Ok);
  r.Boton(QMessageBox::Ok);
  Pulsar(p, Qt::Key_F6);
  Escribir(p->TNombre(), QStringLiteral("NOU"));
  Pulsar(p, Qt::Key_F6);  // waits for the lock as long as ordinary statements do, then fails

  QCOMPARE(r.Vistas().size(), 2);
  // The engine's own error, then the screen's message.
  const CajaVista& informe = r.Vistas().at(0);
  QCOMPARE(informe.Titulo, TituloError());
  QCOMPARE(informe.Icono, QMessageBox::Critical);
  // The text begins with the engine's error number and a colon, so what comes before the first
  // colon is converted and tested. Text that is not a number would convert to 0.
  QVERIFY2(bd::Conexion::EsConflictoBloqueo(informe.Texto.section(QLatin1Char(':'), 0, 0).toInt()),
           qPrintable(informe.Texto));
  QCOMPARE(r.Vistas().at(1).Texto, M(13));
  QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
  // A failed save does not keep the typed text: the stored one returns and the change is over, so
  // the user has to start it again.
  QCOMPARE(p->TNombre()->text(), QStringLiteral("VELL"));
  QCOMPARE(p->TagModificar(), 0);
  QVERIFY(!p->TNombre()->isEnabled());
  ComprobarBotones(p, kTodos);

  otro.kill();
  // The row is read once the other process has ended, so that its lock cannot stand in the way.
  QVERIFY(otro.waitForFinished(5000));
  QCOMPARE(Guardado(4).toString(), QStringLiteral("VELL"));
}

void PruebaMCategorias::AltaParaDocumento_data() {
  QTest::addColumn<bool>("escape");
  QTest::addColumn<QString>("codigo");
  QTest::newRow("escape en seguida") << true << "";
  QTest::newRow("alta con el contador") << false << "7";
}

// AltaDesdeDocumento returns only when its screen closes, so the handler drives the screen and
// keeps what it saw for checking afterwards. The result is the new code as text, or empty when the
// user leaves with Escape.
void PruebaMCategorias::AltaParaDocumento() {
  QFETCH(bool, escape);
  QFETCH(QString, codigo);
  Insertar(2, QStringLiteral("DOS"));
  PonerContador(7);
  bool focoEnNombre = false;
  int tagAlta = -1;
  RespuestasModales r;
  r.Dialogo([&, escape](QWidget* w) {
    QTimer::singleShot(0, w, [&, w, escape] {
      auto* p = qobject_cast<MCategorias*>(w);
      if (!p) {
        w->close();
        return;
      }
      // The screen enters the add by itself, with no F5. If it never did, this would return from
      // the lambda alone, leaving tagAlta at -1 for the check after the call to catch.
      QTRY_COMPARE(p->TagAlta(), 1);
      tagAlta = p->TagAlta();
      focoEnNombre = QApplication::focusWidget() == p->TNombre();
      if (escape) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        return;
      }
      QTest::keyClicks(p->TNombre(), QStringLiteral("per document"));
      // Here F5 both saves and closes the screen, which lets the call return "7", the counter's
      // number.
      QTest::keyClick(p->TNombre(), Qt::Key_F5);
    });
  });
  const QString obtenido = MCategorias::AltaDesdeDocumento(nullptr);
  QCOMPARE(tagAlta, 1);
  QVERIFY(focoEnNombre);
  QCOMPARE(obtenido, codigo);
  // The screen itself is the one modal window seen, so no message came up in either row.
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(Filas(), escape ? 1 : 2);
  if (!escape) QCOMPARE(Guardado(7).toString(), QStringLiteral("PER DOCUMENT"));
}

void PruebaMCategorias::AbrirDesdeElMenu() {
  Insertar(6, QStringLiteral("SIS"));
  auto principal = std::make_unique<Principal>();
  principal->show();
  QVERIFY(QTest::qWaitForWindowExposed(principal.get()));
  principal->AccionMenu(201);
  // Held in a QPointer, so that the end of the test can see the screen being destroyed.
  QPointer<MCategorias> p = MCategorias::Abierta();
  QVERIFY(p);
  QVERIFY(p->isWindow());
  QVERIFY(p->isVisible());
  // The screen is a window of its own and not a child of the main window's area.
  QVERIFY(principal->Area()->subWindowList().isEmpty());
  QCOMPARE(p->TIdCategoria()->text(), QStringLiteral("6"));
  // A second time brings the same screen forward.
  principal->AccionMenu(201);
  QCOMPARE(MCategorias::Abierta(), p.data());
  Pulsar(p, Qt::Key_Escape);
  // Closing destroys the screen, but not at once, so the pointer is polled until it turns null.
  QTRY_VERIFY(!p);
}

// Creates the QApplication that the widgets need and runs the slots. The class is declared in this
// source and not in a header, so its moc output has to be included after it.
QTEST_MAIN(PruebaMCategorias)
#include "tst_mcategorias.moc"
