// The message catalogue against cases from its two language tables.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include "app/Mnemonicos.h"
#include "app/Principal.h"
#include "i18n/ClaseTrad.h"
#include "support/Entorno.h"

// Checks ClaseTrad, the store of texts kept by language, screen and literal, at three levels:
// single lookups through SustMen, the raw rows of FilasMensajes, and the captions that
// CargarIniciales writes onto widgets. QTest runs the private slots as tests, and those with a
// matching _data slot once for each row of it. A local ClaseTrad is given its language with
// IniIdioma, then filled either from the tables with CargarIdioma or by hand with InsMensaje. The
// main window's test instead builds a whole Principal inside an EntornoPrueba and reads its menus.
class TstCatalogo : public QObject {
  Q_OBJECT
 private slots:
  void textos_data() {
    QTest::addColumn<int>("idioma");
    QTest::addColumn<int>("pantalla");
    QTest::addColumn<int>("literal");
    QTest::addColumn<QString>("texto");
    QTest::newRow("error ca") << 0 << 0 << 3 << "Error";
    QTest::newRow("error es") << 1 << 0 << 3 << "Error";
    QTest::newRow("continual es") << 1 << 0 << 6
                                  << "Ya se ha iniciado la base de datos de imagenes. ¿Desea continual?";
    // The blanks at both ends belong to the text: QCOMPARE wants an exact match, so a catalogue
    // that trimmed its texts would fail here.
    QTest::newRow("principi ca") << 0 << 0 << 16 << " PRINCIPI ";
    QTest::newRow("ayuda es") << 1 << 0 << 14 << "Ayuda";
    QTest::newRow("documentos es") << 1 << 1 << 1 << "Documentos";
    QTest::newRow("mantenimient ca") << 0 << 1 << 6 << "Mantenimient";
    QTest::newRow("imatge no disponible ca") << 0 << 101 << 47 << "Imatge NO DISPONIBLE";
    QTest::newRow("datos de idioma es") << 1 << 101 << 60
        << "Los datos de idioma del reconocimiento de texto no están instalados "
           "(tesseract-ocr-cat, tesseract-ocr-spa).";
    QTest::newRow("pdf no escrito ca") << 0 << 101 << 62 << "No s'ha pogut escriure el PDF.";
    // This row and the next ask for the same pair, screen 6 and literal 5. Catalan has no text
    // there and must answer with the marker, not borrow the Castilian "Aceptar".
    QTest::newRow("hueco catalan") << 0 << 6 << 5 << "!!!! SIN MENSAJE !!!! ";
    QTest::newRow("hueco castellano") << 1 << 6 << 5 << "Aceptar";
    QTest::newRow("opciones dobles blancos es") << 1 << 304 << 2
        << "Tiene que escoger una serie de opciones para agilizar las digitalizaciones mediante  el escàner y seleccionar una unidad CDROM, ZIP, etc... donde se cargarán los documentos alternativos";
    QTest::newRow("pantalla inexistente") << 1 << 999 << 1 << "!!!! SIN MENSAJE !!!! ";
    QTest::newRow("literal inexistente") << 0 << 0 << 999 << "!!!! SIN MENSAJE !!!! ";
    // Screen 0, literal 3 is "Error" in both languages, so only the language number 5 can cause
    // this miss.
    QTest::newRow("idioma desconocido") << 5 << 0 << 3 << "!!!! SIN MENSAJE !!!! ";
  }
  void textos() {
    QFETCH(int, idioma);
    QFETCH(int, pantalla);
    QFETCH(int, literal);
    QFETCH(QString, texto);
    ClaseTrad t;
    // The language comes before the load, and the object is new for each row, so no texts are left
    // over from the row before.
    t.IniIdioma(qint16(idioma));
    t.CargarIdioma();
    QCOMPARE(t.SustMen(pantalla, literal, {}), texto);
  }

  void ficheroDeAyuda() {
    ClaseTrad t;
    const QList<QPair<int, QString>> casos = {
        {0, "KarvolentaCat.hlp"}, {1, "KarvolentaCast.hlp"}, {5, ""}};
    for (const auto& [idioma, fichero] : casos) {
      // One object serves all three cases without CargarIdioma: the help file's name has to follow
      // the latest IniIdioma, also from a known language to an unknown one.
      t.IniIdioma(qint16(idioma));
      QCOMPARE(t.FicheroHelp(), fichero);
    }
  }

  // Both tables carry the same rows, but for the one the Catalan table lacks.
  // A screen's rows are loaded only when the screen is in the loading order: one left out would
  // show "SIN MENSAJE" in place of every text of it.
  void cadaPantallaSeCarga() {
    const QList<qint16> orden = OrdenPantallas();
    for (const FilaMensaje& f : FilasMensajes())
      QVERIFY2(orden.contains(f.IdPantalla), qPrintable(QString::number(f.IdPantalla)));
  }

  void mismasFilasEnLosDosIdiomas() {
    int sinCatalan = 0;
    for (const FilaMensaje& f : FilasMensajes()) {
      QVERIFY(f.Castellano);
      // A null Catalan pointer marks a missing text; a null Castellano has already failed the line
      // above.
      if (!f.Catalan) ++sinCatalan;
    }
    // The count is exact: a second row entered without its Catalan text makes it 2 and fails the
    // test.
    QCOMPARE(sinCatalan, 1);
    // Screens load in their fixed order; a repeated pair answers with the first inserted.
    ClaseTrad t;
    t.IniIdioma(1);
    t.InsMensaje(7, 1, QStringLiteral("primero"), 0, QString(), -1);
    t.InsMensaje(8, 1, QStringLiteral("otra"), 0, QString(), -1);
    // The repeat of (7, 1) comes after a row of screen 8, so the first one must win even when the
    // two are not neighbours.
    t.InsMensaje(7, 1, QStringLiteral("segundo"), 0, QString(), -1);
    QCOMPARE(t.SustMen(7, 1), QStringLiteral("primero"));
  }

  void cargarInicialesEnElPrincipal_data() {
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QStringList>("menus");
    QTest::newRow("ca") << 0 << QStringList{"Documents", "Manteniments", "Utilitats", "Ajuda", "Sortir"};
    QTest::newRow("es") << 1 << QStringList{"Documentos", "Mantenimientos", "Utilidades", "Ayuda", "Salir"};
  }
  void cargarInicialesEnElPrincipal() {
    QFETCH(int, idioma);
    QFETCH(QStringList, menus);
    // Declared before the window, so it is set up first and destroyed last.
    EntornoPrueba entorno{qint16(idioma)};
    Principal p;
    QStringList vistos;
    // As the captions show: the mnemonic markers of the menus are not part of them.
    for (QAction* a : p.menuBar()->actions())
      if (!a->isSeparator()) vistos << SinMnemonico(a->text());
    // Comparing whole lists checks the order and number of the menus as well as their captions.
    QCOMPARE(vistos, menus);
    // The separator keeps its place and has no caption.
    auto* separador = p.findChild<QAction*>(QStringLiteral("MAyuda_405"));
    // A null pointer from findChild stops the condition at its first term and fails the test
    // without being followed.
    QVERIFY(separador && separador->isSeparator() && separador->text().isEmpty());
    QCOMPARE(SinMnemonico(p.findChild<QAction*>(QStringLiteral("MUtilidades_302"))->text()),
             idioma == 0 ? QStringLiteral("Iniciar Volum Imatges")
                         : QStringLiteral("Iniciar Volumen Imagenes"));
  }

  // Captions go to labels, buttons, check boxes, frames and the form; text boxes keep theirs;
  // names compare without regard to case.
  void cargarInicialesPorTipoDeControl() {
    EntornoPrueba entorno{1};
    ClaseTrad t;
    t.IniIdioma(1);
    // "ME" stands for the form itself: w has no object name, yet this text must end up as its
    // window title.
    t.InsMensaje(50, 1, QStringLiteral("Título"), 1, QStringLiteral("ME"), -1);
    t.InsMensaje(50, 2, QStringLiteral("etiqueta"), 1, QStringLiteral("label1"), -1);
    t.InsMensaje(50, 3, QStringLiteral("botón"), 1, QStringLiteral("baceptar"), -1);
    t.InsMensaje(50, 4, QStringLiteral("casilla"), 1, QStringLiteral("ChCabecera"), -1);
    t.InsMensaje(50, 5, QStringLiteral("marco"), 1, QStringLiteral("Frame1"), -1);
    // This row does match the line edit by name, so the edit keeps "dato" because of its type and
    // not for want of a match.
    t.InsMensaje(50, 6, QStringLiteral("no"), 1, QStringLiteral("TNombre"), -1);
    t.InsMensaje(50, 7, QStringLiteral("solo código"), 0, QString(), -1);
    QWidget w;
    // The controls are children of w, which deletes them; CargarIniciales gets only w and has to
    // reach them by object name.
    auto* l = new QLabel(QStringLiteral("x"), &w);
    l->setObjectName(QStringLiteral("Label1"));
    auto* b = new QPushButton(QStringLiteral("x"), &w);
    b->setObjectName(QStringLiteral("BAceptar"));
    auto* c = new QCheckBox(QStringLiteral("x"), &w);
    // Here the control has the lower-case name, while for label1 and baceptar it is the row, so
    // case must be ignored on both sides.
    c->setObjectName(QStringLiteral("chcabecera"));
    auto* g = new QGroupBox(QStringLiteral("x"), &w);
    g->setObjectName(QStringLiteral("frame1"));
    auto* e = new QLineEdit(QStringLiteral("dato"), &w);
    e->setObjectName(QStringLiteral("TNombre"));
    QVERIFY(t.CargarIniciales(50, &w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Título"));
    QCOMPARE(l->text(), QStringLiteral("etiqueta"));
    QCOMPARE(b->text(), QStringLiteral("botón"));
    QCOMPARE(c->text(), QStringLiteral("casilla"));
    QCOMPARE(g->title(), QStringLiteral("marco"));
    QCOMPARE(e->text(), QStringLiteral("dato"));
    // A screen without entries changes nothing.
    QVERIFY(t.CargarIniciales(51, &w));
    QCOMPARE(l->text(), QStringLiteral("etiqueta"));
  }

  // A caption for a control the form lacks is reported, and the others still applied.
  void controlInexistenteSeInforma() {
    EntornoPrueba entorno{0};
    ClaseTrad t;
    t.IniIdioma(0);
    // The row without a control goes in first, so that "b" on the label shows the work went on
    // after the report.
    t.InsMensaje(60, 1, QStringLiteral("a"), 1, QStringLiteral("NoHay"), -1);
    t.InsMensaje(60, 2, QStringLiteral("b"), 1, QStringLiteral("Label1"), -1);
    QWidget w;
    auto* l = new QLabel(&w);
    l->setObjectName(QStringLiteral("Label1"));
    RespuestasModales respuestas;
    // The answer is set before the call because the message box opens inside CargarIniciales.
    respuestas.Boton(QMessageBox::Ok);
    // A missing control is not a failure: the result is still true.
    QVERIFY(t.CargarIniciales(60, &w));
    QCOMPARE(respuestas.Vistas().size(), 1);
    QVERIFY(respuestas.Vistas().first().Texto.contains(QStringLiteral("NoHay")));
    QCOMPARE(l->text(), QStringLiteral("b"));
  }
};

// In a build with Qt Widgets this main creates the QApplication that the widgets need. The moc
// file is included below because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TstCatalogo)
#include "tst_catalogo.moc"
