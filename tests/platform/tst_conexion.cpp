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

  // LIKE folds the letter case of every alphabet, not only A-Z, and keeps the engine's rules
  // otherwise. Each case is "texto LIKE patron", with "ESCAPE escape" when conEscape.
  void like_data() {
    QTest::addColumn<QVariant>("texto");
    QTest::addColumn<QVariant>("patron");
    QTest::addColumn<bool>("conEscape");
    QTest::addColumn<QVariant>("escape");
    QTest::addColumn<QString>("esperado");  // "1", "0", "NULL" or the engine's error text
    const auto t = [](const char* texto) { return QVariant(QString::fromUtf8(texto)); };
    const QVariant nulo;
    const QVariant barra = t("\\");
    QTest::newRow("minusculas acentuadas")
        << t("ÀNGEL GUIMERÀ") << t("%àngel%") << false << nulo << "1";
    QTest::newRow("mayusculas acentuadas")
        << t("l'àngel guimerà") << t("%ÀNGEL GUIMERÀ") << false << nulo << "1";
    QTest::newRow("mezcla") << t("ÀnGeL") << t("àNgEl") << false << nulo << "1";
    QTest::newRow("cedilla y enie") << t("ÇÑ") << t("çñ") << false << nulo << "1";
    QTest::newRow("griego y cirilico")
        << t("ΟΔΟΣ МОСКВА") << t("οδος москва") << false << nulo << "1";
    QTest::newRow("ascii") << t("Factura") << t("fACTURA") << false << nulo << "1";
    QTest::newRow("los acentos cuentan") << t("ÀNGEL") << t("angel") << false << nulo << "0";
    QTest::newRow("otra letra") << t("ÀNGEL") << t("éngel") << false << nulo << "0";
    QTest::newRow("ese aguda mayuscula") << t("STRAẞE") << t("straße") << false << nulo << "1";
    QTest::newRow("ese aguda no es dos eses")
        << t("STRASSE") << t("straße") << false << nulo << "0";
    QTest::newRow("subrayado es un caracter") << t("ÀB") << t("_b") << false << nulo << "1";
    QTest::newRow("subrayado no es un byte") << t("ÀB") << t("__b") << false << nulo << "0";
    QTest::newRow("por ciento sobre vacio") << t("") << t("%") << false << nulo << "1";
    QTest::newRow("patron vacio") << t("a") << t("") << false << nulo << "0";
    QTest::newRow("vacio con vacio") << t("") << t("") << false << nulo << "1";
    QTest::newRow("vuelta atras") << t("ABABAC") << t("%abac") << false << nulo << "1";
    QTest::newRow("principio repetido")
        << t("FACFACTURA 3") << t("%factura%") << false << nulo << "1";
    QTest::newRow("vuelta atras con acentos") << t("ÉÉÉÈ") << t("%éè") << false << nulo << "1";
    QTest::newRow("partes en otro orden") << t("xyz") << t("%z%y%") << false << nulo << "0";
    QTest::newRow("texto mas corto") << t("ab") << t("ab_") << false << nulo << "0";
    QTest::newRow("numero") << QVariant(2024) << t("20%") << false << nulo << "1";
    QTest::newRow("por ciento sin escape") << t("500 UNITATS") << t("50%") << false << nulo << "1";
    QTest::newRow("por ciento escapado")
        << t("50% DESCOMPTE") << t("50\\%%") << true << barra << "1";
    QTest::newRow("por ciento escapado literal")
        << t("500 UNITATS") << t("50\\%%") << true << barra << "0";
    QTest::newRow("subrayado escapado") << t("A_B") << t("a\\_b") << true << barra << "1";
    QTest::newRow("subrayado escapado literal") << t("AXB") << t("a\\_b") << true << barra << "0";
    QTest::newRow("escape escapado") << t("A\\B") << t("a\\\\b") << true << barra << "1";
    QTest::newRow("letra escapada") << t("À") << t("\\à") << true << barra << "1";
    QTest::newRow("escape al final") << t("A\\") << t("a\\") << true << barra << "0";
    QTest::newRow("escape acentuado") << t("50%") << t("50é%") << true << t("é") << "1";
    QTest::newRow("texto nulo") << nulo << t("%") << false << nulo << "NULL";
    QTest::newRow("patron nulo") << t("a") << nulo << false << nulo << "NULL";
    QTest::newRow("escape nulo") << t("a") << t("a") << true << nulo << "NULL";
    QTest::newRow("escape de dos caracteres")
        << t("a") << t("a") << true << t("ab") << "ESCAPE expression must be a single character";
    QTest::newRow("escape vacio") << t("a") << t("a") << true << t("")
                                  << "ESCAPE expression must be a single character";
  }
  void like() {
    QFETCH(QVariant, texto);
    QFETCH(QVariant, patron);
    QFETCH(bool, conEscape);
    QFETCH(QVariant, escape);
    QFETCH(QString, esperado);
    const QString ruta = Ruta(QStringLiteral("like.db"));
    bd::Conexion c;
    QCOMPARE(QFile::exists(ruta) ? c.Abrir(ruta) : c.Crear(ruta), bd::Apertura::Abierta);
    QVariantList parametros{texto, patron};
    if (conEscape) parametros.append(escape);
    bool ok = false;
    const QVariant r = c.Escalar(
        conEscape ? QStringLiteral("select ? like ? escape ?") : QStringLiteral("select ? like ?"),
        parametros, &ok);
    if (esperado.size() > 4) {
      QVERIFY(!ok);
      QCOMPARE(c.Errores().value(0).Descripcion, esperado);
      return;
    }
    QVERIFY2(ok, qPrintable(c.Errores().value(0).Descripcion));
    QCOMPARE(r.isNull() ? QStringLiteral("NULL") : r.toString(), esperado);
  }

  // A pattern is read once per statement; an escape that changes from row to row still counts
  // on every row, and so does a pattern that does.
  void likeConValoresDeCadaFila() {
    const QString ruta = CrearConTabla(QStringLiteral("likefilas.db"));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(
        c.Ejecutar(QStringLiteral("CREATE TABLE e (n INTEGER, texto VARCHAR(20), "
                                  "patron VARCHAR(20), esc VARCHAR(1))")));
    const QList<QVariantList> filas = {
        {1, QStringLiteral("A%"), QStringLiteral("a!%"), QStringLiteral("!")},
        {2, QStringLiteral("A!XYZ"), QStringLiteral("a!%"), QStringLiteral("\\")},
        {3, QStringLiteral("A%"), QStringLiteral("a!%"), QStringLiteral("\\")},
        {4, QStringLiteral("ÀX"), QStringLiteral("à_"), QStringLiteral("\\")},
        {5, QStringLiteral("ÀX"), QStringLiteral("à\\_"), QStringLiteral("\\")},
    };
    for (const QVariantList& f : filas)
      QVERIFY(c.Ejecutar(QStringLiteral("INSERT INTO e VALUES (?, ?, ?, ?)"), f));
    const auto resultados = [&c](const QString& sql, const QVariantList& parametros) {
      QStringList r;
      bd::Consulta q = c.Seleccionar(sql, parametros);
      for (; q.Valida() && !q.Fin(); q.Siguiente()) r.append(q.Valor(0).toString());
      return r;
    };
    QCOMPARE(resultados(QStringLiteral("select texto like ? escape esc from e where n <= 3 "
                                       "order by n"),
                        {QStringLiteral("a!%")}),
             (QStringList{"1", "1", "0"}));
    QCOMPARE(
        resultados(QStringLiteral("select texto like patron escape esc from e order by n"), {}),
        (QStringList{"1", "1", "0", "1", "0"}));
    QCOMPARE(resultados(QStringLiteral("select n from e where texto like ? order by n"),
                        {QStringLiteral("àx")}),
             (QStringList{"4", "5"}));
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
