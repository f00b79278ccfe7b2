// The selection screen's decisions on their own: the rows a criterion's range condition
// selects, the documents the transfer's criteria select together, and the grid's header
// string; and the grid as the screen opened from the menu shows it.

#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "support/Entorno.h"
#include "transfer/DTrabDoc.h"
#include "transfer/SeleccionDocumentos.h"

// Checks the document selection from the bare range condition up to the screen. Two tests call
// MostrarCriterioSeleccion directly; another follows the path of ConfigurarOperacion,
// ComponerCondiciones and LeerSeleccion, where an operation supplies the criteria, the criteria
// become one condition and the condition yields the grid's rows. The last opens the screen from
// the main window's menu and works it with keys and clicks. Tests that run statements share the
// global Conexion and call CrearBaseDatos first; the environment behind it is renewed for each
// data row.
class TstSeleccionDocumentos : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void init() { m_entorno = std::make_unique<EntornoPrueba>(0); }
  // Released here because init builds the new environment before its assignment would destroy the
  // old one, so two would overlap.
  void cleanup() { m_entorno.reset(); }

  // The rows a criterion's condition selects, run against a table of values of each kind: a
  // number, a date and time, a text.
  void condicionDeRango_data() {
    // QFETCH needs the exact column type, hence the qint16(0) in the rows: a plain int would not
    // match.
    QTest::addColumn<qint16>("tipo");
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QList<int>>("filas");
    QTest::newRow("res") << qint16(0) << "" << "" << QList<int>{1, 2, 3, 4, 5};
    // Both ends are inclusive: 25 itself is selected here, as -3 is in the next row and 2 and 9 in
    // the one after.
    QTest::newRow("des de") << qint16(0) << "25" << "" << QList<int>{5};
    QTest::newRow("fins a") << qint16(0) << "" << "-3" << QList<int>{1, 2};
    QTest::newRow("entre") << qint16(0) << "2" << "9" << QList<int>{3, 4};
    // The value never enters the statement, whatever it holds: the text from it on, not all.
    QTest::newRow("text") << qint16(3) << "a' or 1=1 --" << "" << QList<int>{2, 3, 4};
    // A last date takes in its whole day, and not the next.
    QTest::newRow("dates") << qint16(2) << "1/2/2020" << "29/2/2020" << QList<int>{2, 3};
    // Row 5 is at noon on 31/12/2019, so an upper bound at that day's midnight would lose it.
    QTest::newRow("fins a una data") << qint16(2) << "" << "31/12/2019" << QList<int>{5};
  }
  // Runs the condition against a real table and compares the ids returned, so the SQL text may
  // change as long as it selects the same rows.
  void condicionDeRango() {
    QFETCH(qint16, tipo);
    QFETCH(QString, inicial);
    QFETCH(QString, final);
    QFETCH(QList<int>, filas);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(Conexion.Ejecutar(QStringLiteral(
        "create table valores (id INTEGER NOT NULL, n INTEGER, d DATETIME, "
        "s VARCHAR(50) COLLATE NOCASE, CONSTRAINT Unica PRIMARY KEY (id))")));
    // The values sit on the edges of the ranges. For 1/2/2020 to 29/2/2020, rows 2 and 3 are in,
    // the latter at 18:30 on the last day, while rows 1 and 4 fall just outside. For the text
    // case, "a" sorts before the typed value, and "ab" after it because the quote precedes b.
    const QList<QVariantList> valores{
        {1, -5, QStringLiteral("2020-01-31"), QStringLiteral("a")},
        {2, -3, QStringLiteral("2020-02-01"), QStringLiteral("a' or 1=1 --")},
        {3, 2, QStringLiteral("2020-02-29 18:30:00"), QStringLiteral("ab")},
        {4, 9, QStringLiteral("2020-03-01"), QStringLiteral("b")},
        {5, 25, QStringLiteral("2019-12-31 12:00:00"), QString()},
    };
    for (const QVariantList& v : valores)
      QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into valores values (?, ?, ?, ?)"), v));
    const QString campo = tipo == 2 ? QStringLiteral("d") : tipo == 3 ? QStringLiteral("s")
                                                                      : QStringLiteral("n");
    CondicionSql c;
    QVERIFY(MostrarCriterioSeleccion(campo, inicial, final, tipo, c));
    // An empty condition must bring no "where", which would leave the statement incomplete. The
    // order by id makes the result comparable with the expected list.
    bd::Consulta r = Conexion.Seleccionar(
        QStringLiteral("select id from valores") +
            (c.Vacia() ? QString() : QStringLiteral(" where ") + c.Texto) +
            QStringLiteral(" order by id"),
        c.Parametros);
    QVERIFY(r.Valida());
    QList<int> vistas;
    for (; !r.Fin(); r.Siguiente()) vistas << r.Valor(0).toInt();
    QCOMPARE(vistas, filas);
  }

  void valorRechazado_data() {
    QTest::addColumn<qint16>("tipo");
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QString>("error");
    QTest::newRow("signe sol") << qint16(0) << "-"
                               << "" << QStringLiteral("«-» no és un número");
    // The first value is valid and the last is not, so the message must quote the last one.
    QTest::newRow("signe al mig") << qint16(0) << "5"
                                  << "5-3" << QStringLiteral("«5-3» no és un número");
    QTest::newRow("data impossible") << qint16(2) << "30/2/2020"
                                     << "" << QStringLiteral("Error en data (dd/mm/aaaa)");
    QTest::newRow("data sense forma") << qint16(2) << ""
                                      << "2020" << QStringLiteral("Error en data (dd/mm/aaaa)");
  }
  // No database is created: a value is refused while the condition is being built, before any
  // statement could run.
  void valorRechazado() {
    QFETCH(qint16, tipo);
    QFETCH(QString, inicial);
    QFETCH(QString, final);
    QFETCH(QString, error);
    CondicionSql c;
    QString visto;
    QVERIFY(!MostrarCriterioSeleccion(QStringLiteral("c"), inicial, final, tipo, c, &visto));
    QCOMPARE(visto, error);
    // A refusal must not leave half a range behind, such as the valid "5" of the second row.
    QVERIFY(c.Vacia());
  }

  // The transfer's three criteria together select the documents they all admit, those already
  // on a CD-ROM left out, in the grid's order (category, then date); a criterion that cannot be
  // read is told by its index; any other operation has nothing to select by.
  void seleccionDeLaOperacion() {
    QVERIFY(m_entorno->CrearBaseDatos());
    // Both categories must exist, since a document whose category has no row is not selected.
    for (int categoria : {1, 2})
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("insert into categorias(idcategoria, nombre) values (?, 'CAT')"),
          {categoria}));
    // With codes 1 to 5 and dates from 2/3/2021, document 2 is a day too early, 4 carries the
    // CD-ROM marker and 6 is beyond the last code.
    const QList<QVariantList> documentos{
        {1, 2, QDate(2021, 3, 2), QStringLiteral("Imagen0.mdb")},
        {2, 1, QDate(2021, 3, 1), QStringLiteral("Imagen0.mdb")},
        {3, 1, QDate(2021, 5, 9), QStringLiteral("Imagen0.mdb")},
        {4, 1, QDate(2021, 4, 1), QStringLiteral("$$$CD001.MDB")},
        {5, 1, QDate(2021, 3, 2), QStringLiteral("Imagen0.mdb")},
        {6, 1, QDate(2021, 6, 1), QStringLiteral("Imagen0.mdb")},
    };
    for (const QVariantList& d : documentos)
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("insert into documentos(iddocumento, idcategoria, fechadocumento, "
                         "basedocumento, descripcion) values (?, ?, ?, ?, 'doc')"),
          d));
    const OperacionSeleccion op = ConfigurarOperacion(OperacionTraspasoCDROM);
    CondicionSql c;
    int indice = -1;
    // One pair of first and last value per criterion, in the order code, category, date. An empty
    // pair or an empty end sets no limit.
    QVERIFY(ComponerCondiciones(
        op, {{QStringLiteral("1"), QStringLiteral("5")}, {}, {QStringLiteral("2/3/2021"), {}}}, c,
        nullptr, &indice));
    QList<QStringList> filas;
    // Starts as true so that the check below proves LeerSeleccion cleared it.
    bool hayMas = true;
    QVERIFY(LeerSeleccion(op, c, filas, &hayMas));
    QVERIFY(!hayMas);
    QStringList codigos;
    for (const QStringList& f : filas) codigos << f.value(1).trimmed();
    // Documents 5 (2 March) and 3 (9 May) belong to category 1; document 1 comes last, despite its
    // early date, because it is in category 2.
    QCOMPARE(codigos, (QStringList{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("1")}));
    QVERIFY(!ComponerCondiciones(op, {{}, {QStringLiteral("x-"), {}}, {}}, c, nullptr, &indice));
    // The index counts from zero: 1 is the category, the second criterion.
    QCOMPARE(indice, 1);
    const OperacionSeleccion otra = ConfigurarOperacion(2);
    QVERIFY(otra.Criterios.isEmpty());
    QVERIFY(otra.Titulo.isEmpty());
  }

  void cabeceraDeLaRejilla() {
    const OperacionSeleccion op = ConfigurarOperacion(OperacionTraspasoCDROM);
    // Columns are separated by "|", and a leading "<" or ">" aligns the column left or right.
    QCOMPARE(op.Cabecera, QStringLiteral("Ord |>Doc.      |<Data Doc.     |>Categoria |<Nom") +
                              QString(28, u' ') + QStringLiteral(" |<Descripció") +
                              QString(31, u' '));
  }

  void rejillaSinDocumentos_data() {
    QTest::addColumn<bool>("mostrar");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<int>("documentos");
    QTest::addColumn<int>("mensajes");
    QTest::newRow("antes de mostrar") << false << "" << 0 << 0;
    QTest::newRow("seleccion vacia") << true << "99" << 0 << 1;
    QTest::newRow("seleccion con documentos") << true << "" << 2 << 0;
  }
  // A grid without documents shows its header and one blank row, before any selection and
  // after one that found nothing; a grid with documents shows just them.
  void rejillaSinDocumentos() {
    QFETCH(bool, mostrar);
    QFETCH(QString, desde);
    QFETCH(int, documentos);
    QFETCH(int, mensajes);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'FACTURES')")));
    // The id is also the day of February, so the grid's date order puts document 6 last, as the
    // final check expects.
    for (int id : {5, 6})
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                         "basedocumento, fechadocumento) values (?, 'gas', 1, 'Imagen0.mdb', ?)"),
          {id, QDate(2024, 2, id)}));
    Principal principal;
    principal.show();
    principal.AccionMenu(303);
    QMdiSubWindow* sub = principal.Area()->activeSubWindow();
    auto* pantalla = sub ? qobject_cast<DTrabDoc*>(sub->widget()) : nullptr;
    QVERIFY(pantalla);
    auto* rejilla = pantalla->findChild<QTableView*>(QStringLiteral("FlexDoc"));
    QVERIFY(rejilla);
    // Must exist before the click: a message box is modal and would hold the click until something
    // answers it.
    RespuestasModales cajas;
    if (mostrar) {
      auto* campo = pantalla->findChild<QLineEdit*>(QStringLiteral("TCritPrin_0"));
      campo->setFocus();
      QTest::keyClicks(campo, desde);
      // Return copies the first value into the empty last one, so "99" asks for 99 to 99 and finds
      // nothing.
      QTest::keyClick(campo, Qt::Key_Return);
      // Queued even when no message is due; Vistas counts the boxes that appeared, not the answers
      // prepared.
      cajas.Boton(QMessageBox::Ok);
      QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("BMostrar")),
                        Qt::LeftButton);
    }
    QCOMPARE(cajas.Vistas().size(), mensajes);
    const QAbstractItemModel* modelo = rejilla->model();
    QVERIFY(rejilla->horizontalHeader()->isVisible());
    QCOMPARE(modelo->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Doc."));
    QCOMPARE(pantalla->Modelo()->FilasDatos(), documentos);
    // The model's row count includes the blank row while FilasDatos does not: with no documents
    // they are 1 and 0, with two documents both are 2.
    QCOMPARE(modelo->rowCount(), qMax(documentos, 1));
    QCOMPARE(pantalla->Modelo()->TieneFilaBlanca(), documentos == 0);
    if (documentos == 0) {
      for (int c = 0; c < modelo->columnCount(); ++c)
        QVERIFY(modelo->index(0, c).data().toString().isEmpty());
      // The blank row is drawn under the header.
      QVERIFY(rejilla->rowViewportPosition(0) >= 0);
      QVERIFY(rejilla->rowHeight(0) > 0);
    } else {
      QCOMPARE(modelo->index(documentos - 1, 1).data().toString(), QStringLiteral("6"));
    }
  }
};

QTEST_MAIN(TstSeleccionDocumentos)
#include "tst_selecciondocumentos.moc"
