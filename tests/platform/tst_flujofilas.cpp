// Rows streamed through the engine layer, in both engines, against a real SQLCipher file and a
// throw-away server of the test's own: a bulk load (the server's binary copy from the client)
// and a read of every row one by one (the server's binary rows) give back the values a cursor
// gives, of every type a table of the archive has; a read stopped part-way, a load given up and
// a load the server refuses leave the connection usable and nothing half written.

#include <QtTest>
#include <memory>

#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"

namespace {

QByteArray Bytes(int n, int semilla) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char((i * (semilla + 7)) ^ (i >> 5));
  return b;
}

const QStringList Columnas{QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("f"),
                           QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("s")};

QList<QVariantList> Filas() {
  return {
      {1, QStringLiteral("ÀNGEL GUIMERÀ d'Òdena"), QDate(2026, 1, 2), Bytes(1 << 20, 1), 2.5, 3},
      {2, QStringLiteral(""), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58)), QByteArray(""),
       -1e-3, 0},
      {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
      {4, QStringLiteral("x"), QDate(1999, 3, 28), Bytes(17, 4), 0.0, 255}};
}

}  // namespace

class TstFlujoFilas : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  int m_numero = 0;

  // A connection to a new empty database: a file, or one of its own on the server.
  void Abrir(bool servidor, bd::Conexion& c) {
    bd::SoltarConexiones();
    if (servidor) {
      const QString base = QStringLiteral("flujo%1").arg(++m_numero);
      QVERIFY2(m_servidor->CrearBaseDatos(base), qPrintable(m_servidor->Error()));
      bd::PonerServidor(m_servidor->Uri(base));
      QCOMPARE(c.Crear(bd::RutaServidor(QStringLiteral("BDDKarvolenta.mdb"))),
               bd::Apertura::Abierta);
    } else {
      bd::PonerServidor(QString());
      QCOMPARE(c.Crear(m_entorno->Carpeta() + QStringLiteral("/flujo%1.mdb").arg(++m_numero)),
               bd::Apertura::Abierta);
    }
    QVERIFY2(c.Ejecutar(QStringLiteral("CREATE TABLE prueba (n INTEGER NOT NULL, t VARCHAR(40) "
                                       "COLLATE NOCASE, f DATETIME, b BLOB, r REAL, s TINYINT, "
                                       "CONSTRAINT Unica PRIMARY KEY (n))")),
             qPrintable(c.TextoErrores()));
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
  }
  void init() { m_entorno = std::make_unique<EntornoPrueba>(); }
  void cleanup() {
    bd::SoltarConexiones();
    bd::PonerServidor(QString());
    m_entorno.reset();
  }

  void motores_data() {
    QTest::addColumn<bool>("servidor");
    QTest::newRow("fichero") << false;
    QTest::newRow("servidor") << true;
  }

  // What a load writes is what a cursor reads back, and a stream of the rows reads the same.
  void cargaYRecorrido_data() { motores_data(); }
  void cargaYRecorrido() {
    QFETCH(bool, servidor);
    const QList<QVariantList> filas = Filas();
    bd::Conexion c;
    Abrir(servidor, c);
    QVERIFY(c.IniciarTransaccion());
    QVERIFY2(c.IniciarCarga(QStringLiteral("prueba"), Columnas), qPrintable(c.TextoErrores()));
    for (const QVariantList& fila : filas)
      QVERIFY2(c.CargarFila(fila), qPrintable(c.TextoErrores()));
    QVERIFY2(c.TerminarCarga(), qPrintable(c.TextoErrores()));
    QVERIFY2(c.Confirmar(), qPrintable(c.TextoErrores()));

    const QString sql = QStringLiteral("select n, t, f, b, r, s from prueba order by n");
    QList<QVariantList> leidas;
    for (bd::Consulta q = c.Seleccionar(sql); q.Valida() && !q.Fin(); q.Siguiente()) {
      QVariantList fila;
      for (int i = 0; i < q.NumCampos(); ++i) fila.append(q.Valor(i));
      leidas.append(fila);
    }
    QCOMPARE(leidas.size(), filas.size());
    for (qsizetype i = 0; i < leidas.size(); ++i) {
      for (qsizetype k = 0; k < Columnas.size(); ++k) {
        const QVariant& dada = filas.at(i).at(k);
        const QVariant& leida = leidas.at(i).at(k);
        QVERIFY2(dada.isValid() == leida.isValid(),
                 qPrintable(QStringLiteral("%1,%2").arg(i).arg(k)));
        // Compared as a whole: a megabyte's difference would be printed byte by byte.
        if (dada.typeId() == QMetaType::QByteArray)
          QVERIFY2(leida.toByteArray() == dada.toByteArray(),
                   qPrintable(QStringLiteral("%1 bytes read, %2 given")
                                  .arg(leida.toByteArray().size())
                                  .arg(dada.toByteArray().size())));
        else if (dada.isValid())
          QCOMPARE(leida.toString(), dada.toString());
      }
    }
    QList<QVariantList> recorridas;
    QVERIFY2(c.RecorrerFilas(sql,
                             [&](const QVariantList& fila) {
                               recorridas.append(fila);
                               return true;
                             }),
             qPrintable(c.TextoErrores()));
    QCOMPARE(recorridas.size(), leidas.size());
    for (qsizetype i = 0; i < leidas.size(); ++i)
      for (qsizetype k = 0; k < Columnas.size(); ++k) {
        QCOMPARE(recorridas.at(i).at(k).isValid(), leidas.at(i).at(k).isValid());
        QCOMPARE(recorridas.at(i).at(k).typeId(), leidas.at(i).at(k).typeId());
        QVERIFY(recorridas.at(i).at(k) == leidas.at(i).at(k));
      }
    // Both engines hash a value where it lies, alike.
    QCOMPARE(c.Escalar(QStringLiteral("select sha256(b) from prueba where n = 4")).toByteArray(),
             QCryptographicHash::hash(Bytes(17, 4), QCryptographicHash::Sha256));
    QVERIFY(!c.Escalar(QStringLiteral("select sha256(b) from prueba where n = 3")).isValid());
  }

  // A read stopped after its first row, a load given up and a load the server refuses: false
  // where it must be, nothing written, and the connection goes on working.
  void cortes_data() { motores_data(); }
  void cortes() {
    QFETCH(bool, servidor);
    bd::Conexion c;
    Abrir(servidor, c);
    QVERIFY(c.IniciarCarga(QStringLiteral("prueba"), Columnas));
    for (const QVariantList& fila : Filas()) QVERIFY(c.CargarFila(fila));
    QVERIFY(c.TerminarCarga());
    int vistas = 0;
    QVERIFY(!c.RecorrerFilas(QStringLiteral("select n, b from prueba order by n"),
                             [&](const QVariantList&) { return ++vistas < 1; }));
    QCOMPARE(vistas, 1);
    QVERIFY(c.Errores().isEmpty());
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from prueba")).toInt(), 4);

    QVERIFY(c.IniciarTransaccion());
    QVERIFY(c.IniciarCarga(QStringLiteral("prueba"), Columnas));
    QVERIFY(c.CargarFila({10, QStringLiteral("dejada"), QVariant(), QVariant(), 1.0, 1}));
    c.Deshacer();
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from prueba")).toInt(), 4);

    // A key already there: the file refuses the row at once, the server when the load ends.
    QVERIFY(c.IniciarTransaccion());
    QVERIFY(c.IniciarCarga(QStringLiteral("prueba"), Columnas));
    const bool fila = c.CargarFila({11, QStringLiteral("nueva"), QVariant(), QVariant(), 1.0, 1}) &&
                      c.CargarFila({4, QStringLiteral("repetida"), QVariant(), QVariant(), 1.0, 1});
    const bool terminada = fila && c.TerminarCarga();
    QVERIFY(!terminada);
    QVERIFY(!c.Errores().isEmpty());
    c.Deshacer();
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from prueba")).toInt(), 4);
    QVERIFY(c.Ejecutar(QStringLiteral("insert into prueba(n) values (12)")));
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from prueba")).toInt(), 5);
  }
};

QTEST_MAIN(TstFlujoFilas)
#include "tst_flujofilas.moc"
