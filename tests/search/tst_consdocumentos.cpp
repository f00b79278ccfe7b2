// The document query: its statement against a small archive (criteria, ranges, ordering, the
// join with the categories), and the screen a user drives: the Enter order, bad dates and codes,
// the grid's rows and header, the double click and the category search.

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "app/Principal.h"
#include "search/ConsDocumentos.h"
#include "search/PantBuscar.h"
#include "support/Entorno.h"

namespace {

// One row of the test archive. Plain C strings let the whole table be a constant array;
// CrearArchivo turns them into bound values when it inserts them.
struct Documento {
  qint32 Codigo;
  // The code need not exist in Categorias: document 5 points to category 9, which has no row, and
  // its insert must still succeed.
  qint32 Categoria;
  const char* Fecha;  // as stored: a date, a date and time, or nullptr for none
  // The source text is UTF-8 and is read with fromUtf8, so that "Ç" and "Ó" reach the database as
  // letters. The dates are plain ASCII, for which fromLatin1 is enough.
  const char* Descripcion;
};

// Categories 1 to 3; category 9 has documents but no row. Within a category no two documents
// share a date, so the order is the query's own and not the engine's.
const Documento Archivo[] = {
    {1, 2, "2024-01-10", "FACTURA GENER"},        {2, 1, "2024-03-05", "factura de març"},
    {3, 1, "2024-02-29", "CONTRACTE LLOGUER"},    {4, 1, "2023-12-31", "NOTA FINAL D'ANY"},
    {5, 9, "2024-02-01", "DOCUMENT ORFE"},        {6, 2, "2024-02-29", "L'ALBARA 50% PAGAT"},
    {7, 3, "2024-03-06 10:30:00", "ACTA REUNIÓ"}, {8, 3, nullptr, "SENSE DATA"},
    {9, 2, "2024-03-01", "ALBARA 5 CAIXES"},      {-4, 3, "2020-05-05", "CODI NEGATIU"},
};

// Fills the open database behind the global Conexion, categories first and then documents. It
// stops at the first insert that fails and returns false, leaving the rows already written; the
// caller's QVERIFY then ends the run.
bool CrearArchivo() {
  // The second name is stored in lower case on purpose of the grid test, which expects to see it
  // as "ALBARANS I NOTES".
  const QList<QPair<qint32, QString>> categorias = {{1, QStringLiteral("Factures")},
                                                    {2, QStringLiteral("albarans i notes")},
                                                    {3, QStringLiteral("Contractes")}};
  for (const auto& c : categorias)
    if (!Conexion.Ejecutar(
            QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (?,?)"),
            {c.first, c.second}))
      return false;
  for (const Documento& d : Archivo) {
    // A null pointer becomes an invalid QVariant, which is bound as a database null. Document 8 is
    // stored that way and so meets neither a first nor a last date, since a comparison with null
    // is not true.
    const QVariant fecha = d.Fecha ? QVariant(QString::fromLatin1(d.Fecha)) : QVariant();
    if (!Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                          "IdCategoria,BaseDocumento,FechaDocumento) "
                                          "values (?,?,?,'Imagen0.mdb',?)"),
                           {d.Codigo, QString::fromUtf8(d.Descripcion), d.Categoria, fecha}))
      return false;
  }
  return true;
}

// Lists the codes in grid order. It counts with NumDocumentos and not with rowCount, because an
// empty grid still has one blank row; with no documents the list is empty and joins to "".
QStringList Codigos(const ModeloConsDocumentos& m) {
  QStringList c;
  for (int i = 0; i < m.NumDocumentos(); ++i) c.append(m.CodigoFila(i));
  return c;
}

// Finds a field by its object name at any depth below the widget. An unknown name gives nullptr,
// and the tests use the result unchecked, so renaming a field on the screen means renaming it here
// too.
QLineEdit* CampoDe(QWidget* w, const char* nombre) {
  return w->findChild<QLineEdit*>(QLatin1String(nombre));
}

}  // namespace

// Each test named X takes its rows from X_data when there is one. The query tests call the
// statement functions and the model directly; the screen tests build a fresh ConsDocumentos and
// drive its fields, so no text or focus passes from one to the next. The archive, the language and
// the global connection are shared, and a test that changes one of them must put it back.
class TstConsDocumentos : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  // Nothing here writes to the archive: one for every test.
  void initTestCase() {
    // The order matters: the environment comes first, then the database in it, then the rows,
    // which go through the connection to that database. A failure in this function makes Qt Test
    // skip the tests, so none runs against a half-filled archive.
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(CrearArchivo());
  }
  // The environment has to last until the final test, since celdasDeCadaValor also creates its
  // files in the environment's folder.
  void cleanupTestCase() { m_entorno.reset(); }

  // The statement against the archive: which documents, in which order, or which field is at
  // fault. Expected codes are listed in grid order; "" means no documents.
  void consulta_data() {
    // The values of each row are taken in the order of these columns, and consulta fetches them by
    // these names. A misspelt name or a value of another type stops the test when it runs, not
    // when it is compiled.
    QTest::addColumn<QString>("categoria");
    QTest::addColumn<QString>("fechaIni");
    QTest::addColumn<QString>("fechaFin");
    QTest::addColumn<QString>("docIni");
    QTest::addColumn<QString>("docFin");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<int>("fallo");

    // The enumeration travels as an int, which Qt Test can store and print without registering a
    // type for it.
    const int no = int(FalloCriterio::Ninguno);
    // Category ascending, newest first; the document of category 9 has no category row; the
    // document without a date comes last in its category.
    QTest::newRow("sin criterios") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "2,3,4,9,6,1,7,-4,8" << no;
    // Category 2 holds documents 1, 6 and 9, and newest first gives 1 March, 29 February and 10
    // January: "9,6,1".
    QTest::newRow("categoria") << "2"
                               << ""
                               << ""
                               << ""
                               << ""
                               << ""
                               << "9,6,1" << no;
    // Document 5 is stored in category 9, but the join needs a category row, so the answer is
    // empty and no field is at fault.
    QTest::newRow("categoria sin fila") << "9"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << no;
    // Here there is neither a category nor a document. The result is the same as in the row
    // before: a well-formed code that finds nothing is not an error.
    QTest::newRow("categoria inexistente") << "77"
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "" << no;
    // The first date is included: documents 3 and 6 are of 29 February itself. Document 8 has no
    // date and is left out.
    QTest::newRow("solo primera fecha") << ""
                                        << "29/02/2024"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "2,3,9,6,7" << no;
    // The last date is included too, so documents 3 and 6 appear here as well. Document 8 is
    // missing again, as a null date is not below any limit.
    QTest::newRow("solo ultima fecha") << ""
                                       << ""
                                       << "29/02/2024"
                                       << ""
                                       << ""
                                       << ""
                                       << "3,4,6,1,-4" << no;
    // Documents 3 and 6 lie on the first day and document 2 on the last. Document 7, of 6 March,
    // is the nearest one left outside.
    QTest::newRow("rango con ambos extremos") << ""
                                              << "29/02/2024"
                                              << "05/03/2024"
                                              << ""
                                              << ""
                                              << ""
                                              << "2,3,9,6" << no;
    // A time of day on the last day still counts as that day.
    QTest::newRow("ultimo dia con hora") << ""
                                         << "06/03/2024"
                                         << "06/03/2024"
                                         << ""
                                         << ""
                                         << ""
                                         << "7" << no;
    // The day comes first: this is 1 March. Read as 3 January it would also let in documents 3, 6
    // and 1.
    QTest::newRow("fecha escrita sin ceros") << ""
                                             << "1/3/2024"
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "2,9,7" << no;
    // A range whose ends are swapped is neither turned round nor refused; it simply matches
    // nothing.
    QTest::newRow("fechas al reves") << ""
                                     << "05/03/2024"
                                     << "01/01/2024"
                                     << ""
                                     << ""
                                     << ""
                                     << "" << no;
    // Both ends belong to the range. The codes come out as 2, 3, 4 because their dates go down in
    // that order within category 1, not because they are sorted by code.
    QTest::newRow("codigos con ambos extremos") << ""
                                                << ""
                                                << ""
                                                << "2"
                                                << "4"
                                                << ""
                                                << "2,3,4" << no;
    // Document 9 comes before 7 because its category, 2, sorts first. Document 8 is found although
    // it has no date, since a code range does not look at dates.
    QTest::newRow("solo primer codigo") << ""
                                        << ""
                                        << ""
                                        << "7"
                                        << ""
                                        << ""
                                        << "9,7,8" << no;
    // With no first code there is no lower limit at all, not even zero, so document -4 is found as
    // well.
    QTest::newRow("solo ultimo codigo") << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "1"
                                        << ""
                                        << "1,-4" << no;
    // A leading minus sign is part of the number, so the range from -10 to -1 is valid and holds
    // document -4.
    QTest::newRow("codigo negativo") << ""
                                     << ""
                                     << ""
                                     << "-10"
                                     << "-1"
                                     << ""
                                     << "-4" << no;
    // As with the dates, a first code above the last one gives an empty result and no fault.
    QTest::newRow("primer codigo mayor") << ""
                                         << ""
                                         << ""
                                         << "5"
                                         << "2"
                                         << ""
                                         << "" << no;
    // The typed text is looked for without regard to case: document 2 is stored as "factura de
    // març" and document 1 in capitals. Category 1 puts document 2 first.
    QTest::newRow("descripcion al principio") << ""
                                              << ""
                                              << ""
                                              << ""
                                              << ""
                                              << "FACTURA"
                                              << "2,1" << no;
    // The text may stand anywhere in the description, here at the start of the second word of
    // "CONTRACTE LLOGUER".
    QTest::newRow("descripcion en medio") << ""
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "LLOG"
                                          << "3" << no;
    QTest::newRow("descripcion al final") << ""
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "CAIXES"
                                          << "9" << no;
    // Typed text comes in capitals, pasted text as it was copied: accented letters match in
    // either case, as plain ones do.
    QTest::newRow("descripcion en mayusculas con cedilla") << ""
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << "MARÇ"
                                                           << "2" << no;
    QTest::newRow("descripcion pegada en minusculas") << ""
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "reunió"
                                                      << "7" << no;
    // A quote inside the text needs no doubling because the text is a bound value. The letters
    // around it still count, so document 9, "ALBARA 5 CAIXES", is not found.
    QTest::newRow("apostrofe") << ""
                               << ""
                               << ""
                               << ""
                               << ""
                               << "L'ALBARA"
                               << "6" << no;
    // Documents 4, "D'ANY", and 6, "L'ALBARA", are the two descriptions with an apostrophe.
    QTest::newRow("apostrofe solo") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "'"
                                    << "4,6" << no;
    // The typed text is a pattern: "%" keeps its meaning, so "50%" is "50" and anything.
    QTest::newRow("porcentaje") << ""
                                << ""
                                << ""
                                << ""
                                << ""
                                << "50%"
                                << "6" << no;
    // This pattern matches any description, empty or not, so it gives the same nine documents as
    // no criteria at all.
    QTest::newRow("porcentaje solo") << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "%"
                                     << "2,3,4,9,6,1,7,-4,8" << no;
    // The underscore stands for exactly one character, the "5" of "ALBARA 5 CAIXES". In document 6
    // the "5" is followed by "0" and not by a blank, so it does not match.
    QTest::newRow("guion bajo") << ""
                                << ""
                                << ""
                                << ""
                                << ""
                                << "ALBARA _ C"
                                << "9" << no;
    // Quotes and semicolons are ordinary characters of a bound value and match no description. The
    // table must still be there for the rows that follow.
    QTest::newRow("comillas") << ""
                              << ""
                              << ""
                              << ""
                              << ""
                              << "\"; drop table documentos; --"
                              << "" << no;
    // The six criteria are joined with "and". Document 4 is of category 1 and has an "A", but its
    // date, 31 December 2023, and its code both leave it out.
    QTest::newRow("todos los criterios") << "1"
                                         << "01/01/2024"
                                         << "31/03/2024"
                                         << "1"
                                         << "3"
                                         << "A"
                                         << "2,3" << no;

    // From here on the criterion cannot be read: no statement is made and the result names the
    // field to blame. February has no day 31, so the first date is at fault.
    QTest::newRow("fecha inexistente") << ""
                                       << "31/02/2024"
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "" << int(FalloCriterio::FechaIni);
    QTest::newRow("fecha de letras") << ""
                                     << ""
                                     << "ayer"
                                     << ""
                                     << ""
                                     << ""
                                     << "" << int(FalloCriterio::FechaFin);
    // This is a real calendar day, yet it is refused: a date must also lie within the range the
    // program accepts.
    QTest::newRow("fecha fuera de rango") << ""
                                          << "01/01/1850"
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "" << int(FalloCriterio::FechaIni);
    // A lone minus sign has only characters that a code may contain but is not a number, so
    // reading the number has to fail, and not give 0.
    QTest::newRow("guion solo en codigo") << ""
                                          << ""
                                          << ""
                                          << "-"
                                          << ""
                                          << ""
                                          << "" << int(FalloCriterio::IdDocIni);
    // The minus sign counts only at the start; this is not read as 1, nor as a range from 1 to 2.
    QTest::newRow("guion en medio") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "1-2"
                                    << ""
                                    << "" << int(FalloCriterio::IdDocFin);
    // Twenty digits do not fit even in a 64-bit integer. The overflow is reported as a fault of
    // the field and is not cut down to some other code.
    QTest::newRow("codigo enorme") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "99999999999999999999"
                                   << ""
                                   << "" << int(FalloCriterio::IdDocFin);
    QTest::newRow("guion en categoria") << "-"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << int(FalloCriterio::IdCategoria);
    // Text after a valid number spoils the whole code: it is refused and not read as category 1.
    QTest::newRow("categoria pegada") << "1 or 1=1"
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "" << int(FalloCriterio::IdCategoria);
  }
  // Composes the statement, checks which field is at fault, and only for valid criteria runs it
  // and compares the codes and their order.
  void consulta() {
    QFETCH(QString, categoria);
    QFETCH(QString, fechaIni);
    QFETCH(QString, fechaFin);
    QFETCH(QString, docIni);
    QFETCH(QString, docFin);
    QFETCH(QString, descripcion);
    QFETCH(QString, esperado);
    QFETCH(int, fallo);

    // The values fill the structure by position. The six are all QString, so two of them swapped
    // would still compile and would show only as wrong results.
    const CriteriosDocumentos c{categoria, fechaIni, fechaFin, docIni, docFin, descripcion, {}};
    const SentenciaDocumentos s = ComponerConsultaDocumentos(c);
    QCOMPARE(int(s.Fallo), fallo);
    if (fallo != int(FalloCriterio::Ninguno)) {
      // A refused criterion leaves the statement empty, so nothing is there to be run by mistake.
      QVERIFY(s.Sql.isEmpty());
      return;
    }
    // Nothing the user typed is in the statement's text.
    QCOMPARE(s.Sql.count(QLatin1Char('?')), s.Parametros.size());
    // Texts of one character are skipped because "2", "A" or "%" may well occur in the statement's
    // own words. The dates are not looked for; the count of question marks above covers them.
    for (const QString& typed : {descripcion, docIni, docFin, categoria})
      if (typed.size() > 1) QVERIFY2(!s.Sql.contains(typed), qPrintable(s.Sql));

    // The model gets its columns first and its rows afterwards, as in the test of the cells.
    ModeloConsDocumentos modelo;
    modelo.PonerColumnas(ColumnasConsultaDocumentos());
    const auto llenado = modelo.Llenar(Conexion, s);
    // An error is told apart from an empty result before anything else is compared, so that a
    // statement the engine rejects fails with the engine's own message and is not taken for "no
    // documents".
    QVERIFY2(llenado != ModeloConsDocumentos::Llenado::Error,
             qPrintable(Conexion.Errores().value(0).Descripcion));
    QCOMPARE(llenado == ModeloConsDocumentos::Llenado::SinFilas, esperado.isEmpty());
    QCOMPARE(Codigos(modelo).join(QLatin1Char(',')), esperado);
  }

  // The category, date and code criteria read their own documents through an index, not the
  // whole table, so that they cost the same in a large archive; the description, which must
  // look at every document, reads the table straight through and sorts what it found rather
  // than visiting every document in the index's order. The engine plans without statistics,
  // so the plans of this small archive are those of any.
  void planDeCadaCriterio_data() {
    // The first six columns are the same as in consulta_data and the last is the end of the plan's
    // text for the documents table.
    QTest::addColumn<QString>("categoria");
    QTest::addColumn<QString>("fechaIni");
    QTest::addColumn<QString>("fechaFin");
    QTest::addColumn<QString>("docIni");
    QTest::addColumn<QString>("docFin");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("camino");  // how the documents are read
    // COVERING means that this step finds all it needs in the index and does not go to the table.
    QTest::newRow("categoria") << "2" << "" << "" << "" << "" << ""
                               << "USING COVERING INDEX DocumentosCategoriaFecha (IdCategoria=?)";
    // The description can only filter what the category has already narrowed down, so adding it
    // must not change the way in.
    QTest::newRow("categoria y descripcion")
        << "2" << "" << "" << "" << "" << "ALBARA" << "USING COVERING INDEX DocumentosCategoriaFecha (IdCategoria=?)";
    // The plan writes ">" for ">=" as well, so this text does not say whether an end is included;
    // the rows of consulta and condicionesDeRango do.
    QTest::newRow("fechas") << "" << "01/02/2024" << "29/02/2024" << "" << "" << ""
                            << "USING INDEX DocumentosFecha (FechaDocumento>? AND FechaDocumento<?)";
    QTest::newRow("desde una fecha") << "" << "01/02/2024" << "" << "" << "" << ""
                                     << "USING INDEX DocumentosFecha (FechaDocumento>?)";
    QTest::newRow("hasta una fecha") << "" << "" << "29/02/2024" << "" << "" << ""
                                     << "USING INDEX DocumentosFecha (FechaDocumento<?)";
    // The codes need no index of their own, since the primary key is already in their order.
    QTest::newRow("codigos") << "" << "" << "" << "3" << "8" << ""
                             << "USING PRIMARY KEY (IdDocumento>? AND IdDocumento<?)";
    // The straight read: the key from its lowest value.
    QTest::newRow("descripcion") << "" << "" << "" << "" << "" << "FACTURA"
                                 << "USING PRIMARY KEY (IdDocumento>?)";
    // With no criteria the table is read in the same way as for a description. Even then the plan
    // has a lower limit on the key, so the step begins with SEARCH as the others do.
    QTest::newRow("ninguno") << "" << "" << "" << "" << "" << "" << "USING PRIMARY KEY (IdDocumento>?)";
  }
  void planDeCadaCriterio() {
    if (EntornoPrueba::EnServidor()) QSKIP("the plan is the file engine's own");
    QFETCH(QString, categoria);
    QFETCH(QString, fechaIni);
    QFETCH(QString, fechaFin);
    QFETCH(QString, docIni);
    QFETCH(QString, docFin);
    QFETCH(QString, descripcion);
    QFETCH(QString, camino);
    const SentenciaDocumentos s = ComponerConsultaDocumentos(
        {categoria, fechaIni, fechaFin, docIni, docFin, descripcion, {}});
    // The statement is explained together with its parameters, exactly as it would be run, since
    // the prefix changes neither the number nor the order of the question marks.
    bd::Consulta plan =
        Conexion.Seleccionar(QStringLiteral("EXPLAIN QUERY PLAN ") + s.Sql, s.Parametros);
    QVERIFY(plan.Valida());
    QString documentos;
    // The plan has one row per step. The step that reads documentos is kept; if there is none the
    // text stays empty and the last check fails.
    for (; !plan.Fin(); plan.Siguiente()) {
      // The columns of a plan are id, parent, an unused one and the description of the step, so
      // index 3 is the readable text.
      const QString paso = plan.Valor(3).toString();
      if (paso.contains(QStringLiteral("TABLE documentos"), Qt::CaseInsensitive)) documentos = paso;
    }
    // Checked again after the loop, so that a read that broke off is not taken for a complete
    // plan.
    QVERIFY(plan.Valida());
    // SEARCH means a read that starts from a limit in an index or key, where SCAN would go through
    // all of it. Comparing the end also makes sure that no further condition follows the expected
    // one; the name in between is left free.
    QVERIFY2(documentos.startsWith(QStringLiteral("SEARCH ")) && documentos.endsWith(camino),
             qPrintable(documentos));
  }

  // The grid shows each stored value as the engine layer reads it and the field conversions
  // write it, whatever another program put there: a date as dd/mm/yyyy (also with a time of
  // day), anything else in a date field as it is, and texts in capitals.
  void celdasDeCadaValor_data() {
    // The stored values are QVariant so that a row can bind text, bytes, an integer, a decimal or
    // a null to the same field.
    QTest::addColumn<QVariant>("fecha");
    QTest::addColumn<QVariant>("descripcion");
    QTest::addColumn<QString>("textoFecha");
    QTest::addColumn<QString>("textoDescripcion");
    QTest::newRow("fecha") << QVariant(QStringLiteral("2024-02-29"))
                           << QVariant(QStringLiteral("acta reunió")) << "29/02/2024"
                           << "ACTA REUNIÓ";
    QTest::newRow("fecha y hora") << QVariant(QStringLiteral("2024-03-06 10:30:00"))
                                  << QVariant(QStringLiteral("")) << "06/03/2024" << "";
    // The fraction of a second is dropped with the time of day. The null description is shown as
    // an empty text, just like the empty one in the row above.
    QTest::newRow("fecha con fraccion") << QVariant(QStringLiteral("2024-03-06 10:30:00.250"))
                                        << QVariant() << "06/03/2024" << "";
    // Bytes in a text field are read as text and then put in capitals like any other.
    QTest::newRow("fecha nula") << QVariant() << QVariant(QByteArray("caixa")) << ""
                                << "CAIXA";
    // It has the form of a date, but 30 February does not exist, so the text is shown as stored
    // and not moved to 1 March.
    QTest::newRow("dia que no existe") << QVariant(QStringLiteral("2024-02-30"))
                                       << QVariant(2.5) << "2024-02-30" << "2.5";
    QTest::newRow("texto en la fecha") << QVariant(QStringLiteral("sense data"))
                                       << QVariant(qlonglong(42)) << "sense data" << "42";
    // An integer is not taken for a date even when its digits look like one. "Ñ" and "Ú" show that
    // capitals also cover accented letters.
    QTest::newRow("numero en la fecha") << QVariant(qlonglong(20240229))
                                        << QVariant(QStringLiteral("Ñandú 50%")) << "20240229"
                                        << "ÑANDÚ 50%";
    // A decimal in the date field is written as the locale does, with a comma or a point, so the
    // expected text is built with the same locale. In the description, by contrast, 2.5 is
    // expected with a point.
    QTest::newRow("decimal en la fecha")
        << QVariant(2.5) << QVariant(QStringLiteral("x")) << QLocale().toString(2.5, 'g', 15)
        << "X";
  }
  void celdasDeCadaValor() {
    QFETCH(QVariant, fecha);
    QFETCH(QVariant, descripcion);
    QFETCH(QString, textoFecha);
    QFETCH(QString, textoDescripcion);
    // An archive of its own: the shared one is every test's.
    const QString ruta = m_entorno->Carpeta() + QStringLiteral("/celdas.mdb");
    // The file is created with its tables and then opened through a connection of this test, which
    // leaves the global Conexion on the shared archive.
    QVERIFY(CrearBDD(ruta));
    bd::Conexion archivo;
    QCOMPARE(archivo.Abrir(ruta), bd::Apertura::Abierta);
    // Without this row the join would drop document 12 and the model would come back without rows.
    QVERIFY(archivo.Ejecutar(
        QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (7,'Actes')")));
    QVERIFY(archivo.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                            "IdCategoria,FechaDocumento) values (12,?,7,?)"),
                             {descripcion, fecha}));
    // The same document is read twice, first with 12 as the first code and then with no criteria,
    // since the cells must not depend on how the document was found.
    for (const QString& codigo : {QStringLiteral("12"), QString()}) {
      ModeloConsDocumentos modelo;
      modelo.PonerColumnas(ColumnasConsultaDocumentos());
      QCOMPARE(modelo.Llenar(archivo, ComponerConsultaDocumentos({{}, {}, {}, codigo, {}, {}, {}})),
               ModeloConsDocumentos::Llenado::ConFilas);
      // The expected row in column order: line number, code, date, category code, category name
      // and description. 'Actes' was stored in mixed case and is shown in capitals.
      const QStringList fila = {"1", "12", textoFecha, "7", "ACTES", textoDescripcion};
      for (int c = 0; c < fila.size(); ++c)
        QCOMPARE(modelo.index(0, c).data().toString(), fila.at(c));
      QCOMPARE(modelo.CodigoFila(0), QStringLiteral("12"));
      // The tooltip repeats the description, for texts that are longer than the column is wide.
      QCOMPARE(modelo.index(0, 5).data(Qt::ToolTipRole).toString(), textoDescripcion);
    }
    // The connection is closed before the file is removed, because some systems refuse to delete
    // an open file. The next data row uses the same path and has to find it free.
    archivo.Cerrar();
    QVERIFY(QFile::remove(ruta));
  }

  // Covers MostrarCriterio on its own: the condition it writes for a field and two limits, and the
  // values it adds for the question marks. Parentheses appear only when both limits are given,
  // which keeps the pair together when it is joined to other conditions.
  void condicionesDeRango_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("condicion");
    QTest::addColumn<QVariantList>("parametros");
    QTest::newRow("ninguno") << ""
                             << "" << 0 << "" << QVariantList{};
    QTest::newRow("desde") << "3"
                           << "" << 0 << "iddocumento>=?" << QVariantList{3};
    QTest::newRow("hasta") << ""
                           << "8" << 0 << "iddocumento<=?" << QVariantList{8};
    QTest::newRow("ambos") << "3"
                           << "8" << 0 << "(iddocumento>=? and iddocumento<=?)"
                           << QVariantList{3, 8};
    // The last date turns into "before the next day": 29/02/2024 is bound as 1 March 2024 with
    // "<". A document of 29 February at 10:30 is then still inside, which "<=" with the bare date
    // would leave out.
    QTest::newRow("fechas") << "28/02/2024"
                            << "29/02/2024" << 2 << "(iddocumento>=? and iddocumento<?)"
                            << QVariantList{QDate(2024, 2, 28), QDate(2024, 3, 1)};
    // The apostrophe stays out of the condition and goes unchanged into the parameter.
    QTest::newRow("texto con apostrofe")
        << "D'A"
        << "" << 3 << "iddocumento>=?" << QVariantList{QStringLiteral("D'A")};
  }
  void condicionesDeRango() {
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(int, tipo);
    QFETCH(QString, condicion);
    QFETCH(QVariantList, parametros);
    // MostrarCriterio hands back its values through this list, so each row starts with an empty
    // one.
    QVariantList obtenidos;
    QCOMPARE(MostrarCriterio(QStringLiteral("iddocumento"), ini, fin, qint16(tipo), obtenidos),
             condicion);
    // The sizes are compared first because the loop reads both lists at the same index.
    QCOMPARE(obtenidos.size(), parametros.size());
    // The values are compared as texts, so that the same number held in two integer types still
    // counts as equal.
    for (int i = 0; i < parametros.size(); ++i)
      QCOMPARE(obtenidos.at(i).toString(), parametros.at(i).toString());
  }

  void cabecera_data() {
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QString>("cabecera");
    // Each title is followed by width - length + 1 blanks, then the " |" of the next column.
    const auto blancos = [](int n) { return QString(n, QLatin1Char(' ')); };
    // For example "Doc." is 4 long in a width of 8 and gets 8 - 4 + 1 = 5 blanks; "Data" in 15
    // gets 12. "Categoria" is 9 long in a width of 8 and gets none. The sign before each title is
    // its alignment: ">" right, "<" left.
    QTest::newRow("catala") << 0
                            << QStringLiteral("Lin |>Doc.") + blancos(5) +
                                   QStringLiteral(" |<Data") + blancos(12) +
                                   QStringLiteral(" |>Categoria |<Nom") + blancos(43) +
                                   QStringLiteral(" |<Descripció") + blancos(51);
    // The widths are the same in both languages, so a longer title gets fewer blanks: "Nom" has 43
    // in a width of 45, "Nombre" 40.
    QTest::newRow("castella") << 1
                              << QStringLiteral("Lin |>Doc.") + blancos(5) +
                                     QStringLiteral(" |<Fecha") + blancos(11) +
                                     QStringLiteral(" |>Categoría |<Nombre") + blancos(40) +
                                     QStringLiteral(" |<Descripción") + blancos(50);
  }
  void cabecera() {
    QFETCH(int, idioma);
    QFETCH(QString, cabecera);
    // The language is global. It has to be loaded before the columns are asked for, because their
    // titles are taken from it.
    Traduccion.IniIdioma(qint16(idioma));
    Traduccion.CargarIdioma();
    const QString obtenida = CabeceraFlex(ColumnasConsultaDocumentos());
    // Catalan is put back before anything is compared: a failed QCOMPARE leaves the function at
    // once, and the later tests would then look for Catalan texts on a Spanish screen.
    Traduccion.IniIdioma(0);
    Traduccion.CargarIdioma();
    QCOMPARE(obtenida, cabecera);
    // A title longer than its width gets no blanks.
    QCOMPARE(CabeceraFlex({{QStringLiteral("Categoria"), 8, 2, {}, {}}}),
             QStringLiteral("Lin |^Categoria"));
    // The header splits into six cells, the five columns of the query and the line number before
    // them. The first keeps its trailing blank, which counts towards the column's width.
    const QStringList celdas = CeldasCabecera(cabecera);
    QCOMPARE(celdas.size(), 6);
    QCOMPARE(celdas.first(), QStringLiteral("Lin "));
  }

  // The grid after a search: one row per document, numbered, capitals and dates as shown.
  void rejillaTrasBuscar() {
    ConsDocumentos pantalla;
    pantalla.show();
    // The window must be on screen before sizes are read from it further down.
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    QCOMPARE(pantalla.windowTitle(), QStringLiteral("Consulta de documents ( F1 - Ajuda ) "));
    ModeloConsDocumentos* m = pantalla.Modelo();
    QCOMPARE(m->rowCount(), 1);  // the blank row of an empty grid
    QCOMPARE(m->Texto(0, 0), QString());

    CampoDe(&pantalla, "TIdCategoria")->setText(QStringLiteral("2"));
    // Searches with whatever the fields hold, as the search button would, and returns true when
    // there are rows to show.
    QVERIFY(pantalla.MostrarFlex());
    // Category 2 has three documents, and the blank row is gone once there are real ones.
    QCOMPARE(m->rowCount(), 3);
    // The first and the last row are compared, so both the order (document 9 is the newest,
    // document 1 the oldest) and the numbering are covered.
    const QStringList fila0 = {"1", "9", "01/03/2024", "2", "ALBARANS I NOTES", "ALBARA 5 CAIXES"};
    const QStringList fila2 = {"3", "1", "10/01/2024", "2", "ALBARANS I NOTES", "FACTURA GENER"};
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(m->index(0, c).data().toString(), fila0.at(c));
      QCOMPARE(m->index(2, c).data().toString(), fila2.at(c));
    }
    // The titles shown have lost the blanks that pad them in the header text.
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Lin"));
    QCOMPARE(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Descripció"));
    // The alignment value may carry a vertical flag too, so the mask keeps only the horizontal one
    // before comparing.
    QCOMPARE(m->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    QCOMPARE(m->index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    // Lower-case text typed into another program's rows is shown in capitals too.
    CampoDe(&pantalla, "TIdCategoria")->setText(QStringLiteral("1"));
    // The category is still in its field, so this search is for category 1 and code 2 together,
    // which leaves document 2 alone.
    CampoDe(&pantalla, "TIdDocIni")->setText(QStringLiteral("2"));
    CampoDe(&pantalla, "TIdDocFin")->setText(QStringLiteral("2"));
    QVERIFY(pantalla.MostrarFlex());
    QCOMPARE(m->Texto(0, 5), QStringLiteral("FACTURA DE MARÇ"));
    QCOMPARE(m->Texto(0, 4), QStringLiteral("FACTURES"));

    // The columns are as wide as their padded titles: the description column is the widest.
    QTableView* rejilla = pantalla.Rejilla();
    // The order follows the widths in the header: 60 for the description, 45 for the name and 15
    // for the date. Pixels depend on the font, so only the order is checked.
    QVERIFY(rejilla->columnWidth(5) > rejilla->columnWidth(4));
    QVERIFY(rejilla->columnWidth(4) > rejilla->columnWidth(2));
    const QFontMetrics fm(rejilla->horizontalHeader()->font());
    QVERIFY(rejilla->columnWidth(0) >= fm.horizontalAdvance(QStringLiteral("Lin ")));
  }

  // Failed searches: the grid keeps its blank row and the user is told why.
  void busquedasSinResultado_data() {
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("queda");  // the field's text afterwards
    // No code reaches 500: the criterion is valid and simply finds nothing, but the user gets an
    // error box all the same. The field keeps its text to be corrected.
    QTest::newRow("ninguno cumple") << "TIdDocIni"
                                    << "500"
                                    << "Error"
                                    << "No hi ha documents per mostrar"
                                    << "500";
    // A date that cannot be read is wiped from its field, whereas the rows below show that a bad
    // code is left there and quoted in the message.
    QTest::newRow("fecha mala") << "TFechaIni"
                                << "31/02/2024"
                                << "Error"
                                << "Data incorrecta"
                                << "";
    QTest::newRow("guion solo") << "TIdDocFin"
                                << "-"
                                << "Error"
                                << "El codi «-» no és un número enter"
                                << "-";
    QTest::newRow("categoria guion") << "TIdCategoria"
                                     << "-"
                                     << "Error"
                                     << "El codi «-» no és un número enter"
                                     << "-";
  }
  void busquedasSinResultado() {
    QFETCH(QString, campo);
    QFETCH(QString, texto);
    QFETCH(QString, titulo);
    QFETCH(QString, mensaje);
    QFETCH(QString, queda);
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    QVERIFY(pantalla.MostrarFlex());  // everything, so that the failure must empty it
    QVERIFY(pantalla.Modelo()->NumDocumentos() > 0);
    QLineEdit* t = CampoDe(&pantalla, qPrintable(campo));
    // The text is set by program and not typed, so it reaches the search without passing through
    // the keyboard handling.
    t->setText(texto);
    // The answer has to be ready before the search, because the message box is modal: MostrarFlex
    // does not return until someone presses its button.
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!pantalla.MostrarFlex());
    // Exactly one message: the search must not report the same failure twice.
    QCOMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().first().Titulo, titulo);
    QCOMPARE(respuestas.Vistas().first().Texto, mensaje);
    QCOMPARE(respuestas.Vistas().first().Icono, QMessageBox::Critical);
    // One row on the grid but no documents: the rows of the earlier search are gone and the blank
    // one is back.
    QCOMPARE(pantalla.Modelo()->rowCount(), 1);
    QCOMPARE(pantalla.Modelo()->NumDocumentos(), 0);
    QCOMPARE(t->text(), queda);
  }

  // The Enter key walks the criteria in their order; a bad date is refused on Enter.
  void ordenDeEnter() {
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    // hasFocus is true only in the active window, so the screen is made active before the focus is
    // followed from field to field.
    QApplication::setActiveWindow(&pantalla);
    QLineEdit* categoria = CampoDe(&pantalla, "TIdCategoria");
    QLineEdit* fechaIni = CampoDe(&pantalla, "TFechaIni");
    QLineEdit* fechaFin = CampoDe(&pantalla, "TFechaFin");
    QLineEdit* docIni = CampoDe(&pantalla, "TIdDocIni");
    QLineEdit* docFin = CampoDe(&pantalla, "TIdDocFin");
    QLineEdit* descripcion = CampoDe(&pantalla, "TDescripcion");
    auto* buscar = pantalla.findChild<QPushButton*>(QStringLiteral("BBuscar"));
    auto* nombre = pantalla.findChild<QLabel*>(QStringLiteral("NCategoria"));

    categoria->setFocus();
    QTest::keyClicks(categoria, QStringLiteral("3a"));  // the filter drops the letter
    QCOMPARE(categoria->text(), QStringLiteral("3"));
    // Enter does two things here: it looks up the category's name for the label and it moves on to
    // the first date.
    QTest::keyClick(categoria, Qt::Key_Return);
    QCOMPARE(nombre->text(), QStringLiteral("Contractes"));
    // The focus may change only once pending events have run, so these checks wait a while for it
    // instead of looking once.
    QTRY_VERIFY(fechaIni->hasFocus());
    QTest::keyClick(fechaIni, Qt::Key_Return);  // empty: on to the last date
    QTRY_VERIFY(fechaFin->hasFocus());
    QTest::keyClick(fechaFin, Qt::Key_Return);  // empty: straight to the search button
    QTRY_VERIFY(buscar->hasFocus());

    // A second walk, this time with dates. The category is still 3 and will count in the search at
    // the end.
    fechaIni->setFocus();
    QTest::keyClicks(fechaIni, QStringLiteral("1/3/2024"));
    QTest::keyClick(fechaIni, Qt::Key_Return);
    // Enter rewrites an accepted date in full, with two digits for day and month.
    QCOMPARE(fechaIni->text(), QStringLiteral("01/03/2024"));
    QTRY_VERIFY(fechaFin->hasFocus());
    QTest::keyClicks(fechaFin, QStringLiteral("31/12/2024"));
    QTest::keyClick(fechaFin, Qt::Key_Return);  // a date: on to the codes
    QTRY_VERIFY(docIni->hasFocus());
    QTest::keyClick(docIni, Qt::Key_Return);
    QTRY_VERIFY(docFin->hasFocus());
    QTest::keyClick(docFin, Qt::Key_Return);
    QTRY_VERIFY(descripcion->hasFocus());
    QTest::keyClicks(descripcion, QStringLiteral("acta"));  // typed in capitals
    QCOMPARE(descripcion->text(), QStringLiteral("ACTA"));
    QTest::keyClick(descripcion, Qt::Key_Return);
    // The words of the text come last; Enter there searches at once.
    QLineEdit* texto = CampoDe(&pantalla, "TTexto");
    QTRY_VERIFY(texto->hasFocus());
    QTest::keyClick(texto, Qt::Key_Return);
    QTRY_VERIFY(buscar->hasFocus());
    // Category 3, from March to December 2024 and with "ACTA": only document 7 is left. Document
    // -4 is of 2020 and document 8 has no date.
    QCOMPARE(pantalla.Modelo()->NumDocumentos(), 1);
    QCOMPARE(pantalla.Modelo()->CodigoFila(0), QStringLiteral("7"));

    // A bad date on Enter: the message, the field emptied and still in focus.
    RespuestasModales respuestas;
    // Set before the keys are sent, since the box opened by Enter would otherwise wait for a
    // button.
    respuestas.Boton(QMessageBox::Ok);
    fechaFin->setFocus();
    // The field still holds 31/12/2024; selecting it makes the typed date replace it and not add
    // to it.
    fechaFin->selectAll();
    QTest::keyClicks(fechaFin, QStringLiteral("30/02/2024"));
    QTest::keyClick(fechaFin, Qt::Key_Return);
    QTRY_COMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().first().Texto, QStringLiteral("Data incorrecta"));
    QCOMPARE(respuestas.Vistas().first().Titulo, QStringLiteral("Error"));
    QCOMPARE(fechaFin->text(), QString());
    // The window manager gives the screen back its activation when the box closes.
    QApplication::setActiveWindow(&pantalla);
    QTRY_VERIFY(fechaFin->hasFocus());

    // Leaving a bad date empties it without a word.
    QTest::keyClicks(fechaFin, QStringLiteral("45/45"));
    // Moving the focus by program stands for a click elsewhere or the Tab key: the field is left
    // without Enter.
    docIni->setFocus();
    QTRY_VERIFY(docIni->hasFocus());
    QCOMPARE(fechaFin->text(), QString());
    // Still the one message from before, so leaving the field has opened no box.
    QCOMPARE(respuestas.Vistas().size(), 1);

    // Leaving the category field shows its name, or none.
    categoria->setFocus();
    categoria->selectAll();
    QTest::keyClicks(categoria, QStringLiteral("77"));
    docIni->setFocus();
    // There is no category 77, so the name of the earlier one, "Contractes", must not stay beside
    // the new code.
    QTRY_COMPARE(nombre->text(), QString());
  }

  void doblesClics() {
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    // The spy is connected before the first click, so that it also sees any signal that should not
    // be sent.
    QSignalSpy abrir(&pantalla, &ConsDocumentos::AbrirDocumento);
    QTableView* rejilla = pantalla.Rejilla();
    // Clicks as a user does: a press that selects the row and then the double click, both in the
    // middle of the date cell. The events go to the viewport because that is the widget which
    // holds the cells.
    const auto dobleClic = [rejilla](int fila) {
      const QRect celda = rejilla->visualRect(rejilla->model()->index(fila, 2));
      QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
      QTest::mouseDClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    };
    // The blank row of an empty grid and the header do nothing.
    dobleClic(0);
    // The point lies 5 pixels past the first column, so it falls on the title of the second one.
    QTest::mouseDClick(rejilla->horizontalHeader()->viewport(), Qt::LeftButton, {},
                       QPoint(rejilla->columnWidth(0) + 5, 5));
    QCOMPARE(abrir.size(), 0);

    CampoDe(&pantalla, "TIdCategoria")->setText(QStringLiteral("1"));
    QVERIFY(pantalla.MostrarFlex());
    // Category 1 lists documents 2, 3 and 4, so row 1 is document 3 and, further down, row 2 is
    // document 4.
    dobleClic(1);
    QCOMPARE(abrir.size(), 1);
    QCOMPARE(abrir.at(0).at(0).toString(), QStringLiteral("3"));
    // A second document while the first is open asks again, for the second.
    dobleClic(2);
    QCOMPARE(abrir.size(), 2);
    QCOMPARE(abrir.at(1).at(0).toString(), QStringLiteral("4"));
    // Enter on the grid opens the current row as well.
    rejilla->setFocus();
    QTest::keyClick(rejilla, Qt::Key_Return);
    QCOMPARE(abrir.size(), 3);

    // Clearing leaves the blank row, whose double click does nothing.
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BLimpiar")), Qt::LeftButton);
    // The button empties the criteria as well as the grid.
    QCOMPARE(CampoDe(&pantalla, "TIdCategoria")->text(), QString());
    QCOMPARE(pantalla.Modelo()->rowCount(), 1);
    dobleClic(0);
    // The count stays at three, the number of openings before the grid was cleared.
    QCOMPARE(abrir.size(), 3);
  }

  // The category button opens the query screen on the categories; what comes back fills the
  // code and its name, and cancelling changes nothing.
  void busquedaDeCategoria() {
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    QLineEdit* categoria = CampoDe(&pantalla, "TIdCategoria");
    auto* nombre = pantalla.findChild<QLabel*>(QStringLiteral("NCategoria"));
    auto* boton = pantalla.findChild<QToolButton*>(QStringLiteral("BBuscCategoria"));
    // Setting the text by program does not look up the name, so MostrarCategoria is called by
    // hand. The screen then starts with a code and a name that cancelling could spoil.
    categoria->setText(QStringLiteral("1"));
    QVERIFY(pantalla.MostrarCategoria(categoria->text()));

    RespuestasModales respuestas;
    QString titulo;
    // The action is left ready before the click: the query screen is modal, so mouseClick returns
    // only after it has closed. The title is kept in a variable and checked afterwards, when the
    // window is gone.
    respuestas.Dialogo([&](QWidget* w) {
      titulo = w->windowTitle();
      w->close();
    });
    QTest::mouseClick(boton, Qt::LeftButton);
    QCOMPARE(respuestas.Vistas().size(), 1);
    QVERIFY2(titulo.startsWith(QStringLiteral("Recerca de categories")), qPrintable(titulo));
    // Closing without choosing leaves both the code and the name as they were.
    QCOMPARE(categoria->text(), QStringLiteral("1"));
    QCOMPARE(nombre->text(), QStringLiteral("Factures"));

    respuestas.Dialogo([](QWidget* w) {
      // The cast gives nullptr if another kind of window opened. A QVERIFY in here records the
      // failure but leaves only this function, not the test around it.
      auto* buscar = qobject_cast<PantBuscar*>(w);
      QVERIFY(buscar);
      auto* criterio = w->findChild<QLineEdit*>(QStringLiteral("TCriterio_0"));
      QVERIFY(criterio);
      // Only "Contractes" of the three categories contains this text, so the first row is the one
      // to choose.
      criterio->setText(QStringLiteral("CONTRA"));
      QVERIFY(buscar->Buscar());
      QTableView* rejilla = buscar->Rejilla();
      QTRY_COMPARE(rejilla->model()->rowCount(), 1);
      const QRect celda = rejilla->visualRect(rejilla->model()->index(0, 0));
      QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
      // The double click chooses the category and closes the query screen, which lets the click on
      // the button return.
      QTest::mouseDClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    });
    QTest::mouseClick(boton, Qt::LeftButton);
    QCOMPARE(categoria->text(), QStringLiteral("3"));
    QCOMPARE(nombre->text(), QStringLiteral("Contractes"));
    // Asks the screen which of its widgets holds the focus, which works even when the window is
    // not the active one, as may happen just after a dialog closes; hasFocus would not.
    QCOMPARE(pantalla.focusWidget(), pantalla.findChild<QPushButton*>(QStringLiteral("BBuscar")));
  }

  // From the menu: a child of the main window, centred, closed by ESC.
  void desdeElMenu() {
    Principal p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // Goes through the same entry as a choice in the menu, so the main window itself creates the
    // child and places it.
    p.AccionMenu(102);
    QCOMPARE(p.Area()->subWindowList().size(), 1);
    QMdiSubWindow* sub = p.Area()->subWindowList().first();
    QCOMPARE(sub->widget()->objectName(), QStringLiteral("ConsDocumentos"));
    // It may be made larger for long descriptions.
    QVERIFY(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Abierta gives the open screen, and here it has to be the very widget inside the child
    // window.
    QCOMPARE(ConsDocumentos::Abierta(), sub->widget());
    const QSize area = p.Area()->viewport()->size();
    // Centring is checked only when the child is narrower than the area. One pixel of difference
    // is allowed because halving an odd width drops the remainder.
    if (sub->width() < area.width())
      QVERIFY(qAbs(sub->x() + sub->width() / 2 - area.width() / 2) <= 1);
    // A QPointer turns null when its object is destroyed, so the test can see that the window is
    // deleted and not just hidden.
    QPointer<QMdiSubWindow> vivo(sub);
    // The key goes to a field and not to the window, since ESC must close the screen from wherever
    // the user is typing.
    QTest::keyClick(CampoDe(sub->widget(), "TDescripcion"), Qt::Key_Escape);
    QTRY_VERIFY(!vivo);
    // Once the screen is gone Abierta must give nullptr and not a pointer to the deleted widget.
    QCOMPARE(ConsDocumentos::Abierta(), nullptr);
  }
};

// Creates the QApplication that the widgets need and runs the tests. The class is declared in a
// source file, not in a header, so the code that Qt's moc generates for it is included at the end,
// after the class is complete.
QTEST_MAIN(TstConsDocumentos)
#include "tst_consdocumentos.moc"
