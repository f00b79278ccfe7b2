// Date completion in a field or a label, and the combo box routines.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "ui/RutinasCampos.h"

// Checks the date routine and the combo box routines on real widgets. Qt Test runs each private
// slot as a test, except those ending in _data, which supply the rows for the slot of the same
// name. Every test builds its own widgets, so no state passes between them. Combo boxes are filled
// from two parallel lists whose element 0 holds the number of entries, then checked through their
// selection, text and data.
class PruebaRutinasCampos : public QObject {
  Q_OBJECT

 private slots:
  void ValidarFechaEnCampoYEtiqueta_data();
  void ValidarFechaEnCampoYEtiqueta();
  void ValidarFechaNoReescribeSinCambios();
  void CombosSinSeleccion();
  void SeleccionarComboSinValorQuitaLaSeleccion();
  void SeleccionarComboEligeElPrimero();
  void LlenarComboConCuentaNoNumericaNoCambia_data();
  void LlenarComboConCuentaNoNumericaNoCambia();
  void LlenarComboReemplazaElementos();
};

// The text left behind and the result are independent: "5/3/80" is still completed to "05/03/2080"
// although it is refused, while "31/4/2024" stays as typed because April has 30 days.
void PruebaRutinasCampos::ValidarFechaEnCampoYEtiqueta_data() {
  QTest::addColumn<QString>("entrada");
  QTest::addColumn<QString>("queda");
  QTest::addColumn<bool>("valida");
  QTest::newRow("completada") << "5/3/24"
                              << "05/03/2024" << true;
  QTest::newRow("completada fuera de rango") << "5/3/80"
                                             << "05/03/2080" << false;
  QTest::newRow("sin cambios") << "31/4/2024"
                               << "31/4/2024" << false;
  QTest::newRow("vacia") << ""
                         << "" << false;
}

void PruebaRutinasCampos::ValidarFechaEnCampoYEtiqueta() {
  QFETCH(QString, entrada);
  QFETCH(QString, queda);
  QFETCH(bool, valida);
  QLineEdit campo(entrada);
  QCOMPARE(ValidarFecha(&campo), valida);
  QCOMPARE(campo.text(), queda);
  QLabel etiqueta(entrada);
  QCOMPARE(ValidarFecha(&etiqueta), valida);
  QCOMPARE(etiqueta.text(), queda);
}

void PruebaRutinasCampos::ValidarFechaNoReescribeSinCambios() {
  // A screen reacts to changes of its date field; a date already complete is no change.
  QLineEdit campo(QStringLiteral("05/03/2024"));
  QSignalSpy cambios(&campo, &QLineEdit::textChanged);
  QVERIFY(ValidarFecha(&campo));
  QCOMPARE(cambios.count(), 0);
  campo.setText(QStringLiteral("0/3/2024"));
  // The setText above emits textChanged itself, so the spy is emptied to count only what the check
  // does.
  cambios.clear();
  QVERIFY(!ValidarFecha(&campo));
  QCOMPARE(cambios.count(), 0);
  // The casts choose the overload; a bare nullptr would be ambiguous between the two pointer
  // types.
  QVERIFY(!ValidarFecha(static_cast<QLineEdit*>(nullptr)));
  QVERIFY(!ValidarFecha(static_cast<QLabel*>(nullptr)));
}

void PruebaRutinasCampos::CombosSinSeleccion() {
  QComboBox combo;
  QCOMPARE(DatoCombo(&combo), QStringLiteral("0"));
  QCOMPARE(TextoCombo(&combo), QString());
  LlenarCombo(&combo, {2, QStringLiteral("Català"), QStringLiteral("Castellano")}, {2, 0, 1});
  combo.setCurrentIndex(-1);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("0"));
  QCOMPARE(TextoCombo(&combo), QString());
  // Index 1 carries data 1. Index 0 carries 0, which would read the same as the "0" given for no
  // selection.
  combo.setCurrentIndex(1);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("1"));
  QCOMPARE(TextoCombo(&combo), QStringLiteral("Castellano"));
}

void PruebaRutinasCampos::SeleccionarComboSinValorQuitaLaSeleccion() {
  QComboBox combo;
  LlenarCombo(&combo, {3, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
              {3, 10, 20, -5});
  SeleccionarCombo(&combo, 20);
  QCOMPARE(combo.currentIndex(), 1);
  // No entry holds 99, so the earlier selection at index 1 must be dropped, not kept.
  SeleccionarCombo(&combo, 99);
  QCOMPARE(combo.currentIndex(), -1);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("0"));
  SeleccionarCombo(&combo, -5);
  QCOMPARE(TextoCombo(&combo), QStringLiteral("C"));
  QCOMPARE(DatoCombo(&combo), QStringLiteral("-5"));
}

void PruebaRutinasCampos::SeleccionarComboEligeElPrimero() {
  QComboBox combo;
  // B and C share the data 4, at indexes 1 and 2; the lower index must win.
  LlenarCombo(&combo, {3, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
              {3, 7, 4, 4});
  SeleccionarCombo(&combo, 4);
  QCOMPARE(combo.currentIndex(), 1);
}

void PruebaRutinasCampos::LlenarComboConCuentaNoNumericaNoCambia_data() {
  QTest::addColumn<QVariantList>("textos");
  QTest::addColumn<QVariantList>("datos");
  // The first two rows spoil the count of one list while the other keeps a valid 1, so both counts
  // matter. The last row has no element 0 at all.
  QTest::newRow("textos") << QVariantList{QStringLiteral("x"), QStringLiteral("Z")}
                          << QVariantList{1, 9};
  QTest::newRow("datos") << QVariantList{1, QStringLiteral("Z")}
                         << QVariantList{QStringLiteral(""), 9};
  QTest::newRow("listas vacias") << QVariantList{} << QVariantList{};
}

void PruebaRutinasCampos::LlenarComboConCuentaNoNumericaNoCambia() {
  QFETCH(QVariantList, textos);
  QFETCH(QVariantList, datos);
  QComboBox combo;
  LlenarCombo(&combo, {2, QStringLiteral("A"), QStringLiteral("B")}, {2, 1, 2});
  // Selecting the second entry lets the test notice a box that was emptied and refilled, not just
  // a changed count.
  combo.setCurrentIndex(1);
  LlenarCombo(&combo, textos, datos);
  QCOMPARE(combo.count(), 2);
  QCOMPARE(combo.currentIndex(), 1);
  QCOMPARE(TextoCombo(&combo), QStringLiteral("B"));
  QCOMPARE(DatoCombo(&combo), QStringLiteral("2"));
}

void PruebaRutinasCampos::LlenarComboReemplazaElementos() {
  QComboBox combo;
  LlenarCombo(&combo, {2, QStringLiteral("A"), QStringLiteral("B")}, {2, 1, 2});
  // The count may also arrive as numeric text. One entry must remain; appending to the old two
  // would give three.
  LlenarCombo(&combo, {QStringLiteral("1"), QStringLiteral("Nuevo")}, {QStringLiteral("1"), 42});
  QCOMPARE(combo.count(), 1);
  QCOMPARE(combo.itemText(0), QStringLiteral("Nuevo"));
  SeleccionarCombo(&combo, 42);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("42"));
}

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(PruebaRutinasCampos)
#include "tst_rutinascampos.moc"
