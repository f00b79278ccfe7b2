// The condition builder on its own: the text and bound values of ranges, equalities and LIKE
// conditions, and the rows they select in a real archive, in both spellings of a comparison.

#include <QtTest>

#include "app/ModuloMain.h"
#include "search/CondicionesBusqueda.h"
#include "support/Entorno.h"

namespace {

struct Documento {
  qint32 Codigo;
  const char* Fecha;  // as stored: a date, a date and time, or nullptr for none
  const char* Descripcion;
};

// Two documents on the same last day, one of them with a time of day; wildcard characters in
// the descriptions, next to texts that a wildcard would match.
const Documento Archivo[] = {
    {1, "2024-02-28", "ALBARA 50% PAGAT"},
    {2, "2024-02-29", "ALBARA 500 CAIXES"},
    {3, "2024-02-29 18:45:00", "CODI A_B"},
    {4, "2024-03-01", "CODI AXB"},
    {5, nullptr, "SENSE DATA"},
};

bool CrearArchivo() {
  if (!Conexion.Ejecutar(
          QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (1,'Factures')")))
    return false;
  for (const Documento& d : Archivo) {
    const QVariant fecha = d.Fecha ? QVariant(QString::fromLatin1(d.Fecha)) : QVariant();
    if (!Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                          "IdCategoria,BaseDocumento,FechaDocumento) "
                                          "values (?,?,1,'Imagen0.mdb',?)"),
                           {d.Codigo, QString::fromUtf8(d.Descripcion), fecha}))
      return false;
  }
  return true;
}

// The codes the condition selects, in code order; every document for no condition.
QString Codigos(const Condicion& condicion) {
  QString sql = QStringLiteral("select iddocumento from documentos");
  if (!condicion.Texto.isEmpty()) sql += QStringLiteral(" where ") + condicion.Texto;
  bd::Consulta c =
      Conexion.Seleccionar(sql + QStringLiteral(" order by iddocumento"), condicion.Parametros);
  if (!c.Valida()) return QStringLiteral("error: ") + Conexion.Errores().value(0).Descripcion;
  QStringList codigos;
  for (; !c.Fin(); c.Siguiente()) codigos.append(c.Valor(0).toString());
  return codigos.join(QLatin1Char(','));
}

// Equal values of the same type: a date must stay a date, a whole number an integer.
void CompararParametros(const QVariantList& obtenidos, const QVariantList& esperados) {
  QCOMPARE(obtenidos.size(), esperados.size());
  for (int i = 0; i < esperados.size(); ++i) {
    QCOMPARE(obtenidos.at(i).typeId(), esperados.at(i).typeId());
    QCOMPARE(obtenidos.at(i), esperados.at(i));
  }
}

}  // namespace

class TstCondicionesBusqueda : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  // Nothing here writes to the archive: one for every test.
  void initTestCase() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(CrearArchivo());
  }
  void cleanupTestCase() { m_entorno.reset(); }

  void rango_data() {
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QVariant>("desde");
    QTest::addColumn<QVariant>("hasta");
    QTest::addColumn<QString>("espaciada");
    QTest::addColumn<QString>("junta");
    QTest::addColumn<QVariantList>("parametros");
    QTest::addColumn<QString>("codigos");
    const QString fecha = QStringLiteral("fechadocumento");
    const QString codigo = QStringLiteral("iddocumento");
    const QDate dia29(2024, 2, 29), dia1(2024, 3, 1);

    QTest::newRow("sin extremos") << fecha << QVariant() << QVariant() << ""
                                  << "" << QVariantList{} << "1,2,3,4,5";
    QTest::newRow("desde una fecha")
        << fecha << QVariant(dia29) << QVariant() << "fechadocumento >= ?"
        << "fechadocumento>=?" << QVariantList{dia29} << "2,3,4";
    // The last day takes in a time of day on it: the field lies before the next day.
    QTest::newRow("hasta una fecha")
        << fecha << QVariant() << QVariant(dia29) << "fechadocumento < ?"
        << "fechadocumento<?" << QVariantList{dia1} << "1,2,3";
    QTest::newRow("un solo dia") << fecha << QVariant(dia29) << QVariant(dia29)
                                 << "(fechadocumento >= ? and fechadocumento < ?)"
                                 << "(fechadocumento>=? and fechadocumento<?)"
                                 << QVariantList{dia29, dia1} << "2,3";
    QTest::newRow("codigos") << codigo << QVariant(qlonglong(2)) << QVariant(qlonglong(4))
                             << "(iddocumento >= ? and iddocumento <= ?)"
                             << "(iddocumento>=? and iddocumento<=?)"
                             << QVariantList{qlonglong(2), qlonglong(4)} << "2,3,4";
    QTest::newRow("hasta un codigo")
        << codigo << QVariant() << QVariant(qlonglong(1)) << "iddocumento <= ?"
        << "iddocumento<=?" << QVariantList{qlonglong(1)} << "1";
    QTest::newRow("extremos al reves")
        << codigo << QVariant(qlonglong(4)) << QVariant(qlonglong(2))
        << "(iddocumento >= ? and iddocumento <= ?)"
        << "(iddocumento>=? and iddocumento<=?)" << QVariantList{qlonglong(4), qlonglong(2)} << "";
  }
  // Both spellings select the same documents with the same values.
  void rango() {
    QFETCH(QString, campo);
    QFETCH(QVariant, desde);
    QFETCH(QVariant, hasta);
    QFETCH(QString, espaciada);
    QFETCH(QString, junta);
    QFETCH(QVariantList, parametros);
    QFETCH(QString, codigos);
    const Condicion e = CondicionRango(campo, desde, hasta);
    const Condicion j = CondicionRango(campo, desde, hasta, Escritura::Junta);
    QCOMPARE(e.Texto, espaciada);
    QCOMPARE(j.Texto, junta);
    CompararParametros(e.Parametros, parametros);
    CompararParametros(j.Parametros, parametros);
    QCOMPARE(e.Vacia(), espaciada.isEmpty());
    QCOMPARE(Codigos(e), codigos);
    QCOMPARE(Codigos(j), codigos);
  }

  void igualPorClase_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QVariant>("valor");  // null: an impossible condition
    QTest::newRow("entero") << int(CampoNumero) << "12" << QVariant(qlonglong(12));
    QTest::newRow("decimal con coma") << int(CampoDecimal) << "1,5" << QVariant(1.5);
    QTest::newRow("numero con letras") << int(CampoNumero) << "12a" << QVariant();
    QTest::newRow("infinito") << int(CampoNumero) << "inf" << QVariant();
    QTest::newRow("fecha") << int(CampoFecha) << "5/3/2024" << QVariant(QDate(2024, 3, 5));
    QTest::newRow("fecha completada")
        << int(CampoFecha) << "29/2/24" << QVariant(QDate(2024, 2, 29));
    QTest::newRow("fecha inexistente") << int(CampoFecha) << "29/2/2023" << QVariant();
    QTest::newRow("fecha de letras") << int(CampoFecha) << "ayer" << QVariant();
    QTest::newRow("texto igual") << int(CampoTextoIgual) << "L'ARXIU"
                                 << QVariant(QStringLiteral("L'ARXIU"));
    QTest::newRow("texto con comodines")
        << int(CampoTexto) << "50%" << QVariant(QStringLiteral("50%"));
  }
  // The typed value read by its kind; one that is no value of the kind matches nothing.
  void igualPorClase() {
    QFETCH(int, tipo);
    QFETCH(QString, texto);
    QFETCH(QVariant, valor);
    const Condicion c = CondicionIgual(QStringLiteral("campo"), qint16(tipo), texto);
    QCOMPARE(c.Imposible, !valor.isValid());
    QVERIFY(!c.Vacia());
    if (!valor.isValid()) {
      QVERIFY(c.Texto.isEmpty());
      QVERIFY(c.Parametros.isEmpty());
      return;
    }
    QCOMPARE(c.Texto, QStringLiteral("campo = ?"));
    CompararParametros(c.Parametros, {valor});
    QCOMPARE(CondicionIgual(QStringLiteral("campo"), valor, Escritura::Junta).Texto,
             QStringLiteral("campo=?"));
  }

  void comodines_data() {
    QTest::addColumn<bool>("patron");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("codigos");
    QTest::newRow("contiene porcentaje") << false << "50%"
                                         << "1";
    QTest::newRow("patron porcentaje") << true << "%50%"
                                       << "1,2";
    QTest::newRow("contiene guion bajo") << false << "A_B"
                                         << "3";
    QTest::newRow("patron guion bajo") << true << "CODI A_B"
                                       << "3,4";
    QTest::newRow("contiene en minusculas") << false << "pagat"
                                            << "1";
    QTest::newRow("contiene barra invertida") << false << "\\"
                                              << "";
  }
  // A contained text is matched literally; a pattern keeps its wildcards.
  void comodines() {
    QFETCH(bool, patron);
    QFETCH(QString, texto);
    QFETCH(QString, codigos);
    const QString campo = QStringLiteral("descripcion");
    const Condicion c = patron ? CondicionPatron(campo, texto) : CondicionContiene(campo, texto);
    QCOMPARE(c.Parametros.size(), 1);
    QCOMPARE(Codigos(c), codigos);
  }
};

QTEST_MAIN(TstCondicionesBusqueda)
#include "tst_condicionesbusqueda.moc"
