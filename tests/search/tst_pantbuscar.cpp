// The query screen shown modally as its callers show it, driven by typing, clicks and keys, and
// checked by what its grid lists and what it hands back.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/Ayuda.h"
#include "app/ModuloMain.h"
#include "search/ModeloResultados.h"
#include "search/PantBuscar.h"
#include "support/Entorno.h"

namespace {

// Takes the expected wording from the same translation object, under number 5, so the button and
// message checks hold whatever language it gives.
QString M(int literal) { return Traduccion.SustMen(5, literal); }

// A failed QVERIFY here leaves only this helper. The test is marked as failed, but its caller runs
// on.
void Insertar(qint32 id, const QString& nombre) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) values (?, ?, 0)"),
      {id, nombre}));
}

// The request of the category screen's F9.
void PedirCategorias() {
  // The request is a global that several tests alter before showing the screen, so it is reset
  // before its fields are filled again.
  Busqueda.Reiniciar();
  Busqueda.NumCriterios = 1;
  Busqueda.Criterios[0].Visible = true;
  Busqueda.Criterios[0].Campo = QStringLiteral("Nombre");
  Busqueda.Criterios[0].Tipo = 3;
  Busqueda.Criterios[0].Largo = 40;
  Busqueda.Criterios[0].Titulo = QStringLiteral("Descripción");
  Busqueda.ClaveBusqueda = QStringLiteral("IdCategoria");
  // Narrower than the six-digit key 123456 that Elegir inserts, which must still come back whole.
  Busqueda.AnchoClave = 5;
  Busqueda.TablaBusqueda = QStringLiteral("Categorias");
  Busqueda.TituloBusqueda = QStringLiteral("Búsquedas de categorias");
}

// Where a key typed now goes: the focus widget of the screen, or the screen itself while the
// focus is still coming back from a message box.
QWidget* Foco(QWidget* d) {
  QWidget* f = QApplication::focusWidget();
  // A null focus or a focus in another window both give `d`, so the caller always has a widget to
  // send keys to.
  return f && f->window() == d->window() ? f : d;
}

// Looks the field up by object name, counting from 0. A renamed field would give null here, and
// the tests use the result without checking it.
QLineEdit* Criterio(PantBuscar* d, int i) {
  return d->findChild<QLineEdit*>(QStringLiteral("TCriterio_%1").arg(i));
}
QPushButton* Boton(PantBuscar* d, const char* nombre) {
  return d->findChild<QPushButton*>(QLatin1String(nombre));
}
QLabel* Etiqueta(PantBuscar* d, const char* nombre) {
  return d->findChild<QLabel*>(QLatin1String(nombre));
}

// Types the text key by key as a keyboard does; QTest::keyClicks knows ASCII only.
void Teclear(QWidget* campo, const QString& texto) {
  // The key code comes from the capital letter while the event's text stays as typed: "ó" is sent
  // with the code of "Ó" and the text "ó". No Shift is sent, so any change to capitals is the
  // field's own work.
  for (QChar c : texto)
    QTest::sendKeyEvent(QTest::Click, campo, Qt::Key(c.toUpper().unicode()), QString(c),
                        Qt::NoModifier);
}

// Types the value into the first criterion and presses "Buscar" as the user does: Enter moves
// to the button, Space presses it.
void BuscarTexto(PantBuscar* d, const QString& texto) {
  // Typing adds to what the field already holds. A caller that searches twice must select the old
  // text first.
  QLineEdit* campo = Criterio(d, 0);
  campo->setFocus();
  Teclear(campo, texto);
  QTest::keyClick(campo, Qt::Key_Return);
  // The focus is looked up after Enter has been handled, so Space reaches the widget Enter moved
  // to. The search runs inside this call, and the grid can be read as soon as it returns.
  QTest::keyClick(Foco(d), Qt::Key_Space);
}

// Reads the data rows without the blank one. The sort is by text, so "10" and "11" come before
// "2", and expected lists must be written in that order.
QStringList Claves(PantBuscar* d) {
  QStringList claves;
  for (int i = 0; i < d->Resultados()->FilasDatos(); ++i)
    claves.append(d->Resultados()->Texto(i, 0));
  claves.sort();
  return claves;
}

// Shows the query screen modally, runs `pasos` inside it once it is up, and answers the boxes
// queued after it in `r`. The steps must close the screen.
QString EnPantalla(RespuestasModales& r, const std::function<void(PantBuscar*)>& pasos,
                   const std::function<void(RespuestasModales&)>& cajas = {}) {
  // Elegir blocks until the screen closes, so the steps have to be handed over beforehand. The
  // zero timer puts them off until the screen's own event loop is running.
  r.Dialogo([pasos](QWidget* w) {
    QTimer::singleShot(0, w, [w, pasos] {
      if (auto* d = qobject_cast<PantBuscar*>(w)) pasos(d);
      // Apariencia and the double click on the blank row leave the screen open. Closing it here
      // lets Elegir return instead of waiting for ever.
      if (w->isVisible()) w->close();
    });
  });
  // Answers are used in the order they are queued, so the boxes come after the screen. In the same
  // way Vistas() holds the screen at 0 and the first message box at 1.
  if (cajas) cajas(r);
  return PantBuscar::Elegir(nullptr, Busqueda);
}

// A double click as the mouse makes it: press and release, then the second press.
void DobleClic(QWidget* w, QPoint punto) {
  QTest::mousePress(w, Qt::LeftButton, {}, punto);
  QTest::mouseRelease(w, Qt::LeftButton, {}, punto);
  QTest::mouseDClick(w, Qt::LeftButton, {}, punto);
  QTest::mouseRelease(w, Qt::LeftButton, {}, punto);
}

}  // namespace

// Each test adjusts the global request, drives the screen in a lambda given to EnPantalla, and
// copies what it sees into locals. The checks come after the screen has closed: a QCOMPARE that
// failed inside the lambda would leave only the lambda and skip the remaining steps.
class PruebaPantBuscar : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void Apariencia();
  void BuscarPorTexto_data();
  void BuscarPorTexto();
  void EnterEnLosBotones_data();
  void EnterEnLosBotones();
  void NadaEncontrado();
  void CriterioNumericoNoNumero_data();
  void CriterioNumericoNoNumero();
  void Elegir_data();
  void Elegir();
  void MasDe500FilasSeDetiene();
  void MasDe500FilasCompletas();
  void FalloDelMotor();

 private:
  // Owns the test environment. QtTest calls init and cleanup around each data row too, so no row
  // sees what another one inserted.
  std::unique_ptr<EntornoPrueba> m_entorno;
};

void PruebaPantBuscar::init() {
  m_entorno = std::make_unique<EntornoPrueba>();
  // The inserts below need the database. If this fails, QtTest does not run the test function.
  QVERIFY(m_entorno->CrearBaseDatos());
  Insertar(1, QStringLiteral("FACTURES"));
  Insertar(2, QStringLiteral("INFORMES"));
  Insertar(3, QStringLiteral("INFORMACIÓ GENERAL"));
  Insertar(4, QStringLiteral("CARTES"));
  // From here on the names probe characters that mean something in SQL. An apostrophe could end a
  // string; "50%" read as a pattern would also find 9, and "a_b" would also find 11.
  Insertar(6, QStringLiteral("L'ARXIU VELL"));
  Insertar(8, QStringLiteral("50% DESCOMPTE"));
  Insertar(9, QStringLiteral("500 UNITATS"));
  Insertar(10, QStringLiteral("A_B"));
  Insertar(11, QStringLiteral("AXB"));
  PedirCategorias();
}

// Lets the old environment go before the next init. The assignment there builds the new one before
// it frees the old, so without this two would exist at once.
void PruebaPantBuscar::cleanup() { m_entorno.reset(); }

void PruebaPantBuscar::Apariencia() {
  QString titulo, etiqueta, cabecera0, cabecera1, salir, buscar;
  QList<bool> visibles;
  // The starting values differ from what is expected, so steps that never ran cannot pass as a
  // correct screen.
  int contexto = -1, alineacionClave = 0, filas = -1;
  QWidget* foco = nullptr;
  QLineEdit* primero = nullptr;
  RespuestasModales r;
  EnPantalla(r, [&](PantBuscar* d) {
    titulo = d->windowTitle();
    etiqueta = Etiqueta(d, "NCriterio_0")->text();
    // All four fields exist whatever the request says. With NumCriterios at 1, only the first is
    // shown.
    for (int i = 0; i < 4; ++i) visibles.append(Criterio(d, i)->isVisible());
    cabecera0 = d->Resultados()->headerData(0, Qt::Horizontal).toString();
    cabecera1 = d->Resultados()->headerData(1, Qt::Horizontal).toString();
    alineacionClave = d->Resultados()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    filas = d->Resultados()->rowCount();
    salir = Boton(d, "BSalir")->text();
    buscar = Boton(d, "BBuscar")->text();
    contexto = ContextoAyudaDe(d);
    // Read while the screen is up, because closing it moves the focus elsewhere.
    foco = QApplication::focusWidget();
    primero = Criterio(d, 0);
  });
  QCOMPARE(titulo, QStringLiteral("Búsquedas de categorias"));
  QCOMPARE(etiqueta, QStringLiteral("Descripción:"));
  QCOMPARE(visibles, (QList<bool>{true, false, false, false}));
  QCOMPARE(cabecera0, QStringLiteral("Indice."));
  QVERIFY(alineacionClave & Qt::AlignRight);
  // The heading is padded to the criterion's Largo: 11 letters and 29 spaces make 40.
  QCOMPARE(cabecera1, QStringLiteral("Descripción").leftJustified(40, QLatin1Char(' ')));
  QCOMPARE(filas, 1);  // the header and one blank row
  QCOMPARE(salir, M(4));
  QCOMPARE(buscar, M(5));
  QCOMPARE(contexto, int(AyudaBuscar));
  QCOMPARE(foco, static_cast<QWidget*>(primero));
  // "-1" is the answer when nothing was chosen, here because the screen was closed without a
  // choice.
  QCOMPARE(Busqueda.ClaveElegida, QStringLiteral("-1"));
}

void PruebaPantBuscar::BuscarPorTexto_data() {
  QTest::addColumn<QString>("tecleado");
  // What the field shows after typing, which can differ from what was typed.
  QTest::addColumn<QString>("enCampo");
  QTest::addColumn<QStringList>("claves");
  QTest::newRow("letras en minusculas") << "inf"
                                        << "INF" << QStringList{"2", "3"};
  QTest::newRow("criterio vacio lista todo")
      << ""
      << "" << QStringList{"1", "10", "11", "2", "3", "4", "6", "8", "9"};
  QTest::newRow("apostrofe") << "l'arx"
                             << "L'ARX" << QStringList{"6"};
  QTest::newRow("por ciento literal") << "50%"
                                      << "50%" << QStringList{"8"};
  QTest::newRow("subrayado literal") << "a_b"
                                     << "A_B" << QStringList{"10"};
  // The field raises a to z but leaves "ó" as it is, and the search must still match the "Ó" of
  // row 3.
  QTest::newRow("acento en minuscula")
      << QStringLiteral("ó") << QStringLiteral("ó") << QStringList{"3"};
}

void PruebaPantBuscar::BuscarPorTexto() {
  QFETCH(QString, tecleado);
  QFETCH(QString, enCampo);
  QFETCH(QStringList, claves);
  QString texto;
  QStringList listadas;
  QString descripcion;
  bool filaBlanca = false;
  RespuestasModales r;
  EnPantalla(r, [&](PantBuscar* d) {
    BuscarTexto(d, tecleado);
    texto = Criterio(d, 0)->text();
    listadas = Claves(d);
    // The blank row has to be reported, counted and empty. With two results FilasDatos is 2,
    // rowCount is 3, and the cell at row 2 holds no text.
    filaBlanca = d->Resultados()->TieneFilaBlanca() &&
                 d->Resultados()->rowCount() == d->Resultados()->FilasDatos() + 1 &&
                 d->Resultados()
                     ->data(d->Resultados()->index(d->Resultados()->FilasDatos(), 0))
                     .toString()
                     .isEmpty();
    // Finds the row by its key, since the order of the listing is not part of the test. Each case
    // must therefore expect at least one key.
    for (int i = 0; i < d->Resultados()->FilasDatos(); ++i)
      if (d->Resultados()->Texto(i, 0) == claves.first())
        descripcion = d->Resultados()->Texto(i, 1);
    QTest::keyClick(Foco(d), Qt::Key_Escape);
  });
  QCOMPARE(texto, enCampo);
  QCOMPARE(listadas, claves);
  // One result leaves no blank row; two or more keep one after the last.
  QCOMPARE(filaBlanca, claves.size() > 1);
  // The stored name is read straight from the database, so the grid must show it unaltered.
  QCOMPARE(descripcion,
           Conexion
               .Escalar(QStringLiteral("select Nombre from Categorias where IdCategoria = ?"),
                        {claves.first().toInt()})
               .toString());
  // Only the screen itself was shown, with no message box.
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(Busqueda.ClaveElegida, QStringLiteral("-1"));
  // The typed text stays in the screen and is not written back to the request.
  QVERIFY(Busqueda.Criterios[0].Valor.isEmpty());
}

void PruebaPantBuscar::EnterEnLosBotones_data() {
  QTest::addColumn<qint16>("tipo");
  QTest::addColumn<QString>("tecleado");
  QTest::addColumn<int>("tecla");
  QTest::addColumn<QStringList>("claves");
  QTest::newRow("texto") << qint16(3) << "inf" << int(Qt::Key_Return) << QStringList{"2", "3"};
  QTest::newRow("texto, Enter del teclado numerico")
      << qint16(3) << "inf" << int(Qt::Key_Enter) << QStringList{"2", "3"};
  // A numeric field lets Enter through its key filter no more than a text field does.
  QTest::newRow("numero") << qint16(0) << "4" << int(Qt::Key_Return) << QStringList{"4"};
}

// Enter in the criterion moves to "Buscar" without searching; Enter there searches, and Enter
// on "Cancel.lar" closes the screen.
void PruebaPantBuscar::EnterEnLosBotones() {
  QFETCH(qint16, tipo);
  QFETCH(QString, tecleado);
  QFETCH(int, tecla);
  QFETCH(QStringList, claves);
  // Has to be done before EnPantalla, which passes the request to the screen.
  if (tipo == 0) {
    Busqueda.Criterios[0].Campo = QStringLiteral("IdCategoria");
    Busqueda.Criterios[0].Tipo = 0;
    Busqueda.Criterios[0].Largo = 8;
  }
  // Qt reports the keypad's Enter as its own key with the keypad modifier, so both are sent as a
  // real keyboard would.
  const auto pulsar = [tecla](QWidget* w) {
    QTest::keyClick(w, Qt::Key(tecla),
                    tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
  };
  bool enBuscar = false, cerrada = false;
  int filasAntes = -1;
  QStringList listadas;
  RespuestasModales r;
  EnPantalla(r, [&](PantBuscar* d) {
    QLineEdit* campo = Criterio(d, 0);
    campo->setFocus();
    Teclear(campo, tecleado);
    pulsar(campo);
    enBuscar = QApplication::focusWidget() == Boton(d, "BBuscar");
    // Still 0 at this point, which proves that the first Enter only moved the focus.
    filasAntes = d->Resultados()->FilasDatos();
    pulsar(Foco(d));
    listadas = Claves(d);
    Boton(d, "BSalir")->setFocus();
    pulsar(Foco(d));
    // Read before EnPantalla closes whatever is still open. Later it would be true in every case.
    cerrada = !d->isVisible();
  });
  QVERIFY(enBuscar);
  QCOMPARE(filasAntes, 0);
  QCOMPARE(listadas, claves);
  QVERIFY(cerrada);
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(Busqueda.ClaveElegida, QStringLiteral("-1"));
}

void PruebaPantBuscar::NadaEncontrado() {
  int filas = -1, filasDatos = -1;
  RespuestasModales r;
  EnPantalla(
      r,
      [&](PantBuscar* d) {
        // Fills the grid with two rows first, so the count of 0 below shows that a search without
        // results also clears the old ones.
        BuscarTexto(d, QStringLiteral("inf"));
        Criterio(d, 0)->setFocus();
        // With the text selected, "zzz" replaces "INF" instead of being added to it.
        Criterio(d, 0)->selectAll();
        BuscarTexto(d, QStringLiteral("zzz"));
        filas = d->Resultados()->rowCount();
        filasDatos = d->Resultados()->FilasDatos();
        QTest::keyClick(Foco(d), Qt::Key_Escape);
      },
      [](RespuestasModales& r) { r.Boton(QMessageBox::Ok); });
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto, M(7));
  QCOMPARE(r.Vistas().at(1).Titulo, QStringLiteral("Error"));
  QCOMPARE(r.Vistas().at(1).Icono, QMessageBox::Critical);
  QCOMPARE(filasDatos, 0);
  // Only the blank row is left, as when the screen opens.
  QCOMPARE(filas, 1);
}

// Two ways to leave something that is not a number in a numeric field: a lone minus sign, which is
// typed, and letters, which are pasted.
void PruebaPantBuscar::CriterioNumericoNoNumero_data() {
  QTest::addColumn<QString>("tecleado");
  QTest::addColumn<QString>("pegado");
  QTest::newRow("signo menos") << "-"
                               << "";
  QTest::newRow("letras pegadas") << ""
                                  << "abc";
}

void PruebaPantBuscar::CriterioNumericoNoNumero() {
  QFETCH(QString, tecleado);
  QFETCH(QString, pegado);
  Busqueda.Criterios[0].Campo = QStringLiteral("IdCategoria");
  Busqueda.Criterios[0].Tipo = 0;
  Busqueda.Criterios[0].Largo = 8;
  RespuestasModales r;
  EnPantalla(
      r,
      [&](PantBuscar* d) {
        if (!pegado.isEmpty()) {
          QApplication::clipboard()->setText(pegado);
          QTest::keyClick(Criterio(d, 0), Qt::Key_V, Qt::ControlModifier);
        }
        // For the pasted case the text is empty, so this types nothing and searches for what the
        // clipboard put there.
        BuscarTexto(d, tecleado);
        QTest::keyClick(Foco(d), Qt::Key_Escape);
      },
      [](RespuestasModales& r) { r.Boton(QMessageBox::Ok); });
  // Nothing matches, and it says so in the screen's words, not the engine's.
  QCOMPARE(r.Vistas().size(), 2);
  QCOMPARE(r.Vistas().at(1).Texto, M(7));
}

void PruebaPantBuscar::Elegir_data() {
  QTest::addColumn<QString>("accion");
  // Serves as both the row to act on and the key expected back. "-1" means that no key is
  // expected.
  QTest::addColumn<QString>("clave");
  QTest::addColumn<bool>("cerrada");
  QTest::newRow("doble clic en una fila") << "doble clic"
                                          << "3" << true;
  QTest::newRow("doble clic en la fila blanca") << "doble clic blanca"
                                                << "-1" << false;
  QTest::newRow("Enter en una fila") << "enter"
                                     << "3" << true;
  QTest::newRow("escape sin elegir") << "escape"
                                     << "-1" << true;
  // Six digits in a key column 5 wide: the key handed back must not be cut to what the column can
  // show.
  QTest::newRow("clave mas larga que su columna") << "doble clic"
                                                  << "123456" << true;
}

void PruebaPantBuscar::Elegir() {
  QFETCH(QString, accion);
  QFETCH(QString, clave);
  QFETCH(bool, cerrada);
  bool cerradaAlElegir = false;
  // Inserted before the screen opens, so "inf" now lists keys 2, 3 and 123456.
  Insertar(123456, QStringLiteral("INFORMES ANTICS"));
  RespuestasModales r;
  const QString elegida = EnPantalla(r, [&](PantBuscar* d) {
    BuscarTexto(d, QStringLiteral("inf"));
    int fila = 0;
    // When no choice is expected the search still aims at row 3, so that there is a real row to
    // start from.
    const QString buscada = clave == QLatin1String("-1") ? QStringLiteral("3") : clave;
    while (fila < d->Resultados()->FilasDatos() && d->Resultados()->Texto(fila, 0) != buscada)
      ++fila;
    // Data rows count from 0, so the index equal to their number is the blank row: 3 when three
    // are listed.
    if (accion == QLatin1String("doble clic blanca")) fila = d->Resultados()->FilasDatos();
    QTableView* rejilla = d->Rejilla();
    // visualRect gives viewport coordinates, and item views take their mouse events there, so the
    // click must go to the viewport and not to the grid.
    const QPoint punto = rejilla->visualRect(d->Resultados()->index(fila, 1)).center();
    if (accion.startsWith(QLatin1String("doble clic"))) {
      DobleClic(rejilla->viewport(), punto);
    } else if (accion == QLatin1String("enter")) {
      rejilla->setFocus();
      // Enter acts on the current row, so that row has to be set before the key is sent.
      rejilla->setCurrentIndex(d->Resultados()->index(fila, 0));
      QTest::keyClick(rejilla, Qt::Key_Return);
    } else {
      QTest::keyClick(rejilla, Qt::Key_Escape);
    }
    // Taken before EnPantalla's own close, which would hide the fact that the blank row keeps the
    // screen open.
    cerradaAlElegir = !d->isVisible();
  });
  QCOMPARE(cerradaAlElegir, cerrada);
  QCOMPARE(elegida, clave);
}

void PruebaPantBuscar::MasDe500FilasSeDetiene() {
  // One transaction for all the rows; otherwise each insert would be committed on its own.
  QVERIFY(Conexion.IniciarTransaccion());
  // Keys 100 to 600 make 501 rows, one more than 500.
  for (int i = 100; i < 100 + 501; ++i) Insertar(i, QStringLiteral("LLARGA %1").arg(i));
  QVERIFY(Conexion.Confirmar());
  Busqueda.Criterios[0].Valor.clear();

  QString progreso, salirDurante, tagDurante, salirDespues, tagDespues;
  bool leyendaDurante = false, leyendaDespues = true, buscarDurante = true;
  int listadas = -1;
  bool abiertaTrasParar = false;
  RespuestasModales r;
  const QString elegida = EnPantalla(r, [&](PantBuscar* d) {
    Criterio(d, 0)->setFocus();
    QTest::keyClicks(Criterio(d, 0), QStringLiteral("llarga"));
    // Runs at the first moment the search lets window events through.
    QTimer::singleShot(0, d, [&, d] {
      // The state is read in the middle of the search, before the Escape below stops it.
      progreso = Etiqueta(d, "NReg")->text();
      leyendaDurante = Etiqueta(d, "NLeyenda")->isVisible() && Etiqueta(d, "NReg")->isVisible();
      salirDurante = Boton(d, "BSalir")->text();
      tagDurante = Boton(d, "BSalir")->property("Tag").toString();
      buscarDurante = Boton(d, "BBuscar")->isEnabled();
      // While a search runs, Escape stops it and leaves the screen open. The same key closes the
      // screen once the search is over.
      QTest::keyClick(Foco(d), Qt::Key_Escape);
    });
    // The search runs inside this click, and the timer set above fires during it. Set after the
    // click, the timer would see only the finished state.
    QTest::mouseClick(Boton(d, "BBuscar"), Qt::LeftButton);
    listadas = d->Resultados()->FilasDatos();
    abiertaTrasParar = d->isVisible();
    leyendaDespues = Etiqueta(d, "NLeyenda")->isVisible();
    salirDespues = Boton(d, "BSalir")->text();
    tagDespues = Boton(d, "BSalir")->property("Tag").toString();
    // ESC again closes the screen.
    QTest::keyClick(Foco(d), Qt::Key_Escape);
  });
  QCOMPARE(progreso, QStringLiteral("0%"));
  QVERIFY(leyendaDurante);
  QCOMPARE(salirDurante, M(6));
  QCOMPARE(tagDurante, QStringLiteral("1"));
  QVERIFY(!buscarDurante);
  // The rows read before the stop stay listed, but not all 501. The exact number depends on when
  // events are let through, so only the range is checked.
  QVERIFY2(listadas >= 1 && listadas < 501, qPrintable(QString::number(listadas)));
  QVERIFY(abiertaTrasParar);
  QVERIFY(!leyendaDespues);
  QCOMPARE(salirDespues, M(4));
  QCOMPARE(tagDespues, QStringLiteral("0"));
  QCOMPARE(elegida, QStringLiteral("-1"));
  // The wait cursor is set for the whole application, so a stopped search must take it off too.
  QVERIFY(!QApplication::overrideCursor());
}

void PruebaPantBuscar::MasDe500FilasCompletas() {
  QVERIFY(Conexion.IniciarTransaccion());
  for (int i = 100; i < 100 + 501; ++i) Insertar(i, QStringLiteral("LLARGA %1").arg(i));
  QVERIFY(Conexion.Confirmar());
  QStringList progresos;
  int listadas = -1;
  bool filaBlanca = false;
  RespuestasModales r;
  EnPantalla(r, [&](PantBuscar* d) {
    QTest::keyClicks(Criterio(d, 0), QStringLiteral("llarga"));
    // Samples the counter each time the search lets events through.
    QTimer muestreo;
    // A value is kept only when it differs from the last one. Repeated samples of the same
    // percentage would break the rising check below.
    QObject::connect(&muestreo, &QTimer::timeout, d, [&, d] {
      const QString t = Etiqueta(d, "NReg")->text();
      if (Etiqueta(d, "NReg")->isVisible() && (progresos.isEmpty() || progresos.last() != t))
        progresos.append(t);
    });
    // An interval of 0 fires on every pass through the event loop, so each time the search lets
    // events through can give a sample.
    muestreo.start(0);
    QTest::mouseClick(Boton(d, "BBuscar"), Qt::LeftButton);
    muestreo.stop();
    listadas = d->Resultados()->FilasDatos();
    filaBlanca = d->Resultados()->TieneFilaBlanca();
    QTest::keyClick(Foco(d), Qt::Key_Escape);
  });
  QCOMPARE(listadas, 501);
  QVERIFY(filaBlanca);
  QVERIFY(!progresos.isEmpty());
  QCOMPARE(progresos.first(), QStringLiteral("0%"));
  // At most about twenty steps, rising.
  QVERIFY2(progresos.size() <= 22, qPrintable(progresos.join(QLatin1Char(' '))));
  // Compared as numbers after the "%" is dropped, because as text "10%" would sort before "5%".
  // Equal neighbours fail as well.
  for (int i = 1; i < progresos.size(); ++i)
    QVERIFY(progresos.at(i).chopped(1).toInt() > progresos.at(i - 1).chopped(1).toInt());
}

void PruebaPantBuscar::FalloDelMotor() {
  // The table has no such field, so the request is well formed and it is the engine that rejects
  // it.
  Busqueda.Criterios[0].Campo = QStringLiteral("NoExiste");
  QString salir, tag;
  // Each flag starts at the opposite of what is expected, so it passes only if the steps really
  // ran.
  bool buscar = false, leyenda = true, abierta = false;
  RespuestasModales r;
  EnPantalla(
      r,
      [&](PantBuscar* d) {
        BuscarTexto(d, QStringLiteral("x"));
        salir = Boton(d, "BSalir")->text();
        tag = Boton(d, "BSalir")->property("Tag").toString();
        buscar = Boton(d, "BBuscar")->isEnabled();
        leyenda = Etiqueta(d, "NLeyenda")->isVisible();
        abierta = d->isVisible();
        QTest::keyClick(Foco(d), Qt::Key_Escape);
      },
      [](RespuestasModales& r) { r.Boton(QMessageBox::Ok); });
  QCOMPARE(r.Vistas().size(), 2);
  // The title is looked up under 0, not among the screen's own texts under 5.
  QCOMPARE(r.Vistas().at(1).Titulo, Traduccion.SustMen(0, 3));
  // Only the field's name is looked for, in any case, because the rest of the message is the
  // engine's wording.
  QVERIFY2(r.Vistas().at(1).Texto.contains(QLatin1String("NoExiste"), Qt::CaseInsensitive),
           qPrintable(r.Vistas().at(1).Texto));
  QVERIFY(abierta);
  // After the failure the screen must be ready for another search: exit button back to its idle
  // text and tag, search button enabled, progress caption hidden and normal cursor restored.
  QCOMPARE(salir, M(4));
  QCOMPARE(tag, QStringLiteral("0"));
  QVERIFY(buscar);
  QVERIFY(!leyenda);
  QVERIFY(!QApplication::overrideCursor());
}

// Creates the QApplication that widgets, focus and clipboard need. The moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(PruebaPantBuscar)
#include "tst_pantbuscar.moc"
