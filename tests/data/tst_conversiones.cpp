// Conversions between fields and entry texts, the key filter and apostrophe doubling, as
// tables of cases.

#include <QtTest>

#include "data/Conversiones.h"
#include "support/Entorno.h"
#include "ui/Mensajes.h"

// Feeds tables of cases to the functions that stand between database fields and what a user types.
// Texts follow the Spanish style, with a decimal comma, a thousands point and day/month/year,
// while numbers meant for SQL use a decimal point. Conversions that fail give no value and keep
// their message until MostrarErrores shows it, so those tests check both moments. The cases are
// independent of each other and share only the test environment.
Q_DECLARE_METATYPE(bd::Campo)

class TstConversiones : public QObject {
  Q_OBJECT
  EntornoPrueba m_entorno{1};

 private slots:
  // The type codes are those of the fields: 3 whole number, 5 double, 7 date, 17 byte, 202 text. A
  // null shows as "0" for types 3 and 5, but a null byte is left blank like text and dates.
  void campoATexto_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QVariant>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("entero nulo") << 3 << QVariant() << "0";
    QTest::newRow("doble nulo") << 5 << QVariant() << "0";
    QTest::newRow("texto nulo") << 202 << QVariant() << "";
    QTest::newRow("fecha nula") << 7 << QVariant() << "";
    QTest::newRow("byte nulo") << 17 << QVariant() << "";
    QTest::newRow("entero") << 3 << QVariant(qlonglong(123456)) << "123456";
    QTest::newRow("negativo") << 3 << QVariant(qlonglong(-7)) << "-7";
    QTest::newRow("fecha") << 7 << QVariant(QDate(2024, 3, 5)) << "05/03/2024";
    // The time of day is dropped; only the date reaches the entry text.
    QTest::newRow("fecha y hora") << 7 << QVariant(QDateTime(QDate(1999, 12, 31), QTime(10, 0)))
                                  << "31/12/1999";
    QTest::newRow("texto") << 202 << QVariant(QStringLiteral("L'ARXIU")) << "L'ARXIU";
    QTest::newRow("decimal") << 5 << QVariant(2.5) << "2,5";
  }
  void campoATexto() {
    QFETCH(int, tipo);
    QFETCH(QVariant, valor);
    QFETCH(QString, texto);
    QCOMPARE(CampoATexto({QString(), tipo, 0, valor}), texto);
  }

  // Every row here must succeed. An empty text becomes 0 in a whole number, an empty string in a
  // text field and no value in a date.
  void textoACampo_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("tamano");
    QTest::addColumn<QVariant>("valor");
    QTest::newRow("entero vacio") << "" << 3 << 0 << QVariant(qlonglong(0));
    // No value with ok true: a blank date is a legitimate entry, so ok, not the missing value, is
    // what tells it from an error.
    QTest::newRow("fecha vacia") << "" << 7 << 0 << QVariant();
    QTest::newRow("texto vacio") << "" << 202 << 50 << QVariant(QString());
    QTest::newRow("entero") << "42" << 3 << 0 << QVariant(qlonglong(42));
    // Letters in a numeric field count as 0 and raise no error, unlike a number that is out of
    // range.
    QTest::newRow("no numero") << "abc" << 3 << 0 << QVariant(qlonglong(0));
    QTest::newRow("entero maximo") << "2147483647" << 3 << 0 << QVariant(qlonglong(2147483647));
    // The LL suffix spells out the 64-bit type, as 2147483648 without its sign does not fit in 32
    // bits.
    QTest::newRow("entero minimo") << "-2147483648" << 3 << 0
                                   << QVariant(qlonglong(-2147483648LL));
    QTest::newRow("fecha") << "05/03/2024" << 7 << 0 << QVariant(QDate(2024, 3, 5));
    QTest::newRow("fecha corta") << "5/3/2024" << 7 << 0 << QVariant(QDate(2024, 3, 5));
    // 60 characters into a field of 50 keep the first 50, and ok stays true: cutting is not a
    // failure.
    QTest::newRow("texto cortado") << QString(60, QLatin1Char('x')) << 202 << 50
                                   << QVariant(QString(50, QLatin1Char('x')));
    QTest::newRow("texto entero") << "hola" << 202 << 50 << QVariant(QStringLiteral("hola"));
  }
  void textoACampo() {
    QFETCH(QString, texto);
    QFETCH(int, tipo);
    QFETCH(int, tamano);
    QFETCH(QVariant, valor);
    // Starts as false so that the call itself has to set it.
    bool ok = false;
    const QVariant v = TextoACampo(texto, tipo, tamano, &ok);
    QVERIFY(ok);
    // Validity goes first because the blank date expects an invalid QVariant, for which there is
    // no value to compare.
    QCOMPARE(v.isValid(), valor.isValid());
    if (valor.isValid()) QCOMPARE(v, valor);
  }

  // A whole number the field cannot hold is reported and gives no value to store: stored, it
  // would come back as another number.
  void numeroQueNoCabe_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("tipo");
    QTest::newRow("entero de 11 cifras") << "99999999999" << 3;
    QTest::newRow("2^31") << "2147483648" << 3;
    QTest::newRow("bajo -2^31") << "-2147483649" << 3;
    // 40000 would fit in type 3, but type 2 is a 16-bit integer that ends at 32767, so the limit
    // has to follow the field's type.
    QTest::newRow("entero corto") << "40000" << 2;
    // Far beyond the 64-bit limit of about 9.2e18, and written with an exponent, so the range has
    // to be checked on the number and not on the count of digits.
    QTest::newRow("entero largo") << "1e30" << 20;
  }
  void numeroQueNoCabe() {
    QFETCH(QString, texto);
    QFETCH(int, tipo);
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    bool ok = true;
    QVERIFY(!TextoACampo(texto, tipo, 0, &ok).isValid());
    QVERIFY(!ok);
    // No window yet: the conversion only records the error. The box appears with MostrarErrores
    // and must quote the text typed.
    QVERIFY(respuestas.Vistas().isEmpty());
    MostrarErrores();  // as the screen that called does
    QCOMPARE(respuestas.Vistas().size(), 1);
    QVERIFY2(respuestas.Vistas().first().Texto.contains(texto),
             qPrintable(respuestas.Vistas().first().Texto));
  }

  // A date field given a text that is no date: reported, and no value to store.
  void textoQueNoEsFecha() {
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    bool ok = true;
    // The text has the shape of a date but February has no day 31, so checking the pattern alone
    // would not be enough.
    QVERIFY(!TextoACampo(QStringLiteral("31/02/2024"), 7, 0, &ok).isValid());
    QVERIFY(!ok);
    QVERIFY(respuestas.Vistas().isEmpty());
    MostrarErrores();  // as the screen that called does
    QCOMPARE(respuestas.Vistas().size(), 1);
    QVERIFY(respuestas.Vistas().first().Texto.contains(QStringLiteral("31/02/2024")));
  }

  // A lone comma or minus sign, which a half-typed entry can contain, is not a number and is worth
  // 0.
  void valorNumero_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("valor");
    QTest::addColumn<bool>("esNumero");
    QTest::newRow("vacio") << "" << 0.0 << false;
    QTest::newRow("coma") << "," << 0.0 << false;
    QTest::newRow("guion") << "-" << 0.0 << false;
    QTest::newRow("letras") << "abc" << 0.0 << false;
    QTest::newRow("doce") << "12" << 12.0 << true;
    QTest::newRow("menos uno") << "-1" << -1.0 << true;
    QTest::newRow("decimal") << "1,5" << 1.5 << true;
    // The point groups thousands, so this is twelve thousand and not 12.345; the comma in the row
    // above is the decimal mark.
    QTest::newRow("miles") << "12.345" << 12345.0 << true;
    QTest::newRow("exponente") << "1E3" << 1000.0 << true;
    QTest::newRow("blancos") << " 7 " << 7.0 << true;
  }
  void valorNumero() {
    QFETCH(QString, texto);
    QFETCH(double, valor);
    QFETCH(bool, esNumero);
    // ValorNumero answers 0 for text that is no number, the same as for a real zero; EsNumero is
    // what tells the two apart.
    QCOMPARE(ValorNumero(texto), valor);
    QCOMPARE(EsNumero(texto), esNumero);
  }

  // The result is ready to go into a statement: a decimal point instead of the comma, and "0" for
  // anything that is not a number as a whole. "1 or 1=1" gives "0", not the 1 it begins with.
  void textoANumero_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("numero");
    QTest::newRow("vacio") << "" << "0";
    QTest::newRow("codigo") << "15" << "15";
    QTest::newRow("inyeccion") << "1 or 1=1" << "0";
    QTest::newRow("apostrofe") << "1'; delete" << "0";
    QTest::newRow("decimal") << "2,5" << "2.5";
  }
  void textoANumero() {
    QFETCH(QString, texto);
    QFETCH(QString, numero);
    QCOMPARE(TextoANumero(texto), numero);
  }

  void fechaHoySinHora() { QCOMPARE(FechaHoy(), QDate::currentDate()); }

  // An expected 0 means the key is swallowed. Code 8 is backspace, let through in every mode tried
  // with it, and 13 is Enter, swallowed in modes 0 to 7 even where the text is free.
  void FiltrarTeclaPorModo_data() {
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
    // Latin-1 codes: 241 to 209 is ñ to Ñ, and 231 to 199 in the next row is ç to Ç. Accented
    // vowels are not raised: 225, á, stays as it is.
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
    // The range accepted starts at '@', code 64, just before 'A'. At the other end '[', code 91,
    // just after 'Z', is refused, and so is ñ, which modes 3 and 4 turn into a capital.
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

  void FiltrarTeclaPorModo() {
    QFETCH(int, modo);
    QFETCH(int, tecla);
    QFETCH(int, esperada);
    qint16 codigo = qint16(tecla);
    // The code is passed as a variable that the call overwrites with the same result it returns.
    // Both are checked, since a caller may use either one.
    const qint16 devuelto = FiltrarTecla(codigo, qint16(modo));
    QCOMPARE(int(codigo), esperada);
    QCOMPARE(int(devuelto), esperada);
  }

  void DoblarApostrofes_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("vacio") << ""
                           << "";
    // Apostrophes that are already doubled are doubled again, two becoming four, so a text must go
    // through the function only once.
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

  void DoblarApostrofes() {
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    // The leading :: is needed because this slot has the same name and would otherwise hide the
    // function under test.
    QCOMPARE(::DoblarApostrofes(texto), esperado);
  }
};

QTEST_MAIN(TstConversiones)
#include "tst_conversiones.moc"
