// The walks over lists of controls on a real form, and the code lookup on a real main
// database.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/ModuloMain.h"
#include "ui/RutinasCampos.h"
#include "support/Entorno.h"

namespace {

// A small screen: single controls of every kind, and arrays of check boxes, text boxes,
// labels, option buttons and combo boxes, some of them inside a frame.
class FormularioPrueba : public QWidget {
 public:
  FormularioPrueba() {
    setObjectName(QStringLiteral("MPrueba"));
    auto* capa = new QVBoxLayout(this);
    // Names the widget and puts it in the given layout, or in the form's own when none is given.
    // The layout makes it a child of the form or the frame, which then owns it. The result is a
    // plain QWidget pointer, so callers cast it back to the type they have just created.
    auto anadir = [&](QWidget* w, const QString& nombre, QLayout* en = nullptr) {
      w->setObjectName(nombre);
      (en ? en : capa)->addWidget(w);
      return w;
    };
    m_tIdCategoria = static_cast<QLineEdit*>(anadir(new QLineEdit, QStringLiteral("TIdCategoria")));
    m_tNombre = static_cast<QLineEdit*>(anadir(new QLineEdit, QStringLiteral("TNombre")));
    m_nNombre = static_cast<QLabel*>(anadir(new QLabel, QStringLiteral("NNombre")));
    m_cIdioma = static_cast<QComboBox*>(anadir(new QComboBox, QStringLiteral("CIdioma")));
    m_chActivo = static_cast<QCheckBox*>(anadir(new QCheckBox, QStringLiteral("ChActivo")));
    m_oUnica = static_cast<QRadioButton*>(anadir(new QRadioButton, QStringLiteral("OUnica")));
    m_cIdioma->addItems({QStringLiteral("Català"), QStringLiteral("Castellano")});

    auto* marco = new QGroupBox;
    // The arrays live inside this frame, one level below the form, so a walk that looked at the
    // form's direct children alone would not find them.
    marco->setObjectName(QStringLiteral("FCriterios"));
    auto* capaMarco = new QVBoxLayout(marco);
    capa->addWidget(marco);
    for (int i = 0; i < 3; ++i) {
      auto* ch = new QCheckBox;
      // Array elements are named base, underscore and index: chcrit_0, chcrit_1, chcrit_2. The
      // lists given to the walks refer to the whole array as "LSchcrit".
      anadir(ch, QStringLiteral("chcrit_%1").arg(i), capaMarco);
      ch->setTristate(true);
      m_chcrit.append(ch);
      auto* t = new QLineEdit;
      anadir(t, QStringLiteral("tcritprin_%1").arg(i), capaMarco);
      m_tcritprin.append(t);
    }
    for (int i = 0; i < 2; ++i) {
      auto* n = new QLabel;
      anadir(n, QStringLiteral("NCrit_%1").arg(i), capaMarco);
      m_ncrit.append(n);
      auto* o = new QRadioButton;
      anadir(o, QStringLiteral("ocrit_%1").arg(i), capaMarco);
      m_ocrit.append(o);
      auto* p = new QRadioButton;
      anadir(p, QStringLiteral("opgrupo_%1").arg(i), capaMarco);
      // The two option arrays are exclusive in different ways. The ocrit buttons rely on Qt's
      // automatic exclusion between siblings, while these belong to a QButtonGroup, which takes
      // them out of that exclusion. One button of each array can therefore be checked at the same
      // time.
      m_grupo.addButton(p);
      m_opgrupo.append(p);
    }
    m_ccrit = static_cast<QComboBox*>(anadir(new QComboBox, QStringLiteral("ccrit_0"), capaMarco));
    m_ccrit->addItems({QStringLiteral("="), QStringLiteral("<")});
    // Has to come last, as it uses every control pointer set above.
    Rellenar();
  }

  // Everything filled, checked, selected and in its initial enabled state.
  void Rellenar() {
    m_tIdCategoria->setText(QStringLiteral("3"));
    m_tNombre->setText(QStringLiteral("FACTURES"));
    m_nNombre->setText(QStringLiteral("Factures"));
    m_cIdioma->setCurrentIndex(1);
    m_chActivo->setChecked(true);
    m_oUnica->setChecked(true);
    m_chcrit[0]->setCheckState(Qt::Checked);
    // One box is left in the third state, so that clearing is shown to reach unchecked from there
    // too.
    m_chcrit[1]->setCheckState(Qt::PartiallyChecked);
    m_chcrit[2]->setCheckState(Qt::Checked);
    for (QLineEdit* t : m_tcritprin) t->setText(QStringLiteral("criterio"));
    for (QLabel* n : m_ncrit) n->setText(QStringLiteral("etiqueta"));
    m_ocrit[1]->setChecked(true);
    m_opgrupo[0]->setChecked(true);
    m_ccrit->setCurrentIndex(1);
  }

  QLineEdit* m_tIdCategoria;
  QLineEdit* m_tNombre;
  QLabel* m_nNombre;
  QComboBox* m_cIdioma;
  QCheckBox* m_chActivo;
  QRadioButton* m_oUnica;
  QList<QCheckBox*> m_chcrit;
  QList<QLineEdit*> m_tcritprin;
  QList<QLabel*> m_ncrit;
  QList<QRadioButton*> m_ocrit;
  QList<QRadioButton*> m_opgrupo;
  // Held by value and not the owner of its buttons. As a member it is destroyed before the QWidget
  // base deletes the children, and its destructor detaches the buttons first.
  QButtonGroup m_grupo;
  QComboBox* m_ccrit;
};

using RutinaLista = void (*)(const QStringList&, QWidget*);

// The state of the first single text box after a walk, for every routine: what tells whether
// the routine handled it.
bool Manejado(RutinaLista rutina, const FormularioPrueba& f) {
  // What counts as handled depends on the routine: text emptied, field enabled, or field disabled
  // for the remaining one. For HabilitarControles the answer means something only if the caller
  // disabled the field beforehand.
  if (rutina == &LimpiarControles) return f.m_tIdCategoria->text().isEmpty();
  if (rutina == &HabilitarControles) return f.m_tIdCategoria->isEnabled();
  return !f.m_tIdCategoria->isEnabled();
}

}  // namespace

// Lets a pointer to a routine travel through a test data column. The macro specialises a Qt
// template, so it must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(RutinaLista)

class PruebaControlesCampos : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void LimpiarTextosSimples();
  void LimpiarCadaTipoSimple();
  void LimpiarMatrices();
  void LimpiarListaVaciaNoHaceNada();
  void HabilitarYDeshabilitar();
  void NombreInexistenteDetieneElRecorrido_data();
  void NombreInexistenteDetieneElRecorrido();
  void BuscarDescripcionNumerica_data();
  void BuscarDescripcionNumerica();
  void BuscarDescripcionEnCadaDestino();
  void BuscarDescripcionSinCampoDescripcion_data();
  void BuscarDescripcionSinCampoDescripcion();
  void BuscarDescripcionTexto_data();
  void BuscarDescripcionTexto();
  void BuscarDescripcionFalloBaseDatos_data();
  void BuscarDescripcionFalloBaseDatos();

 private:
  // Created once in initTestCase and kept for the whole run, so the tests share one database and
  // must leave its rows as they found them.
  std::unique_ptr<EntornoPrueba> m_entorno;
};

void PruebaControlesCampos::initTestCase() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  // The row with id 0 makes zero a real code, so that a lookup treating 0 like an empty code would
  // be noticed.
  for (const auto& [id, nombre] :
       QList<QPair<int, QString>>{{1, QStringLiteral("Albarans")},
                                  {3, QStringLiteral("Factures")},
                                  {0, QStringLiteral("Sense categoria")}}) {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into Categorias (IdCategoria, Nombre) "
                                             "values (?, ?)"),
                              {id, nombre}));
  }
  // This table serves the lookups by text. NOCASE on the key is what lets "L'ARXIU" find
  // "l'arxiu".
  QVERIFY(
      Conexion.Ejecutar(QStringLiteral("create table Claves (Clave VARCHAR(20) COLLATE "
                                       "NOCASE, Texto VARCHAR(50), "
                                       "CONSTRAINT Unica PRIMARY KEY (Clave))")));
  // Keys that are awkward inside an SQL literal: one with an apostrophe and one made of two
  // apostrophes. The key "3" also exists as a number in Categorias with another description, so an
  // answer tells which table and comparison were used.
  for (const auto& [clave, texto] : QList<QPair<QString, QString>>{
           {QStringLiteral("l'arxiu"), QStringLiteral("L'arxiu general")},
           {QStringLiteral("''"), QStringLiteral("Dos apòstrofs")},
           {QStringLiteral("3"), QStringLiteral("Tres en text")}}) {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into Claves values (?, ?)"), {clave, texto}));
  }
}

void PruebaControlesCampos::LimpiarTextosSimples() {
  FormularioPrueba f;
  // The first entry is the number of names that follow, written as text. Names are matched without
  // regard to case, as "tnombre" clears TNombre.
  LimpiarControles({QStringLiteral("2"), QStringLiteral("TIdCategoria"), QStringLiteral("tnombre")},
                   &f);
  QCOMPARE(f.m_tIdCategoria->text(), QString());
  QCOMPARE(f.m_tNombre->text(), QString());
  QCOMPARE(f.m_nNombre->text(), QStringLiteral("Factures"));
  QCOMPARE(f.m_tcritprin[0]->text(), QStringLiteral("criterio"));
}

void PruebaControlesCampos::LimpiarCadaTipoSimple() {
  FormularioPrueba f;
  LimpiarControles(
      {QStringLiteral("5"), QStringLiteral("NNombre"), QStringLiteral("CIdioma"),
       QStringLiteral("ChActivo"), QStringLiteral("OUnica"), QStringLiteral("FCriterios")},
      &f);
  QCOMPARE(f.m_nNombre->text(), QString());
  // Index -1 means that nothing is selected, which is not the same as going back to the first
  // item.
  QCOMPARE(f.m_cIdioma->currentIndex(), -1);
  QCOMPARE(f.m_chActivo->checkState(), Qt::Unchecked);
  // A single option button and a frame are not among the kinds that are cleared.
  QVERIFY(f.m_oUnica->isChecked());
  QCOMPARE(f.m_tNombre->text(), QStringLiteral("FACTURES"));
}

void PruebaControlesCampos::LimpiarMatrices() {
  FormularioPrueba f;
  // The count is of list entries, not of controls: this single entry covers three check boxes.
  LimpiarControles({QStringLiteral("1"), QStringLiteral("LSchcrit")}, &f);
  for (QCheckBox* ch : f.m_chcrit) QCOMPARE(ch->checkState(), Qt::Unchecked);
  // The text boxes share the frame with the check boxes, so this shows that the array's name
  // decides and not its container.
  QCOMPARE(f.m_tcritprin[0]->text(), QStringLiteral("criterio"));

  // The check boxes were cleared just above and have to be checked again for the second round to
  // prove anything about them.
  f.Rellenar();
  // The LS prefix and the array name are both written in mixed case here, and each spelling must
  // still find its array.
  LimpiarControles({QStringLiteral("6"), QStringLiteral("lsTCRITPRIN"), QStringLiteral("Lsncrit"),
                    QStringLiteral("LSocrit"), QStringLiteral("LSopgrupo"),
                    QStringLiteral("LSccrit"), QStringLiteral("lSchcrit")},
                   &f);
  for (QLineEdit* t : f.m_tcritprin) QCOMPARE(t->text(), QString());
  for (QLabel* n : f.m_ncrit) QCOMPARE(n->text(), QString());
  // Qt refuses setChecked(false) on the checked button of an exclusive set. Ending with none
  // checked therefore takes more than that call: the exclusion has to be lifted for a moment,
  // which is why it is tested again below.
  for (QRadioButton* o : f.m_ocrit) QVERIFY(!o->isChecked());
  for (QRadioButton* o : f.m_opgrupo) QVERIFY(!o->isChecked());
  for (QCheckBox* ch : f.m_chcrit) QCOMPARE(ch->checkState(), Qt::Unchecked);
  // Combo boxes of an array are left alone.
  QCOMPARE(f.m_ccrit->currentIndex(), 1);
  // The option buttons are still exclusive afterwards.
  f.m_ocrit[0]->setChecked(true);
  // Checking the second button must release the first. If clearing had left the exclusion off,
  // both would now be checked. The opgrupo pair repeats this for the button group.
  f.m_ocrit[1]->setChecked(true);
  QVERIFY(!f.m_ocrit[0]->isChecked());
  f.m_opgrupo[0]->setChecked(true);
  f.m_opgrupo[1]->setChecked(true);
  QVERIFY(!f.m_opgrupo[0]->isChecked());
}

void PruebaControlesCampos::LimpiarListaVaciaNoHaceNada() {
  FormularioPrueba f;
  RespuestasModales respuestas;
  // The count rules, not the length of the list: with "0" the name after it is not touched. A list
  // without even a count is accepted as well, and none of the three calls may open a box.
  LimpiarControles({QStringLiteral("0"), QStringLiteral("TNombre")}, &f);
  LimpiarControles({QStringLiteral("0")}, &f);
  LimpiarControles({}, &f);
  QCOMPARE(f.m_tNombre->text(), QStringLiteral("FACTURES"));
  QCOMPARE(respuestas.Vistas().size(), 0);
}

void PruebaControlesCampos::HabilitarYDeshabilitar() {
  FormularioPrueba f;
  // One list drives both calls, mixing single controls, arrays and the frame, so that enabling has
  // to undo exactly what disabling did.
  const QStringList lista{QStringLiteral("5"),       QStringLiteral("TNombre"),
                          QStringLiteral("CIdioma"), QStringLiteral("LSchcrit"),
                          QStringLiteral("LSccrit"), QStringLiteral("FCriterios")};
  DeshabilitarControles(lista, &f);
  QVERIFY(!f.m_tNombre->isEnabled());
  QVERIFY(!f.m_cIdioma->isEnabled());
  for (QCheckBox* ch : f.m_chcrit) QVERIFY(!ch->isEnabled());
  // Unlike clearing, which passes over combo box arrays, enabling and disabling include them.
  QVERIFY(!f.m_ccrit->isEnabled());
  QVERIFY(!f.findChild<QGroupBox*>(QStringLiteral("FCriterios"))->isEnabled());
  // Controls that are not in the list keep their state, and disabling a field does not alter its
  // text.
  QVERIFY(f.m_tIdCategoria->isEnabled());
  QVERIFY(f.m_nNombre->isEnabled());
  QCOMPARE(f.m_tNombre->text(), QStringLiteral("FACTURES"));

  HabilitarControles(lista, &f);
  QVERIFY(f.m_tNombre->isEnabled());
  QVERIFY(f.m_cIdioma->isEnabled());
  // isEnabled is also false while a parent is disabled. These boxes sit inside FCriterios, so the
  // check holds only once the frame, the last entry of the list, has been enabled as well.
  for (QCheckBox* ch : f.m_chcrit) QVERIFY(ch->isEnabled());
  QVERIFY(f.m_ccrit->isEnabled());
  QVERIFY(f.findChild<QGroupBox*>(QStringLiteral("FCriterios"))->isEnabled());
}

void PruebaControlesCampos::NombreInexistenteDetieneElRecorrido_data() {
  QTest::addColumn<RutinaLista>("rutina");
  QTest::addColumn<QStringList>("lista");
  QTest::addColumn<QString>("nombreFalta");
  QTest::addColumn<bool>("primeroManejado");

  // The missing name stands between two real ones: the walk must handle TIdCategoria, stop at
  // TNoExiste and never get to TNombre.
  const QStringList control{QStringLiteral("3"), QStringLiteral("TIdCategoria"),
                            QStringLiteral("TNoExiste"), QStringLiteral("TNombre")};
  // For a missing array the message is expected to carry the name; the "nada" looked for is what
  // follows the LS prefix.
  const QStringList matriz{QStringLiteral("3"), QStringLiteral("TIdCategoria"),
                           QStringLiteral("LSnada"), QStringLiteral("TNombre")};
  const QStringList primero{QStringLiteral("2"), QStringLiteral("TNoExiste"),
                            QStringLiteral("TIdCategoria")};
  // The count says 4 but two names follow. Nothing may be handled, not even the valid first name,
  // so the count has to be checked before the walk starts. The message then shows the last entry,
  // TNombre.
  const QStringList cuentaLarga{QStringLiteral("4"), QStringLiteral("TIdCategoria"),
                                QStringLiteral("TNombre")};
  // A count that is not a number is refused in the same way, and the message repeats the text
  // "dos".
  const QStringList cuentaTexto{QStringLiteral("dos"), QStringLiteral("TIdCategoria"),
                                QStringLiteral("TNombre")};
  const QList<QPair<const char*, RutinaLista>> rutinas{{"limpiar", &LimpiarControles},
                                                       {"habilitar", &HabilitarControles},
                                                       {"deshabilitar", &DeshabilitarControles}};
  // Three routines by five lists give fifteen rows, all held to the same rules.
  for (const auto& [nombre, rutina] : rutinas) {
    QTest::addRow("%s control", nombre) << rutina << control << "TNoExiste" << true;
    QTest::addRow("%s matriz", nombre) << rutina << matriz << "nada" << true;
    QTest::addRow("%s el primero", nombre) << rutina << primero << "TNoExiste" << false;
    QTest::addRow("%s cuenta larga", nombre) << rutina << cuentaLarga << "TNombre" << false;
    QTest::addRow("%s cuenta no numerica", nombre) << rutina << cuentaTexto << "dos" << false;
  }
}

void PruebaControlesCampos::NombreInexistenteDetieneElRecorrido() {
  QFETCH(RutinaLista, rutina);
  QFETCH(QStringList, lista);
  QFETCH(QString, nombreFalta);
  QFETCH(bool, primeroManejado);

  FormularioPrueba f;
  // Habilitar must be seen to act: start from disabled fields.
  if (rutina == &HabilitarControles) {
    f.m_tIdCategoria->setEnabled(false);
    // TNombre comes after the failure or is never reached, so the last comparison of this test
    // expects it still disabled for HabilitarControles and still enabled for
    // DeshabilitarControles.
    f.m_tNombre->setEnabled(false);
  }
  // An earlier engine failure must not be what the box shows.
  Conexion.Seleccionar(QStringLiteral("select * from TablaQueNoExiste"));
  // Confirms that the bad query did leave an error behind. Without it, the later check that the
  // box does not mention TablaQueNoExiste would prove nothing.
  QVERIFY(!Conexion.Errores().isEmpty());

  RespuestasModales respuestas;
  // The reply has to be in place before the routine runs, because the box opens and closes inside
  // that call.
  respuestas.Boton(QMessageBox::Ok);
  rutina(lista, &f);
  // Exactly one box: the walk stops at the first failure and does not report the names after it.
  QCOMPARE(respuestas.Vistas().size(), 1);
  QVERIFY2(respuestas.Vistas().at(0).Texto.contains(nombreFalta),
           qPrintable(respuestas.Vistas().at(0).Texto));
  QVERIFY(!respuestas.Vistas().at(0).Texto.contains(QStringLiteral("TablaQueNoExiste")));
  // The message is in the user's language (Spanish here).
  QVERIFY2(respuestas.Vistas().at(0).Texto.contains(QStringLiteral("No existe")) ||
               respuestas.Vistas().at(0).Texto.contains(QStringLiteral("no es correcta")),
           qPrintable(respuestas.Vistas().at(0).Texto));
  QCOMPARE(Manejado(rutina, f), primeroManejado);
  // Nothing after the failure was handled.
  if (rutina == &LimpiarControles)
    QCOMPARE(f.m_tNombre->text(), QStringLiteral("FACTURES"));
  else
    QCOMPARE(f.m_tNombre->isEnabled(), rutina != &HabilitarControles);
}

// --- BuscarDescripcion ------------------------------------------------------------------------

void PruebaControlesCampos::BuscarDescripcionNumerica_data() {
  QTest::addColumn<QString>("codigo");
  QTest::addColumn<bool>("existe");
  QTest::addColumn<QString>("descripcion");
  QTest::newRow("existe") << "3" << true << "Factures";
  // Blanks around the code are ignored, so " 3 " finds the same row as "3".
  QTest::newRow("con blancos") << " 3 " << true << "Factures";
  QTest::newRow("cero") << "0" << true << "Sense categoria";
  // An empty code is simply not found: the label is emptied and no box appears. The same goes for
  // text that is not a number, such as "-" or "abc".
  QTest::newRow("vacio") << "" << false << "";
  QTest::newRow("sin fila") << "99" << false << "";
  // A decimal comma must not upset the query; there is just no row with that id.
  QTest::newRow("decimal sin fila") << "1,5" << false << "";
  QTest::newRow("menos") << "-" << false << "";
  QTest::newRow("letras") << "abc" << false << "";
  // The code has to be a number as a whole. Placed in the condition as it stands, this text would
  // be true for every row and the lookup would report a match.
  QTest::newRow("inyeccion") << "1 or 1=1" << false << "";
}

void PruebaControlesCampos::BuscarDescripcionNumerica() {
  QFETCH(QString, codigo);
  QFETCH(bool, existe);
  QFETCH(QString, descripcion);
  RespuestasModales respuestas;
  // Starting from a known text makes an emptied label distinguishable from one that was not
  // written to.
  QLabel etiqueta(QStringLiteral("previa"));
  // The field names are written in a different case from the column names on purpose of the check:
  // SQLite ignores case in column names, so the row is still found.
  QCOMPARE(BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("idCategoria"), codigo,
                             QStringLiteral("nombre"), &etiqueta, 0),
           existe);
  QCOMPARE(etiqueta.text(), descripcion);
  QCOMPARE(respuestas.Vistas().size(), 0);
}

void PruebaControlesCampos::BuscarDescripcionEnCadaDestino() {
  const QString tabla = QStringLiteral("Categorias"), clave = QStringLiteral("IdCategoria"),
                nombre = QStringLiteral("Nombre");
  QLineEdit campo(QStringLiteral("previo"));
  // The destination may be a line edit or a plain QString as well as a label. In both, a hit
  // replaces the earlier content and a miss, like code 7, empties it, so no description from a
  // previous code lingers.
  QVERIFY(BuscarDescripcion(tabla, clave, QStringLiteral("1"), nombre, &campo, 0));
  QCOMPARE(campo.text(), QStringLiteral("Albarans"));
  QVERIFY(!BuscarDescripcion(tabla, clave, QStringLiteral("7"), nombre, &campo, 0));
  QCOMPARE(campo.text(), QString());

  QString variable = QStringLiteral("previo");
  QVERIFY(BuscarDescripcion(tabla, clave, QStringLiteral("3"), nombre, &variable, 0));
  QCOMPARE(variable, QStringLiteral("Factures"));
  // A null QString is taken as an empty code. The comparison that follows accepts a null or an
  // empty result, since Qt treats the two as equal.
  QVERIFY(!BuscarDescripcion(tabla, clave, QString(), nombre, &variable, 0));
  QCOMPARE(variable, QString());
}

void PruebaControlesCampos::BuscarDescripcionSinCampoDescripcion_data() {
  QTest::addColumn<QString>("codigo");
  QTest::addColumn<bool>("existe");
  QTest::newRow("existe") << "3" << true;
  QTest::newRow("sin fila") << "99" << false;
  QTest::newRow("vacio") << "" << false;
  QTest::newRow("letras") << "abc" << false;
}

void PruebaControlesCampos::BuscarDescripcionSinCampoDescripcion() {
  QFETCH(QString, codigo);
  QFETCH(bool, existe);
  QLabel etiqueta(QStringLiteral("previa"));
  // Without a description field the call only answers whether the code exists. The destination is
  // left as it was for a hit and also for a miss, where the numeric lookup with a description
  // would have emptied it.
  QCOMPARE(BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("IdCategoria"), codigo,
                             QString(), &etiqueta, 0),
           existe);
  QCOMPARE(etiqueta.text(), QStringLiteral("previa"));
}

void PruebaControlesCampos::BuscarDescripcionTexto_data() {
  QTest::addColumn<QString>("codigo");
  QTest::addColumn<bool>("existe");
  QTest::addColumn<QString>("queda");
  QTest::newRow("apostrofo") << "l'arxiu" << true << "L'arxiu general";
  QTest::newRow("sin distinguir mayusculas") << "L'ARXIU" << true << "L'arxiu general";
  // Two apostrophes are a key in their own right, and the single one in the next row must not
  // match it. A mistake in quoting or doubling apostrophes would confuse the two.
  QTest::newRow("dos apostrofos") << "''" << true << "Dos apòstrofs";
  QTest::newRow("uno solo no es dos") << "'" << false << "";
  // Looked up as text in Claves, so the answer is "Tres en text" and not the "Factures" of the
  // numeric table.
  QTest::newRow("cifra como texto") << "3" << true << "Tres en text";
  // With 3 as the last argument, an empty code leaves the destination alone. This differs from the
  // numeric lookup, where the same input empties it; a code that is given but has no row still
  // empties it here.
  QTest::newRow("vacio deja el destino") << "" << false << "previa";
  QTest::newRow("sin fila") << "larxiu" << false << "";
  QTest::newRow("inyeccion") << "x' or '1'='1" << false << "";
}

void PruebaControlesCampos::BuscarDescripcionTexto() {
  QFETCH(QString, codigo);
  QFETCH(bool, existe);
  QFETCH(QString, queda);
  RespuestasModales respuestas;
  QLabel etiqueta(QStringLiteral("previa"));
  QCOMPARE(BuscarDescripcion(QStringLiteral("Claves"), QStringLiteral("Clave"), codigo,
                             QStringLiteral("Texto"), &etiqueta, 3),
           existe);
  QCOMPARE(etiqueta.text(), queda);
  QCOMPARE(respuestas.Vistas().size(), 0);
}

void PruebaControlesCampos::BuscarDescripcionFalloBaseDatos_data() {
  QTest::addColumn<QString>("tabla");
  QTest::addColumn<QString>("campoClave");
  QTest::addColumn<QString>("campoDescripcion");
  QTest::addColumn<int>("icono");
  QTest::addColumn<QString>("mencion");
  // The rows form two groups. Names that are well formed but unknown fail in the database and give
  // a Critical box that mentions the name. Names that are not plain identifiers give a box without
  // an icon, saying they are not valid.
  QTest::newRow("tabla inexistente") << "NoHay"
                                     << "IdCategoria"
                                     << "Nombre" << int(QMessageBox::Critical) << "NoHay";
  QTest::newRow("campo inexistente") << "Categorias"
                                     << "IdCategoria"
                                     << "NoHay" << int(QMessageBox::Critical) << "NoHay";
  QTest::newRow("tabla con sentencia") << "Categorias; drop table Categorias"
                                       << "IdCategoria"
                                       << "Nombre" << int(QMessageBox::NoIcon) << "no válido";
  QTest::newRow("campo con expresion") << "Categorias"
                                       << "IdCategoria or 1"
                                       << "Nombre" << int(QMessageBox::NoIcon) << "no válido";
}

void PruebaControlesCampos::BuscarDescripcionFalloBaseDatos() {
  QFETCH(QString, tabla);
  QFETCH(QString, campoClave);
  QFETCH(QString, campoDescripcion);
  QFETCH(int, icono);
  QFETCH(QString, mencion);
  RespuestasModales respuestas;
  respuestas.Boton(QMessageBox::Ok);
  QLabel etiqueta(QStringLiteral("previa"));
  QVERIFY(
      !BuscarDescripcion(tabla, campoClave, QStringLiteral("3"), campoDescripcion, &etiqueta, 0));
  QCOMPARE(respuestas.Vistas().size(), 1);
  QCOMPARE(int(respuestas.Vistas().at(0).Icono), icono);
  QVERIFY2(respuestas.Vistas().at(0).Texto.contains(mencion),
           qPrintable(respuestas.Vistas().at(0).Texto));
  // A failure is not the same as a missing row: the destination keeps its text, where a miss would
  // have emptied it.
  QCOMPARE(etiqueta.text(), QStringLiteral("previa"));
  // The table is still there and still answers.
  QString nombre;
  // Run after every row, this shows that the "drop table" name did no harm to Categorias and that
  // the connection still works after a failed query.
  QVERIFY(BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("IdCategoria"),
                            QStringLiteral("3"), QStringLiteral("Nombre"), &nombre, 0));
  QCOMPARE(nombre, QStringLiteral("Factures"));
}

QTEST_MAIN(PruebaControlesCampos)
#include "tst_controlescampos.moc"
