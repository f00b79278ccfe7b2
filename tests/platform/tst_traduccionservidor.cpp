// The program's statements put into the server's dialect: each case is a statement as the
// program writes it and what the server is sent.

#include <QtTest>

#include "platform/db/MotorServidor.h"

// Checks the rewriting of SQL text for the server: rows of a route, a statement and the expected
// text go through one comparison. The route is first reduced by ObjetoDeRuta, and what that yields
// lets Traducir rename the images table for a volume while leaving it alone in the main database.
// The rows cover parameters and quotes, LIKE, table names, column types, null ordering, locking
// and transactions. A separate check covers the numbers made from state codes.
class TstTraduccionServidor : public QObject {
  Q_OBJECT
 private slots:
  void traducir_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("esperado");
    const QString principal = QStringLiteral("servidor:BDDKarvolenta.mdb");
    const QString volumen = QStringLiteral("servidor:/Imagen12.MDB");
    QTest::newRow("parametros numerados fuera de comillas")
        << principal << "select * from t where a=? and b='?' and \"c?\"=?"
        << "select * from t where a=$1 and b='?' and \"c?\"=$2";
    // The doubled quote does not end the literal, so the first ? stays text and the one after it
    // becomes $1.
    QTest::newRow("comilla doblada")
        << principal << "select 'l''arxiu ?', ?" << "select 'l''arxiu ?', $1";
    QTest::newRow("like sin distinguir mayusculas")
        << principal << "select * from d where descripcion like ? escape '\\'"
        << "select * from d where descripcion COLLATE \"und-x-icu\" ILIKE $1 escape '\\'";
    QTest::newRow("not like")
        << principal << "select count(*) from d where (b is null or b not like '$$$%')"
        << "select count(*) from d where (b is null or b COLLATE \"und-x-icu\" NOT ILIKE "
           "'$$$%')";
    // A volume's images go to a table named after its file in lower case, Imagen12.MDB giving
    // imagen12; rowid, which PostgreSQL lacks, is worked out from ctid.
    QTest::newRow("la tabla del volumen")
        << volumen << "select rowid, length(datos) from imgpedidos where iddocumento=?"
        << "select karvolenta_fila(ctid), length(datos) from imagen12 where iddocumento=$1";
    QTest::newRow("imgpedidos en la principal no cambia")
        << principal << "select * from imgpedidos" << "select * from imgpedidos";
    QTest::newRow("tipos de una tabla nueva")
        << principal
        << "CREATE TABLE Documentos (Id INTEGER NOT NULL, D VARCHAR(150) COLLATE NOCASE, F "
           "DATETIME, E TINYINT, X BLOB, R REAL, CONSTRAINT Unica PRIMARY KEY (Id)) WITHOUT ROWID"
        << "CREATE TABLE Documentos (Id INTEGER NOT NULL, D VARCHAR(150) COLLATE NOCASE, F "
           "timestamp(0), E smallint, X bytea, R double precision, CONSTRAINT documentos_unica "
           "PRIMARY KEY (Id))";
    // PostgreSQL backs a primary key with an index whose name must be unique in the schema, so the
    // table's name goes in front and a second Unica does not clash.
    QTest::newRow("un volumen nuevo")
        << volumen
        << "CREATE TABLE imgpedidos (iddocumento INTEGER NOT NULL, datos BLOB, CONSTRAINT Unica "
           "PRIMARY KEY (iddocumento))"
        << "CREATE TABLE imagen12 (iddocumento INTEGER NOT NULL, datos bytea, CONSTRAINT "
           "imagen12_unica PRIMARY KEY (iddocumento))";
    QTest::newRow("los tipos solo al crear")
        << principal << "select blob, real from t" << "select blob, real from t";
    // PostgreSQL sorts nulls as larger than any value and SQLite as smaller, so ascending keys
    // need NULLS FIRST and descending ones NULLS LAST to keep the files' order.
    QTest::newRow("nulos primero como en los ficheros")
        << principal << "select * from d order by fecha desc, descripcion, id asc"
        << "select * from d order by fecha desc NULLS LAST, descripcion NULLS FIRST, id asc "
           "NULLS FIRST";
    // Parentheses decide where a key ends: the inner clause closes with string_agg, while (x + 1)
    // is one key whose addition goes before limit.
    QTest::newRow("orden con limite y dentro de una funcion")
        << principal
        << "select string_agg(a, ',' order by a desc) from t order by (x + 1) limit 5"
        << "select string_agg(a, ',' order by a desc NULLS LAST) from t order by (x + 1) NULLS "
           "FIRST limit 5";
    QTest::newRow("nulos ya dichos") << principal << "select * from t order by a nulls last"
                                     << "select * from t order by a nulls last";
    QTest::newRow("para cambiar")
        << principal << "select valor from pargenerales where idpar=? for update"
        << "select valor from pargenerales where idpar=$1 for update";
    QTest::newRow("transaccion de lectura")
        << principal << "BEGIN" << "BEGIN ISOLATION LEVEL REPEATABLE READ";
    QTest::newRow("transaccion de escritura") << principal << "BEGIN IMMEDIATE" << "BEGIN";
  }
  void traducir() {
    QFETCH(QString, ruta);
    QFETCH(QString, sql);
    QFETCH(QString, esperado);
    QCOMPARE(bd::servidor::Traducir(sql, bd::servidor::ObjetoDeRuta(ruta)), esperado);
  }

  void numeroDeEstado() {
    QCOMPARE(bd::servidor::NumeroEstado("00000"), 0);
    QVERIFY(bd::servidor::NumeroEstado("55P03") != bd::servidor::NumeroEstado("40P01"));
    // Z in the last place is worth 35, as in base 36, where A is 10.
    QCOMPARE(bd::servidor::NumeroEstado("0000Z"), 35);
  }
};

QTEST_GUILESS_MAIN(TstTraduccionServidor)
#include "tst_traduccionservidor.moc"
