// The engine layer against real encrypted files and against a real database server of the
// test's own: keys, types, parameters, locks and errors. Every case runs on both engines unless
// it is about one engine's own ground (the files' keys; the server's rows, volumes and
// connection).

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "support/Claves.h"
#include "support/ServidorPrueba.h"

class TstConexion : public QObject {
  Q_OBJECT
 public:
  // On the server when given one: each name is then a database of its own there.
  explicit TstConexion(ServidorPrueba* servidor = nullptr) : m_servidor(servidor) {}

 private:
  QTemporaryDir m_dir;
  ServidorPrueba* m_servidor;
  QStringList m_creadas;
  QString m_actual;

  bool EnServidor() const { return m_servidor != nullptr; }

  QString Ruta(const QString& nombre) {
    if (!EnServidor()) return m_dir.filePath(nombre);
    QString base = QStringLiteral("t_") + nombre.toLower();
    base.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    if (!m_creadas.contains(base)) {
      if (!m_servidor->CrearBaseDatos(base)) qWarning() << m_servidor->Error();
      m_creadas.append(base);
    }
    m_actual = base;
    bd::PonerServidor(m_servidor->Uri(base));
    return bd::RutaServidor(nombre);
  }
  static bd::Apertura AbrirOCrear(bd::Conexion& c, const QString& ruta) {
    const bd::Apertura a = c.Abrir(ruta);
    return a == bd::Apertura::NoExiste ? c.Crear(ruta) : a;
  }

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
    if (EnServidor()) QSKIP("about the files' own keys and contents");
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (shell.isEmpty()) QSKIP("the sqlcipher shell is not installed");
    const QString ruta = CrearConTabla(QStringLiteral("shell.db"));
    QProcess p;
    p.start(shell, {ruta});
    QVERIFY(p.waitForStarted());
    p.write(bd::InstruccionesShell().replace(QStringLiteral("<key>"), ClaveParaShell(ruta))
                .toUtf8() +
            "\nselect nombre from t;\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.readAllStandardOutput().contains("Uno"), p.readAllStandardError().constData());
  }

  // A file made as archives were made before keys of their own (the engine's shell with the
  // shared passphrase and the archive's cipher settings, nothing of this program) opens once the
  // old shared key is known, and only then; a new file never opens with that key.
  void unFicheroDeAntesYUnoNuevo() {
    if (EnServidor()) QSKIP("about the files' own keys and contents");
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (shell.isEmpty()) QSKIP("the sqlcipher shell is not installed");
    const QString antiguo = Ruta(QStringLiteral("de-antes.mdb"));
    QProcess p;
    p.start(shell, {antiguo});
    QVERIFY(p.waitForStarted());
    p.write("PRAGMA key = '" + bd::cifrado::LlaveAntigua().Frase.toLatin1() +
            "';\nPRAGMA cipher_compatibility = 3;\nPRAGMA cipher_page_size = 16384;\n"
            "create table imgpedidos (iddocumento integer, idimagen integer, datos blob);\n"
            "insert into imgpedidos values (7, 1, x'ffd8ffe0');\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);

    const QList<bd::cifrado::Llave> antes = bd::cifrado::LlavesConocidas();
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(antiguo), bd::Apertura::NoEsBaseDatos);
    }
    bd::cifrado::AnadirLlaveConocida(bd::cifrado::LlaveAntigua());
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(antiguo), bd::Apertura::Abierta);
      QVERIFY(bd::cifrado::EsClaveComun(c.LlaveFichero()));
      QCOMPARE(c.Escalar(QStringLiteral("select length(datos) from imgpedidos where iddocumento=7"))
                   .toLongLong(),
               4);
    }
    // A file of an archive of today, with only the old key known: it does not open.
    const QString nuevo = CrearConTabla(QStringLiteral("de-ahora.mdb"));
    QVERIFY(!AbreSoloCon(nuevo, bd::cifrado::LlaveAntigua()));
    bd::cifrado::OlvidarLlaves();
    for (int i = 0; i < antes.size(); ++i) {
      if (i == 0) bd::cifrado::PonerLlaveActual(antes.at(i));
      else bd::cifrado::AnadirLlaveConocida(antes.at(i));
    }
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
    if (EnServidor()) QSKIP("about the files' own keys and contents");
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
    if (EnServidor()) QSKIP("about the files' own keys and contents");
    const QString ruta = CrearConTabla(QStringLiteral("clave.db"));
    PonerFrasePrueba("otra-clave");
    bd::Conexion c;
    const bd::Apertura r = c.Abrir(ruta);
    RestaurarFrasePrueba();
    QCOMPARE(r, bd::Apertura::NoEsBaseDatos);
    QCOMPARE(c.Errores().size(), 1);
    QVERIFY(c.Errores().first().Numero != 0);
  }

  // The key is derived once per file and process: opening again costs no derivation.
  void laClaveSeDerivaUnaVez() {
    if (EnServidor()) QSKIP("about the files' own keys and contents");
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
  // the first lets go. A file is locked whole; on the server the rows written are.
  void bloqueoPesimista() {
    const QString ruta = CrearConTabla(QStringLiteral("lock.db"));
    bd::Conexion a, b;
    QCOMPARE(a.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(b.Abrir(ruta), bd::Apertura::Abierta);
    if (EnServidor()) {
      QVERIFY(a.Ejecutar(QStringLiteral("INSERT INTO t(id, nombre) VALUES (2, 'Dos')")));
      QVERIFY(a.Bloquear());
      QVERIFY(a.Ejecutar(QStringLiteral("UPDATE t SET nombre='Uno bis' WHERE id=1")));
      // Another row: no wait, no conflict.
      QVERIFY(b.Bloquear());
      QVERIFY(b.Ejecutar(QStringLiteral("UPDATE t SET nombre='Dos bis' WHERE id=2")));
      QVERIFY(b.Confirmar());
      // The same row, written or read for update: the lock conflict, after a short wait.
      for (const char* sql : {"UPDATE t SET nombre='Uno ter' WHERE id=1",
                              "SELECT nombre FROM t WHERE id=1 FOR UPDATE"}) {
        QVERIFY(b.Bloquear());
        QVERIFY(!b.Ejecutar(QString::fromLatin1(sql)));
        QVERIFY(b.HayConflictoBloqueo());
        QVERIFY2(b.Errores().first().Descripcion.startsWith(QLatin1String("55P03")),
                 qPrintable(b.Errores().first().Descripcion));
        b.Deshacer();
        QVERIFY(!b.EnTransaccion());
      }
      QVERIFY(a.Confirmar());
      QVERIFY(b.Bloquear());
      QVERIFY(b.Ejecutar(QStringLiteral("UPDATE t SET nombre='Uno ter' WHERE id=1")));
      QVERIFY(b.Confirmar());
      QCOMPARE(a.Escalar(QStringLiteral("select nombre from t where id=1")).toString(),
               QStringLiteral("Uno ter"));
      return;
    }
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
    // A number matched as text is the file engine's way; the server compares text only.
    static const QByteArrayList propias{"escape al final", "escape nulo",
                                        "escape de dos caracteres", "escape vacio", "numero"};
    if (EnServidor() && propias.contains(QByteArray(QTest::currentDataTag()))) {
      // What an odd escape does is each engine's own; both refuse or match nothing.
      QSKIP("the file engine's rules for a missing or long escape");
    }
    QFETCH(QVariant, texto);
    QFETCH(QVariant, patron);
    QFETCH(bool, conEscape);
    QFETCH(QVariant, escape);
    QFETCH(QString, esperado);
    const QString ruta = Ruta(QStringLiteral("like.db"));
    bd::Conexion c;
    QCOMPARE(AbrirOCrear(c, ruta), bd::Apertura::Abierta);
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

  // A volume on the server is a table of the archive's database, reached by the volume's name;
  // the statements name it "imgpedidos" as in a volume file.
  void volumenEnElServidor() {
    if (!EnServidor()) QSKIP("the server's own");
    {
      // The archive's database first, as the program makes it.
      bd::Conexion principal;
      QCOMPARE(principal.Crear(Ruta(QStringLiteral("volumen"))), bd::Apertura::Abierta);
    }
    const QString ruta = bd::RutaServidor(QStringLiteral("/Imagen3.mdb"));
    bd::Conexion v;
    QCOMPARE(v.Crear(ruta), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("CREATE TABLE imgpedidos (iddocumento INTEGER NOT NULL, "
                                      "idimagen INTEGER NOT NULL, datos BLOB, "
                                      "CONSTRAINT Unica PRIMARY KEY (iddocumento, idimagen))")));
    // Bytes that do not compress, as a JPEG's do not: the table's size is then the image's.
    QByteArray imagen(300000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(imagen.data()), imagen.size() / 4);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {5, imagen}));
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (6, 1, NULL)")));
    QString tablas;
    QVERIFY(m_servidor->Ejecutar(m_actual,
                                 QStringLiteral("select tablename from pg_tables where "
                                                "schemaname = 'public' order by 1"),
                                 &tablas));
    QCOMPARE(tablas, QStringLiteral("imagen3"));
    // The row's number and the value read by it, in one transaction.
    QVERIFY(v.Ejecutar(QStringLiteral("BEGIN")));
    bd::Consulta q = v.Seleccionar(QStringLiteral(
        "select rowid, length(datos), typeof(datos) from imgpedidos order by iddocumento"));
    QVERIFY2(q.Valida() && !q.Fin(), qPrintable(v.Errores().value(0).Descripcion));
    QCOMPARE(q.Valor(1).toLongLong(), imagen.size());
    QCOMPARE(q.Valor(2).toString(), QStringLiteral("blob"));
    QByteArray leido;
    QVERIFY(v.LeerBinario(QStringLiteral("imgpedidos"), QStringLiteral("datos"),
                          q.Valor(0).toLongLong(), leido));
    QCOMPARE(leido, imagen);
    QVERIFY(q.Siguiente());
    QCOMPARE(q.Valor(2).toString(), QStringLiteral("null"));
    QVERIFY(!v.LeerBinario(QStringLiteral("imgpedidos"), QStringLiteral("datos; drop"), 1, leido));
    v.Deshacer();
    QVERIFY(v.TamanoOcupado() >= imagen.size() / 2);
    // Made once: a second creation is refused; a volume never made is missing.
    bd::Conexion otra;
    QCOMPARE(otra.Crear(ruta), bd::Apertura::Fallida);
    QCOMPARE(otra.Abrir(bd::RutaServidor(QStringLiteral("Imagen4.mdb"))), bd::Apertura::NoExiste);
    v.Cerrar();
    QList<bd::ErrorMotor> errores;
    QVERIFY(bd::BorrarVolumenServidor(ruta, errores));
    QCOMPARE(otra.Abrir(ruta), bd::Apertura::NoExiste);
    QVERIFY(bd::BorrarVolumenServidor(ruta, errores));
  }

  // An empty database is none yet, and is the only one an archive is created in; a user the
  // server does not know is refused. Over TCP the connection is ciphered and the password is the user's to give.
  void aperturasEnElServidor() {
    if (!EnServidor()) QSKIP("the server's own");
    const QString ruta = Ruta(QStringLiteral("ajena"));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::NoExiste);
    QVERIFY(m_servidor->Ejecutar(m_actual, QStringLiteral("create table clientes (id int)")));
    // What it holds is the program's to judge; it is not empty, so nothing is created there.
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(c.Crear(ruta), bd::Apertura::Fallida);
    QVERIFY(!c.Abierta());

    const QByteArray claveEntorno = qgetenv("PGPASSWORD");
    qunsetenv("PGPASSWORD");
    bd::PonerServidor(m_servidor->UriTcp(m_actual, QStringLiteral("require")));
    bd::PonerClaveServidor(QString());
    QCOMPARE(c.Abrir(ruta), bd::Apertura::ClaveServidor);
    bd::PonerClaveServidor(QStringLiteral("no-es-esta"));
    QCOMPARE(c.Abrir(ruta), bd::Apertura::ClaveServidor);
    QVERIFY(c.Errores().first().Descripcion.startsWith(QLatin1String("28P01")));
    bd::PonerClaveServidor(m_servidor->Clave());
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);  // reached
    bd::PonerClaveServidor(QString());
    QVERIFY(m_servidor->Ejecutar(m_actual, QStringLiteral("drop table clientes")));
    bd::PonerClaveServidor(m_servidor->Clave());
    QCOMPARE(c.Crear(ruta), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"))
                 .toInt(),
             1);
    c.Cerrar();
    bd::PonerClaveServidor(QString());
    if (!claveEntorno.isNull()) qputenv("PGPASSWORD", claveEntorno);

    bd::PonerServidor(m_servidor->Uri(m_actual, QStringLiteral("user=nadie")));
    QCOMPARE(c.Abrir(ruta), bd::Apertura::SinAcceso);
    bd::PonerServidor(QString());
    QCOMPARE(c.Abrir(ruta), bd::Apertura::SinAcceso);
  }

  // A server that goes away fails the statement in hand (its transaction is the server's to
  // undo); once it is back, the next statement connects again.
  void servidorPerdidoYRecuperado() {
    if (!EnServidor()) QSKIP("the server's own");
    const QString ruta = CrearConTabla(QStringLiteral("perdido"));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(c.Bloquear());
    QVERIFY(c.Ejecutar(QStringLiteral("UPDATE t SET nombre='Perdido' WHERE id=1")));
    m_servidor->Parar();
    QVERIFY(!c.Confirmar());
    QVERIFY(!c.Errores().isEmpty());
    QVERIFY(m_servidor->Reanudar());
    QCOMPARE(c.Escalar(QStringLiteral("select nombre from t where id=1")).toString(),
             QStringLiteral("Uno"));
    QVERIFY(!c.EnTransaccion());
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int fallos = 0;
  {
    TstConexion ficheros;
    fallos += QTest::qExec(&ficheros, argc, argv);
  }
  ServidorPrueba servidor;
  if (!servidor.Valido()) {
    if (servidor.FaltanProgramas()) return fallos;
    qWarning("the test server did not start: %s", qPrintable(servidor.Error()));
    return fallos + 1;
  }
  TstConexion enServidor(&servidor);
  fallos += QTest::qExec(&enServidor, argc, argv);
  bd::PonerServidor(QString());
  return fallos;
}
#include "tst_conexion.moc"
