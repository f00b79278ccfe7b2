// The date and the description proposed from a document's text, as tables of cases: the forms
// Catalan and Spanish documents write dates in, dates that do not exist, the choice among
// several dates, and the lines a description is taken from or passed over.

#include <QtTest>

#include "intake/DescripcionPropuesta.h"
#include "intake/FechaDocumento.h"
#include "intake/RasgosTexto.h"

// Runs the functions that read dates, descriptions and words over plain strings, with no archive
// or database behind them. Qt Test pairs a slot with the one of the same name ending in _data: the
// table is filled first, then the slot runs once for each row and takes its values by column name.
// Today is fixed at 15 June 2024 and handed to the date functions, so the results do not change
// with the day the tests run. The slots without a table run once on a text of their own.
class TstFechaDocumento : public QObject {
  Q_OBJECT

  const QDate m_hoy{2024, 6, 15};

 private slots:
  // An invalid QDate() stands for "no date proposed"; two invalid dates compare equal, so those
  // rows go through the same check as the others. The column names and types must match the QFETCH
  // calls in fecha().
  void fecha_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QDate>("esperada");
    const QDate d12m(2024, 3, 12);
    QTest::newRow("barras") << "Data: 12/03/2024" << d12m;
    QTest::newRow("guiones") << "Fecha 12-03-2024." << d12m;
    QTest::newRow("puntos") << "12.03.2024" << d12m;
    QTest::newRow("sin ceros") << "el 5/7/2023 a les 10:30" << QDate(2023, 7, 5);
    QTest::newRow("dos cifras") << "Albarà 12/03/24" << d12m;
    // The century is chosen by the value: 24 above gives 2024, while 87 gives 1987, since 2087
    // would lie far after m_hoy.
    QTest::newRow("dos cifras, siglo pasado") << "nascut el 03/11/87" << QDate(1987, 11, 3);
    QTest::newRow("iso") << "Generat 2024-03-12 per l'aplicació" << d12m;
    QTest::newRow("catalán") << "Barcelona, 12 de març de 2024" << d12m;
    QTest::newRow("catalán mayúsculas") << "GIRONA, 12 DE MARÇ DE 2024" << d12m;
    QTest::newRow("catalán d'") << "Lleida, 3 d'abril de 2024" << QDate(2024, 4, 3);
    QTest::newRow("catalán d’ tipográfico") << "Reus, 3 d’octubre de 2023" << QDate(2023, 10, 3);
    QTest::newRow("catalán ordinal") << "1r de gener de 2024" << QDate(2024, 1, 1);
    QTest::newRow("castellano") << "Madrid, 12 de marzo de 2024" << d12m;
    QTest::newRow("castellano del") << "a 5 de mayo del 2024" << QDate(2024, 5, 5);
    QTest::newRow("castellano setiembre") << "Lima 9 de setiembre de 2023" << QDate(2023, 9, 9);
    QTest::newRow("abreviado con punto") << "Vto. 12 mar. 2024" << d12m;
    QTest::newRow("abreviado catalán") << "12 març 2024" << d12m;
    QTest::newRow("abreviado con guiones") << "12-mar-2024" << d12m;
    QTest::newRow("diciembre abreviado") << "31 dic. 2023" << QDate(2023, 12, 31);
    QTest::newRow("31 de febrero no existe") << "31/02/2024" << QDate();
    QTest::newRow("30 de febrero en letras") << "30 de febrer de 2024" << QDate();
    QTest::newRow("29 de febrero bisiesto") << "29/02/2024" << QDate(2024, 2, 29);
    QTest::newRow("29 de febrero no bisiesto") << "29/02/2023" << QDate();
    QTest::newRow("mes 13") << "12/13/2024" << QDate();
    QTest::newRow("sin fecha") << "Factura número 2024/001" << QDate();
    QTest::newRow("importe no es fecha") << "Total 1.234,56 EUR" << QDate();
    QTest::newRow("teléfono no es fecha") << "Tel. 93-412-3456" << QDate();
    // 12/03/2024 alone would be accepted; the "/7" that follows makes it part of a longer number,
    // and no piece of it may be taken.
    QTest::newRow("fecha en una ristra") << "Ref 12/03/2024/7" << QDate();
    // "12 mar. 2024" is a date, so "mar" at the start of a longer word must not be enough to name
    // the month.
    QTest::newRow("marca no es mes") << "12 marcas 2024" << QDate();
    // Both dates are valid and before m_hoy, so it is the order in the text that decides, not the
    // later date.
    QTest::newRow("la primera de arriba")
        << "Data factura: 01/02/2024\nVenciment: 01/03/2024\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
        << QDate(2024, 2, 1);
    // The first date is passed over for being years after m_hoy, and the search goes on to the
    // second.
    QTest::newRow("futura descartada")
        << "Vàlid fins al 31/12/2030\nEmès el 10/06/2024" << QDate(2024, 6, 10);
    // A date slightly after today is allowed: 18 June is three days after m_hoy and passes, 30
    // June is fifteen days after and does not.
    QTest::newRow("dentro del margen") << "Data: 18/06/2024" << QDate(2024, 6, 18);
    QTest::newRow("fuera del margen") << "Data: 30/06/2024" << QDate();
    QTest::newRow("anterior a 1900") << "Fundada el 12/03/1850" << QDate();
    // Twenty lines without a date come first, so a date far down must still be found when there is
    // none above.
    QTest::newRow("solo abajo")
        << QString(QStringLiteral("Línia de text sense cap data\n")).repeated(20) +
               QStringLiteral("Signat el 2 de juny de 2024")
        << QDate(2024, 6, 2);
  }
  void fecha() {
    QFETCH(QString, texto);
    QFETCH(QDate, esperada);
    QCOMPARE(FechaDocumentoTexto(texto, m_hoy), esperada);
  }

  // Every date of a text, in order, and only once each, where it stands.
  void todasLasFechas() {
    const QString texto =
        QStringLiteral("Del 01/01/2024 al 31 de gener de 2024; cobrat 2024-02-05");
    const QList<FechaEncontrada> f = FechasTexto(texto, m_hoy);
    // The count goes first because a failed QCOMPARE leaves the slot, so the at() calls below
    // never go past the end.
    QCOMPARE(f.size(), 3);
    QCOMPARE(f.at(0).Fecha, QDate(2024, 1, 1));
    QCOMPARE(f.at(1).Fecha, QDate(2024, 1, 31));
    QCOMPARE(f.at(2).Fecha, QDate(2024, 2, 5));
    // Posicion is an index into the original text, at the first character of the date.
    QCOMPARE(texto.mid(f.at(0).Posicion, 10), QStringLiteral("01/01/2024"));
    QVERIFY(texto.mid(f.at(1).Posicion).startsWith(QStringLiteral("31 de gener")));
  }

  void descripcion_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperada");
    QTest::newRow("membrete") << "Gestoria Puig i Fills, SL\nC/ Major, 12\n08001 Barcelona"
                              << "GESTORIA PUIG I FILLS, SL";
    // A labelled sender wins over the line above it, and the label itself is left out.
    QTest::newRow("remitente castellano")
        << "Carta\nRemitente: Seguros La Previsora\nDestinatario: Juan"
        << "SEGUROS LA PREVISORA";
    QTest::newRow("remitent catalán") << "\n\nRemitent: Ajuntament de Vic\n"
                                      << "AJUNTAMENT DE VIC";
    QTest::newRow("de: correo") << "De: Maria Soler <maria@exemple.cat>\nPer a: Joan"
                                << "MARIA SOLER <MARIA@EXEMPLE.CAT>";
    QTest::newRow("se salta líneas vacías y números")
        << "   \n\n----------\n12345 / 2024\n  Informe mèdic de revisió  \n"
        << "INFORME MÈDIC DE REVISIÓ";
    // A place name does not save a line that holds a date, but "març" alone, with no day or year,
    // does not rule out the next one.
    QTest::newRow("se salta la fecha") << "Barcelona, 12 de març de 2024\nRebut de la quota de març"
                                       << "REBUT DE LA QUOTA DE MARÇ";
    QTest::newRow("se salta la página y el saludo")
        << "Pàgina 1 de 3\nBenvolgut senyor,\nLi comuniquem la renovació de la pòlissa"
        << "LI COMUNIQUEM LA RENOVACIÓ DE LA PÒLISSA";
    QTest::newRow("espacios de más") << "  Banc   de   Sabadell   \nExtracte"
                                     << "BANC DE SABADELL";
    QTest::newRow("nada que proponer") << "\n 12/03/2024 \n 1.234,56 \n --- \n"
                                       << "";
    // "Molt " has 5 characters, so the text has 200; 30 repeats make 150, and 149 without the last
    // space, which must not remain after the cut.
    QTest::newRow("cortada al campo") << QString(QStringLiteral("Molt ")).repeated(40)
                                      << QString(QStringLiteral("MOLT ")).repeated(30).trimmed();
  }
  void descripcion() {
    QFETCH(QString, texto);
    QFETCH(QString, esperada);
    const QString d = DescripcionTexto(texto);
    QCOMPARE(d, esperada);
    QVERIFY(d.size() <= LargoDescripcion);
  }

  // The words the model learns: folded as the search folds them, distinct, without short
  // words, numbers or words with digits.
  void palabras() {
    // The three spellings of "factura" fold into one, "de" and "la" are too short while "iva" is
    // kept, and the apostrophe parts "l'" and "d'" from their words.
    const QList<QString> p = PalabrasRasgo(
        QStringLiteral("FACTURA factura Factúra de la IVA 21% 2024 B12345678 l'Ajuntament d'Olot"));
    // The parentheses keep the commas inside the braces from being read as further arguments of
    // the macro. The words are expected in the order they first appear.
    QCOMPARE(p, (QList<QString>{QStringLiteral("factura"), QStringLiteral("iva"),
                                QStringLiteral("ajuntament"), QStringLiteral("olot")}));
    QCOMPARE(HuellaPalabra(QStringLiteral("factura")), HuellaPalabra(p.first()));
    QCOMPARE(RasgosTexto(QStringLiteral("Iva iva IVA")).size(), 1);
  }
};

// No display is needed to run this. The moc file is included below because the Q_OBJECT class is
// declared in this source and not in a header.
QTEST_GUILESS_MAIN(TstFechaDocumento)
#include "tst_fechadocumento.moc"
