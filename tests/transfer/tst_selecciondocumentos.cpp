// The selection screen's decisions on their own: the range condition of a criterion with its
// bound values, the statement it goes into, and the grid's header string; and the grid as the
// screen opened from the menu shows it.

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

// The first tests call the selection functions directly and need no window; rejillaSinDocumentos
// drives the real screen through the main window. In the data rows tipo 0 stands for numbers, 2
// for dates and 3 for text, and the functions hand back SQL text with placeholders apart from the
// values to bind.
class TstSeleccionDocumentos : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void init() { m_entorno = std::make_unique<EntornoPrueba>(0); }
  void cleanup() { m_entorno.reset(); }

  void condicionDeRango_data() {
    QTest::addColumn<qint16>("tipo");
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QVariantList>("parametros");
    // With both ends empty the call still succeeds, giving no condition and no values: an unused
    // criterion is not an error.
    QTest::newRow("res") << qint16(0) << ""
                         << ""
                         << "" << QVariantList{};
    QTest::newRow("des de") << qint16(0) << "25"
                            << ""
                            << "c >= ?" << QVariantList{25};
    QTest::newRow("fins a") << qint16(0) << ""
                            << "-3"
                            << "c <= ?" << QVariantList{-3};
    QTest::newRow("entre") << qint16(0) << "2"
                           << "9"
                           << "(c >= ? and c <= ?)" << QVariantList{2, 9};
    // The value never enters the text, whatever it holds.
    QTest::newRow("text") << qint16(3) << "a' or 1=1 --"
                          << ""
                          << "c >= ?" << QVariantList{QStringLiteral("a' or 1=1 --")};
    // A last date takes in its whole day.
    QTest::newRow("dates") << qint16(2) << "1/2/2020"
                           << "29/2/2020"
                           << "(c >= ? and c < ?)"
                           << QVariantList{QDate(2020, 2, 1), QDate(2020, 3, 1)};
    // The upper limit is the day after the one typed, compared with <, so times within the last
    // day still match. Here the step also crosses into the next year.
    QTest::newRow("fins a una data") << qint16(2) << ""
                                     << "31/12/2019"
                                     << "c < ?" << QVariantList{QDate(2020, 1, 1)};
  }
  void condicionDeRango() {
    QFETCH(qint16, tipo);
    QFETCH(QString, inicial);
    QFETCH(QString, final);
    QFETCH(QString, texto);
    QFETCH(QVariantList, parametros);
    CondicionSql c;
    QVERIFY(MostrarCriterioSeleccion(QStringLiteral("c"), inicial, final, tipo, c));
    QCOMPARE(c.Texto, texto);
    // Sizes are compared first, because the loop indexes both lists by the length of the expected
    // one.
    QCOMPARE(c.Parametros.size(), parametros.size());
    for (int i = 0; i < parametros.size(); ++i) {
      QCOMPARE(c.Parametros.at(i), parametros.at(i));
      // Checks that a date is bound as a date, neither as its text nor with a time attached.
      QCOMPARE(c.Parametros.at(i).typeId() == QMetaType::QDate,
               parametros.at(i).typeId() == QMetaType::QDate);
    }
  }

  void valorRechazado_data() {
    QTest::addColumn<qint16>("tipo");
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QString>("error");
    QTest::newRow("signe sol") << qint16(0) << "-"
                               << "" << QStringLiteral("«-» no és un número");
    // The first value is valid and only the last is refused; the message quotes the value at
    // fault.
    QTest::newRow("signe al mig") << qint16(0) << "5"
                                  << "5-3" << QStringLiteral("«5-3» no és un número");
    QTest::newRow("data impossible") << qint16(2) << "30/2/2020"
                                     << "" << QStringLiteral("Error en data (dd/mm/aaaa)");
    QTest::newRow("data sense forma") << qint16(2) << ""
                                      << "2020" << QStringLiteral("Error en data (dd/mm/aaaa)");
  }
  void valorRechazado() {
    QFETCH(qint16, tipo);
    QFETCH(QString, inicial);
    QFETCH(QString, final);
    QFETCH(QString, error);
    CondicionSql c;
    QString visto;
    QVERIFY(!MostrarCriterioSeleccion(QStringLiteral("c"), inicial, final, tipo, c, &visto));
    QCOMPARE(visto, error);
    // Nothing of a refused range may remain: with 5 and 5-3 the good lower limit must not survive
    // as a condition of its own.
    QVERIFY(c.Vacia());
  }

  // The criteria of operation 1 joined in index order, after the base statement's own where.
  void sentenciaDeLaOperacion() {
    const OperacionSeleccion op = ConfigurarOperacion(OperacionTraspasoCDROM);
    CondicionSql c;
    int indice = -1;
    // Each pair is the first and last value of one criterion. The empty category pair adds
    // nothing, not even an "and", and the date with no last value gives a one-sided condition.
    // Dates are read day first, so 2/3/2021 is bound as 2 March.
    QVERIFY(ComponerCondiciones(
        op, {{QStringLiteral("1"), QStringLiteral("5")}, {}, {QStringLiteral("2/3/2021"), {}}}, c,
        nullptr, &indice));
    QCOMPARE(c.Texto,
             QStringLiteral("(documentos.iddocumento >= ? and documentos.iddocumento <= ?) "
                            "and documentos.fechadocumento >= ?"));
    QCOMPARE(c.Parametros, (QVariantList{1, 5, QDate(2021, 3, 2)}));
    const QString sql = SentenciaSeleccion(op, c);
    QCOMPARE(sql, op.SentenciaBase + QStringLiteral(" and ") + c.Texto +
                      QStringLiteral(" order by documentos.idCategoria,fechadocumento "));
    // The index counts from 0 and includes criteria left empty, so the wrong category, second in
    // the list, is reported as 1.
    QVERIFY(!ComponerCondiciones(op, {{}, {QStringLiteral("x-"), {}}, {}}, c, nullptr, &indice));
    QCOMPARE(indice, 1);
    // Any other operation has nothing to select by.
    const OperacionSeleccion otra = ConfigurarOperacion(2);
    QVERIFY(otra.Criterios.isEmpty());
    QVERIFY(otra.Titulo.isEmpty());
  }

  void cabeceraDeLaRejilla() {
    const OperacionSeleccion op = ConfigurarOperacion(OperacionTraspasoCDROM);
    // A bar separates the columns, and the > or < before a title sets its alignment to right or
    // left. The padding belongs to the string: 29 blanks follow Nom before the next bar, and 31
    // end the text. The model's titles come without it, as "Doc." in the next test shows.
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
    // The stored codes are 5 and 6, so a range starting at 99 finds nothing and one message is
    // expected.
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
    // Document 6 gets the later date, and the selection sorts by category and then date, so 6 must
    // be in the last row.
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
    RespuestasModales cajas;
    if (mostrar) {
      auto* campo = pantalla->findChild<QLineEdit*>(QStringLiteral("TCritPrin_0"));
      campo->setFocus();
      QTest::keyClicks(campo, desde);
      QTest::keyClick(campo, Qt::Key_Return);
      // The answer is queued before the click, because a modal message box would hold up the test
      // until someone replied. It is queued even when no message is expected; Vistas lists the
      // boxes that were shown, not the answers prepared.
      cajas.Boton(QMessageBox::Ok);
      QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("BMostrar")),
                        Qt::LeftButton);
    }
    QCOMPARE(cajas.Vistas().size(), mensajes);
    const QAbstractItemModel* modelo = rejilla->model();
    QVERIFY(rejilla->horizontalHeader()->isVisible());
    QCOMPARE(modelo->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Doc."));
    QCOMPARE(pantalla->Modelo()->FilasDatos(), documentos);
    // The view counts the blank row, while FilasDatos counts documents only: none gives 1 and 0,
    // two give 2 and 2. Code that needs the number of documents must not take it from rowCount.
    QCOMPARE(modelo->rowCount(), qMax(documentos, 1));
    QCOMPARE(pantalla->Modelo()->TieneFilaBlanca(), documentos == 0);
    if (documentos == 0) {
      for (int c = 0; c < modelo->columnCount(); ++c)
        QVERIFY(modelo->index(0, c).data().toString().isEmpty());
      // The blank row is drawn under the header.
      QVERIFY(rejilla->rowViewportPosition(0) >= 0);
      // A row of height zero would satisfy the model checks above and still be invisible.
      QVERIFY(rejilla->rowHeight(0) > 0);
    } else {
      QCOMPARE(modelo->index(documentos - 1, 1).data().toString(), QStringLiteral("6"));
    }
  }
};

QTEST_MAIN(TstSeleccionDocumentos)
#include "tst_selecciondocumentos.moc"
