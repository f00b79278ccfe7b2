// Reading and completing typed dates, as tables of cases.

#include <QtTest>

#include "data/Conversiones.h"
#include "data/Fechas.h"

// Checks how a typed day/month/year text is completed and judged, through ValidarFecha, which
// rewrites the text in place, and LeerFecha, which returns a text and a date. Qt Test pairs a slot
// with the one of the same name ending in _data: that one fills a table, and the test then runs
// once per row. The names and types given to addColumn must therefore match those in QFETCH. Both
// tables are run with Hoy2024 as today, so rows without a year don't depend on the clock; one
// separate test leaves that argument out. The class holds no state, so no case relies on another
// having run.
class PruebaFechas : public QObject {
  Q_OBJECT

 private slots:
  void ValidarFechaTexto_data();
  void ValidarFechaTexto();
  void ValidarFechaSinAnioTomaElActual();
  void LeerFechaTextoYFecha_data();
  void LeerFechaTextoYFecha();
};

// Typed on 15 June 2024: the year a text without one takes.
static const QDate Hoy2024(2024, 6, 15);

// The column "queda" is the text after the call, and it matters for refused entries too. A text
// refused for its shape, its day and month or a year above 2050 stays as typed; one refused later,
// as a completed date, is left padded with its full year.
void PruebaFechas::ValidarFechaTexto_data() {
  QTest::addColumn<QString>("entrada");
  QTest::addColumn<QString>("queda");
  QTest::addColumn<bool>("valida");

  QTest::newRow("dia y mes") << "5/3"
                             << "05/03/2024" << true;
  QTest::newRow("anio 24") << "5/3/24"
                           << "05/03/2024" << true;
  QTest::newRow("anio 91") << "5/3/91"
                           << "05/03/1991" << true;
  // Two-digit years change century between 90 and 91: 91 gives 1991, but 90 gives 2090, which is
  // completed and then refused as later than 01/01/2079.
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
  // Three digits get no century: 850 is only padded to 0850, which falls before 1900.
  QTest::newRow("anio de tres cifras") << "5/3/850"
                                       << "05/03/0850" << false;
  // Unlike 0 and 00, which mean 2000, three zeros count as no year typed, so the year of Hoy2024
  // is taken.
  QTest::newRow("anio 000 es el actual") << "5/3/000"
                                         << "05/03/2024" << true;
  QTest::newRow("barra sin anio") << "5/3/"
                                  << "05/03/2024" << true;
  QTest::newRow("completa") << "05/03/2024"
                            << "05/03/2024" << true;
  QTest::newRow("ceros a la izquierda") << "005/0003/02024"
                                        << "05/03/2024" << true;
  // The day is checked against its month before anything is rewritten, so the text keeps its
  // single-digit month.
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
  // Not above 2050, so it gets past the check that stops 2051 and is padded; the lower limit of
  // 1900 then refuses it.
  QTest::newRow("anio 1850") << "5/3/1850"
                             << "05/03/1850" << false;
  // 29 February passes the day and month check whatever the year, and is refused only once the
  // year is known, hence the padded month.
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
  // A day alone is not enough: at least a day and a month separated by a slash are needed.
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
  // Blanks are not trimmed: a leading one is enough to refuse an otherwise good date.
  QTest::newRow("blancos") << " 5/3/2024"
                           << " 5/3/2024" << false;
  QTest::newRow("mes con letras") << "5/mar/2024"
                                  << "5/mar/2024" << false;
}

void PruebaFechas::ValidarFechaTexto() {
  QFETCH(QString, entrada);
  QFETCH(QString, queda);
  QFETCH(bool, valida);
  QString texto = entrada;
  QCOMPARE(ValidarFecha(texto, Hoy2024), valida);
  QCOMPARE(texto, queda);
}

// The expected year comes from FechaHoy() because these calls pass no date. 5 March and 7 August
// exist in every year, so the result doesn't hang on leap years.
void PruebaFechas::ValidarFechaSinAnioTomaElActual() {
  const QString anio = QString::number(FechaHoy().year());
  QString texto = QStringLiteral("5/3");
  QVERIFY(ValidarFecha(texto));
  QCOMPARE(texto, QStringLiteral("05/03/") + anio);
  texto = QStringLiteral("7/8/");
  QVERIFY(ValidarFecha(texto));
  QCOMPARE(texto, QStringLiteral("07/08/") + anio);
}

// What was understood and what is a date are told apart: a completed text may name no date,
// and then there is none to compare.
void PruebaFechas::LeerFechaTextoYFecha_data() {
  QTest::addColumn<QString>("entrada");
  QTest::addColumn<QString>("texto");
  QTest::addColumn<QDate>("fecha");
  QTest::newRow("completada") << "5/3/24"
                              << "05/03/2024" << QDate(2024, 3, 5);
  // Valid only because Hoy2024 falls in a leap year; with 2023 as today the same entry would name
  // no date.
  QTest::newRow("sin anio") << "29/2"
                            << "29/02/2024" << QDate(2024, 2, 29);
  QTest::newRow("ultimo dia") << "1/1/79"
                              << "01/01/2079" << QDate(2079, 1, 1);
  QTest::newRow("no bisiesto") << "29/2/2023"
                               << "29/02/2023" << QDate();
  QTest::newRow("fuera de rango") << "5/3/80"
                                  << "05/03/2080" << QDate();
  // Refused before completion, so the text comes back empty, whereas 29/2/2023 above keeps its
  // completed text with a null date.
  QTest::newRow("31 de abril") << "31/4/2024"
                               << "" << QDate();
  QTest::newRow("letras") << "ayer"
                          << "" << QDate();
}

void PruebaFechas::LeerFechaTextoYFecha() {
  QFETCH(QString, entrada);
  QFETCH(QString, texto);
  QFETCH(QDate, fecha);
  const FechaTecleada leida = LeerFecha(entrada, Hoy2024);
  QCOMPARE(leida.Texto, texto);
  QCOMPARE(leida.Fecha, fecha);
  QCOMPARE(leida.Fecha.isNull(), fecha.isNull());
}

// Only text and dates are handled, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(PruebaFechas)
#include "tst_fechas.moc"
