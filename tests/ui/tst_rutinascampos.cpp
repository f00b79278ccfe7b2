// The key filter, date completion, apostrophe doubling and combo box routines.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "data/Conversiones.h"
#include "ui/RutinasCampos.h"

class PruebaRutinasCampos : public QObject {
  Q_OBJECT

 private slots:
  void FiltrarTeclaPorModo_data();
  void FiltrarTeclaPorModo();
  void ValidarFechaTexto_data();
  void ValidarFechaTexto();
  void ValidarFechaSinAnioTomaElActual();
  void ValidarFechaEnCampoYEtiqueta_data();
  void ValidarFechaEnCampoYEtiqueta();
  void ValidarFechaNoReescribeSinCambios();
  void DoblarApostrofes_data();
  void DoblarApostrofes();
  void CombosSinSeleccion();
  void SeleccionarComboSinValorQuitaLaSeleccion();
  void SeleccionarComboEligeElPrimero();
  void LlenarComboConCuentaNoNumericaNoCambia_data();
  void LlenarComboConCuentaNoNumericaNoCambia();
  void LlenarComboReemplazaElementos();
};

void PruebaRutinasCampos::FiltrarTeclaPorModo_data() {
  QTest::addColumn<int>("modo");
  QTest::addColumn<int>("tecla");
  QTest::addColumn<int>("esperada");

  // Whole number.
  QTest::newRow("0 letra") << 0 << int('a') << 0;
  QTest::newRow("0 punto") << 0 << int('.') << 0;
  QTest::newRow("0 coma") << 0 << int(',') << 0;
  QTest::newRow("0 enter") << 0 << 13 << 0;
  QTest::newRow("0 blanco") << 0 << int(' ') << 0;
  QTest::newRow("0 barra") << 0 << int('/') << 0;
  QTest::newRow("0 siete") << 0 << int('7') << int('7');
  QTest::newRow("0 cero") << 0 << int('0') << int('0');
  QTest::newRow("0 nueve") << 0 << int('9') << int('9');
  QTest::newRow("0 menos") << 0 << int('-') << int('-');
  QTest::newRow("0 retroceso") << 0 << 8 << 8;
  // Decimal with comma.
  QTest::newRow("1 punto") << 1 << int('.') << int(',');
  QTest::newRow("1 coma") << 1 << int(',') << int(',');
  QTest::newRow("1 digito") << 1 << int('4') << int('4');
  QTest::newRow("1 menos") << 1 << int('-') << int('-');
  QTest::newRow("1 retroceso") << 1 << 8 << 8;
  QTest::newRow("1 letra") << 1 << int('e') << 0;
  QTest::newRow("1 enter") << 1 << 13 << 0;
  // Date.
  QTest::newRow("2 digito") << 2 << int('5') << int('5');
  QTest::newRow("2 barra") << 2 << int('/') << int('/');
  QTest::newRow("2 retroceso") << 2 << 8 << 8;
  QTest::newRow("2 menos") << 2 << int('-') << 0;
  QTest::newRow("2 punto") << 2 << int('.') << 0;
  QTest::newRow("2 letra") << 2 << int('a') << 0;
  QTest::newRow("2 enter") << 2 << 13 << 0;
  // Capitals.
  QTest::newRow("3 a") << 3 << int('a') << int('A');
  QTest::newRow("3 z") << 3 << int('z') << int('Z');
  QTest::newRow("3 enye") << 3 << 241 << 209;
  QTest::newRow("3 ce trencada") << 3 << 231 << 199;
  QTest::newRow("3 a acentuada") << 3 << 225 << 225;
  QTest::newRow("3 uno") << 3 << int('1') << int('1');
  QTest::newRow("3 mayuscula") << 3 << int('Q') << int('Q');
  QTest::newRow("3 apostrofo") << 3 << int('\'') << int('\'');
  QTest::newRow("3 retroceso") << 3 << 8 << 8;
  QTest::newRow("3 enter") << 3 << 13 << 0;
  QTest::newRow("4 a") << 4 << int('a') << int('A');
  QTest::newRow("4 enye") << 4 << 241 << 209;
  QTest::newRow("4 ce trencada") << 4 << 231 << 199;
  QTest::newRow("4 a acentuada") << 4 << 225 << 225;
  QTest::newRow("4 enter") << 4 << 13 << 0;
  // Code.
  QTest::newRow("5 b") << 5 << int('b') << int('B');
  QTest::newRow("5 arroba") << 5 << int('@') << int('@');
  QTest::newRow("5 Z") << 5 << int('Z') << int('Z');
  QTest::newRow("5 digito") << 5 << int('3') << int('3');
  QTest::newRow("5 retroceso") << 5 << 8 << 8;
  QTest::newRow("5 menos") << 5 << int('-') << 0;
  QTest::newRow("5 blanco") << 5 << int(' ') << 0;
  QTest::newRow("5 corchete") << 5 << int('[') << 0;
  QTest::newRow("5 enye") << 5 << 241 << 0;
  QTest::newRow("5 enter") << 5 << 13 << 0;
  // Decimal with point.
  QTest::newRow("6 coma") << 6 << int(',') << int('.');
  QTest::newRow("6 punto") << 6 << int('.') << int('.');
  QTest::newRow("6 digito") << 6 << int('8') << int('8');
  QTest::newRow("6 menos") << 6 << int('-') << int('-');
  QTest::newRow("6 letra") << 6 << int('x') << 0;
  QTest::newRow("6 enter") << 6 << 13 << 0;
  // Free text.
  QTest::newRow("7 letra") << 7 << int('a') << int('a');
  QTest::newRow("7 barra invertida") << 7 << int('\\') << int('\\');
  QTest::newRow("7 retroceso") << 7 << 8 << 8;
  QTest::newRow("7 enter") << 7 << 13 << 0;
  // Any other mode.
  QTest::newRow("9 enter") << 9 << 13 << 13;
  QTest::newRow("9 letra") << 9 << int('a') << int('a');
  QTest::newRow("-1 enter") << -1 << 13 << 13;
  QTest::newRow("8 punto") << 8 << int('.') << int('.');
}

void PruebaRutinasCampos::FiltrarTeclaPorModo() {
  QFETCH(int, modo);
  QFETCH(int, tecla);
  QFETCH(int, esperada);
  qint16 codigo = qint16(tecla);
  const qint16 devuelto = FiltrarTecla(codigo, qint16(modo));
  QCOMPARE(int(codigo), esperada);
  QCOMPARE(int(devuelto), esperada);
}

// Typed on 15 June 2024: the year a text without one takes.
static const QDate Hoy2024(2024, 6, 15);

void PruebaRutinasCampos::ValidarFechaTexto_data() {
  QTest::addColumn<QString>("entrada");
  QTest::addColumn<QString>("queda");
  QTest::addColumn<bool>("valida");

  QTest::newRow("dia y mes") << "5/3"
                             << "05/03/2024" << true;
  QTest::newRow("anio 24") << "5/3/24"
                           << "05/03/2024" << true;
  QTest::newRow("anio 91") << "5/3/91"
                           << "05/03/1991" << true;
  QTest::newRow("anio 90 es 2090") << "5/3/90"
                                   << "05/03/2090" << false;
  QTest::newRow("anio 0") << "5/3/0"
                          << "05/03/2000" << true;
  QTest::newRow("anio 00") << "5/3/00"
                           << "05/03/2000" << true;
  QTest::newRow("anio 99") << "5/3/99"
                           << "05/03/1999" << true;
  QTest::newRow("anio 50") << "5/3/50"
                           << "05/03/2050" << true;
  // The 2050 limit applies to what was typed, before two digits are completed.
  QTest::newRow("anio 51") << "5/3/51"
                           << "05/03/2051" << true;
  QTest::newRow("anio 80 tras 2079") << "5/3/80"
                                     << "05/03/2080" << false;
  QTest::newRow("anio de tres cifras") << "5/3/850"
                                       << "05/03/0850" << false;
  QTest::newRow("anio 000 es el actual") << "5/3/000"
                                         << "05/03/2024" << true;
  QTest::newRow("barra sin anio") << "5/3/"
                                  << "05/03/2024" << true;
  QTest::newRow("completa") << "05/03/2024"
                            << "05/03/2024" << true;
  QTest::newRow("ceros a la izquierda") << "005/0003/02024"
                                        << "05/03/2024" << true;
  QTest::newRow("31 de abril") << "31/4/2024"
                               << "31/4/2024" << false;
  QTest::newRow("31 de junio") << "31/6/2024"
                               << "31/6/2024" << false;
  QTest::newRow("31 de diciembre") << "31/12/2024"
                                   << "31/12/2024" << true;
  QTest::newRow("30 de febrero") << "30/2/2024"
                                 << "30/2/2024" << false;
  QTest::newRow("dia 0") << "0/5/2024"
                         << "0/5/2024" << false;
  QTest::newRow("dia 32") << "32/1/2024"
                          << "32/1/2024" << false;
  QTest::newRow("mes 13") << "5/13/2024"
                          << "5/13/2024" << false;
  QTest::newRow("mes 0") << "5/0/2024"
                         << "5/0/2024" << false;
  QTest::newRow("anio 2051") << "5/3/2051"
                             << "5/3/2051" << false;
  QTest::newRow("anio 1850") << "5/3/1850"
                             << "05/03/1850" << false;
  QTest::newRow("29 feb no bisiesto") << "29/2/2023"
                                      << "29/02/2023" << false;
  QTest::newRow("29 feb bisiesto") << "29/2/2024"
                                   << "29/02/2024" << true;
  QTest::newRow("29 feb 1900") << "29/2/1900"
                               << "29/02/1900" << false;
  QTest::newRow("29 feb 2000") << "29/2/0"
                               << "29/02/2000" << true;
  QTest::newRow("primer dia") << "1/1/1900"
                              << "01/01/1900" << true;
  QTest::newRow("antes del primer dia") << "31/12/1899"
                                        << "31/12/1899" << false;
  // The last day can only be reached with a two-digit year: four digits above 2050 are refused
  // before anything is completed.
  QTest::newRow("ultimo dia") << "1/1/79"
                              << "01/01/2079" << true;
  QTest::newRow("despues del ultimo dia") << "2/1/79"
                                          << "02/01/2079" << false;
  QTest::newRow("ultimo dia en cuatro cifras") << "1/1/2079"
                                               << "1/1/2079" << false;
  QTest::newRow("vacia") << ""
                         << "" << false;
  QTest::newRow("numero solo") << "5"
                               << "5" << false;
  QTest::newRow("letras") << "abc"
                          << "abc" << false;
  QTest::newRow("guiones") << "5-3-2024"
                           << "5-3-2024" << false;
  QTest::newRow("puntos") << "5.3.2024"
                          << "5.3.2024" << false;
  QTest::newRow("tres barras") << "5/3/2024/1"
                               << "5/3/2024/1" << false;
  QTest::newRow("sin dia") << "/3/2024"
                           << "/3/2024" << false;
  QTest::newRow("sin mes") << "5//2024"
                           << "5//2024" << false;
  QTest::newRow("blancos") << " 5/3/2024"
                           << " 5/3/2024" << false;
  QTest::newRow("mes con letras") << "5/mar/2024"
                                  << "5/mar/2024" << false;
}

void PruebaRutinasCampos::ValidarFechaTexto() {
  QFETCH(QString, entrada);
  QFETCH(QString, queda);
  QFETCH(bool, valida);
  QString texto = entrada;
  QCOMPARE(ValidarFecha(texto, Hoy2024), valida);
  QCOMPARE(texto, queda);
}

void PruebaRutinasCampos::ValidarFechaSinAnioTomaElActual() {
  const QString anio = QString::number(FechaHoy().year());
  QString texto = QStringLiteral("5/3");
  QVERIFY(ValidarFecha(texto));
  QCOMPARE(texto, QStringLiteral("05/03/") + anio);
  texto = QStringLiteral("7/8/");
  QVERIFY(ValidarFecha(texto));
  QCOMPARE(texto, QStringLiteral("07/08/") + anio);
}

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
  cambios.clear();
  QVERIFY(!ValidarFecha(&campo));
  QCOMPARE(cambios.count(), 0);
  QVERIFY(!ValidarFecha(static_cast<QLineEdit*>(nullptr)));
  QVERIFY(!ValidarFecha(static_cast<QLabel*>(nullptr)));
}

void PruebaRutinasCampos::DoblarApostrofes_data() {
  QTest::addColumn<QString>("texto");
  QTest::addColumn<QString>("esperado");
  QTest::newRow("vacio") << ""
                         << "";
  QTest::newRow("dos apostrofos") << "''"
                                  << "''''";
  QTest::newRow("sin apostrofos") << "arxiu general"
                                  << "arxiu general";
  QTest::newRow("en medio") << "l'arxiu"
                            << "l''arxiu";
  QTest::newRow("al principio y al final") << "'a'"
                                           << "''a''";
  QTest::newRow("comillas dobles intactas") << "a\"b"
                                            << "a\"b";
}

void PruebaRutinasCampos::DoblarApostrofes() {
  QFETCH(QString, texto);
  QFETCH(QString, esperado);
  QCOMPARE(::DoblarApostrofes(texto), esperado);
}

void PruebaRutinasCampos::CombosSinSeleccion() {
  QComboBox combo;
  QCOMPARE(DatoCombo(&combo), QStringLiteral("0"));
  QCOMPARE(TextoCombo(&combo), QString());
  LlenarCombo(&combo, {2, QStringLiteral("Català"), QStringLiteral("Castellano")}, {2, 0, 1});
  combo.setCurrentIndex(-1);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("0"));
  QCOMPARE(TextoCombo(&combo), QString());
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
  SeleccionarCombo(&combo, 99);
  QCOMPARE(combo.currentIndex(), -1);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("0"));
  SeleccionarCombo(&combo, -5);
  QCOMPARE(TextoCombo(&combo), QStringLiteral("C"));
  QCOMPARE(DatoCombo(&combo), QStringLiteral("-5"));
}

void PruebaRutinasCampos::SeleccionarComboEligeElPrimero() {
  QComboBox combo;
  LlenarCombo(&combo, {3, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
              {3, 7, 4, 4});
  SeleccionarCombo(&combo, 4);
  QCOMPARE(combo.currentIndex(), 1);
}

void PruebaRutinasCampos::LlenarComboConCuentaNoNumericaNoCambia_data() {
  QTest::addColumn<QVariantList>("textos");
  QTest::addColumn<QVariantList>("datos");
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
  LlenarCombo(&combo, {QStringLiteral("1"), QStringLiteral("Nuevo")}, {QStringLiteral("1"), 42});
  QCOMPARE(combo.count(), 1);
  QCOMPARE(combo.itemText(0), QStringLiteral("Nuevo"));
  SeleccionarCombo(&combo, 42);
  QCOMPARE(DatoCombo(&combo), QStringLiteral("42"));
}

QTEST_MAIN(PruebaRutinasCampos)
#include "tst_rutinascampos.moc"
