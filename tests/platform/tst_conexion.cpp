// The engine layer against real encrypted files: keys, types, parameters, locks and errors.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"

class TstConexion : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir m_dir;
  QString Ruta(const QString& nombre) const { return m_dir.filePath(nombre); }

  // A file with one small table, created through the engine layer.
  QString CrearConTabla(const QString& nombre) {
    const QString ruta = Ruta(nombre);
    bd::Conexion c;
    if (c.Crear(ruta) != bd::Apertura::Abierta) return {};
    c.Ejecutar(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL, nombre VARCHAR(50) COLLATE "
                              "NOCASE, fecha DATETIME, flag TINYINT, datos BLOB, "
                              "CONSTRAINT Unica PRIMARY KEY (id)) WITHOUT ROWID"));
    c.Ejecutar(QStringLiteral("INSERT INTO t(id, nombre) VALUES (1, 'Uno')"));
    return ruta;
  }

 private slots:
  void creaYReabre() {
    const QString ruta = CrearConTabla(QStringLiteral("a.db"));
    QVERIFY(!ruta.isEmpty());
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("select nombre from t where id=1")).toString(),
             QStringLiteral("Uno"));
    // Creating over an existing file is refused: nothing is overwritten.
    bd::Conexion otra;
    QCOMPARE(otra.Crear(ruta), bd::Apertura::Fallida);
    QVERIFY(!otra.Errores().isEmpty());
  }

  // The files stay readable in the engine's own shell with the passphrase alone.
  void seAbreConLaFraseEnElShell() {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (shell.isEmpty()) QSKIP("the sqlcipher shell is not installed");
    const QString ruta = CrearConTabla(QStringLiteral("shell.db"));
    QProcess p;
    p.start(shell, {ruta});
    QVERIFY(p.waitForStarted());
    p.write(bd::InstruccionesShell().replace(QStringLiteral("<password>"), bd::ClaveBaseDatos())
                .toUtf8() +
            "\nselect nombre from t;\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.readAllStandardOutput().contains("Uno"), p.readAllStandardError().constData());
  }

  void ficherosQueNoSonBasesDeDatos_data() {
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<bool>("existe");
    QTest::addColumn<int>("esperado");
    QTest::newRow("texto") << QByteArray("esto no es una base de datos, solo texto....") << true
                           << int(bd::Apertura::NoEsBaseDatos);
    QTest::newRow("vacio") << QByteArray() << true << int(bd::Apertura::NoEsBaseDatos);
    QTest::newRow("corto") << QByteArray("abc") << true << int(bd::Apertura::NoEsBaseDatos);
    QTest::newRow("ausente") << QByteArray() << false << int(bd::Apertura::NoExiste);
  }
  void ficherosQueNoSonBasesDeDatos() {
    QFETCH(QByteArray, contenido);
    QFETCH(bool, existe);
    QFETCH(int, esperado);
    const QString ruta = Ruta(QStringLiteral("malo-%1.db").arg(QTest::currentDataTag()));
    if (existe) {
      QFile f(ruta);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(contenido);
    }
    bd::Conexion c;
    QCOMPARE(int(c.Abrir(ruta)), esperado);
    QVERIFY(!c.Abierta());
    QVERIFY(!c.Errores().isEmpty());
    // The file is left exactly as it was; a missing one is not created.
    QCOMPARE(QFile::exists(ruta), existe);
    if (existe) {
      QFile f(ruta);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), contenido);
    }
  }

  void otraClaveNoAbre() {
    const QString ruta = CrearConTabla(QStringLiteral("clave.db"));
    qputenv("KARVOLENTA_DB_PASSWORD", "otra-clave");
    bd::Conexion c;
    const bd::Apertura r = c.Abrir(ruta);
    qunsetenv("KARVOLENTA_DB_PASSWORD");
    QCOMPARE(r, bd::Apertura::NoEsBaseDatos);
    QCOMPARE(c.Errores().size(), 1);
    QVERIFY(c.Errores().first().Numero != 0);
  }

  // The key is derived once per file and process: opening again costs no derivation.
  void laClaveSeDerivaUnaVez() {
    const QString ruta = CrearConTabla(QStringLiteral("una-vez.db"));
    const int antes = bd::cifrado::DerivacionesRealizadas();
    for (int i = 0; i < 3; ++i) {
      bd::Conexion c;
      QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    }
    QCOMPARE(bd::cifrado::DerivacionesRealizadas(), antes);
  }

  void tiposYTamanos() {
    const QString ruta = CrearConTabla(QStringLiteral("tipos.db"));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(c.Ejecutar(QStringLiteral("UPDATE t SET fecha=?, flag=1, datos=? WHERE id=1"),
                       {QDate(2024, 3, 5), QByteArray("\x00\x01\xff", 3)}));
    bd::Consulta q = c.Seleccionar(QStringLiteral("select * from t"));
    QVERIFY(q.Valida());
    QVERIFY(!q.Fin());
    QCOMPARE(q.Tipo(q.Indice(QStringLiteral("ID"))), int(bd::TipoEntero));
    QCOMPARE(q.Tipo(q.Indice(QStringLiteral("nombre"))), int(bd::TipoTexto));
    QCOMPARE(q.TamanoDefinido(q.Indice(QStringLiteral("nombre"))), 50);
    QCOMPARE(q.Tipo(q.Indice(QStringLiteral("fecha"))), int(bd::TipoFecha));
    QCOMPARE(q.Tipo(q.Indice(QStringLiteral("flag"))), int(bd::TipoByte));
    QCOMPARE(q.Tipo(q.Indice(QStringLiteral("datos"))), int(bd::TipoBinario));
    QCOMPARE(q.Valor(QStringLiteral("fecha")).toDate(), QDate(2024, 3, 5));
    QCOMPARE(q.Valor(QStringLiteral("datos")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    QCOMPARE(q.Campo(QStringLiteral("nombre")).Valor.toString(), QStringLiteral("Uno"));
    QVERIFY(!q.Siguiente());
    QVERIFY(q.Fin());
    QCOMPARE(c.Escalar(QStringLiteral("select max(id) from t")).toInt(), 1);
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from t where id>5")).toInt(), 0);
    // No row at all: a null value, and no failure.
    bool ok = false;
    QVERIFY(!c.Escalar(QStringLiteral("select id from t where id=99"), {}, &ok).isValid());
    QVERIFY(ok);
  }

  // Typed text never changes what a statement does.
  void parametrosEnlazados() {
    const QString ruta = CrearConTabla(QStringLiteral("param.db"));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    const QString raro = QStringLiteral("l'arxiu'); DROP TABLE t; --%_");
    QVERIFY(c.Ejecutar(QStringLiteral("INSERT INTO t(id, nombre) VALUES (?, ?)"), {2, raro}));
    QCOMPARE(c.Escalar(QStringLiteral("select nombre from t where id=?"), {2}).toString(), raro);
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from t where nombre=?"), {raro}).toInt(), 1);
    // Text compares without regard to letter case.
    QCOMPARE(c.Escalar(QStringLiteral("select id from t where nombre='UNO'")).toInt(), 1);
  }

  void erroresDeLaUltimaOperacion() {
    const QString ruta = CrearConTabla(QStringLiteral("err.db"));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    qint64 filas = -1;
    QVERIFY(!c.Ejecutar(QStringLiteral("INSERT INTO t(id) VALUES (1)"), {}, &filas));
    QCOMPARE(c.Errores().size(), 1);
    QVERIFY(!c.Errores().first().Descripcion.isEmpty());
    QVERIFY(!c.Ejecutar(QStringLiteral("INSERT INTO t(id) VALUES (NULL)")));
    QVERIFY(!c.Seleccionar(QStringLiteral("select * from no_existe")).Valida());
    QCOMPARE(c.Errores().size(), 1);
    // The next operation starts with a clean list.
    QVERIFY(c.Ejecutar(QStringLiteral("DELETE FROM t WHERE id=7"), {}, &filas));
    QVERIFY(c.Errores().isEmpty());
    QCOMPARE(filas, 0);
    c.AnadirError(1, QStringLiteral("x"));
    c.LimpiarErrores();
    QVERIFY(c.Errores().isEmpty());
  }

  // The pessimistic lock: a second holder meets a lock conflict at once, and gets it once
  // the first lets go.
  void bloqueoPesimista() {
    const QString ruta = CrearConTabla(QStringLiteral("lock.db"));
    bd::Conexion a, b;
    QCOMPARE(a.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(b.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(a.Bloquear());
    QVERIFY(a.EnTransaccion());
    QVERIFY(!b.Bloquear());
    QVERIFY(b.HayConflictoBloqueo());
    QVERIFY(bd::Conexion::EsConflictoBloqueo(b.Errores().first().Numero));
    QVERIFY(a.Ejecutar(QStringLiteral("UPDATE t SET nombre='Dos' WHERE id=1")));
    QVERIFY(a.Confirmar());
    QVERIFY(b.Bloquear());
    QCOMPARE(b.Escalar(QStringLiteral("select nombre from t")).toString(), QStringLiteral("Dos"));
    b.Deshacer();
    QVERIFY(!b.EnTransaccion());
  }

  // A cursor may outlive its connection object without harm.
  void cursorSobreviveALaConexion() {
    const QString ruta = CrearConTabla(QStringLiteral("cursor.db"));
    bd::Consulta q;
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
      q = c.Seleccionar(QStringLiteral("select id from t"));
      QVERIFY(!q.Fin());
    }
    QCOMPARE(q.Valor(0).toInt(), 1);
    QVERIFY(!q.Siguiente());
  }
};

QTEST_MAIN(TstConexion)
#include "tst_conexion.moc"
