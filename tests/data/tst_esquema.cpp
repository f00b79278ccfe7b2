// The main database as created: tables, keys, view, first rows, and what the columns accept.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "support/Entorno.h"
#include "ui/Mensajes.h"

class TstEsquema : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>();
    QVERIFY(m_entorno->CrearBaseDatos());
  }
  void cleanup() { m_entorno.reset(); }

  void columnasDeCadaTabla_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QStringList>("columnas");  // name:type code:defined size
    QTest::newRow("Contadores") << "Contadores" << QStringList{"NomTabla:202:255", "Contador:3:0"};
    QTest::newRow("Categorias")
        << "Categorias"
        << QStringList{"IdCategoria:3:0", "Nombre:202:50", "Usuario:3:0", "Fecha:7:0"};
    QTest::newRow("Documentos")
        << "Documentos"
        << QStringList{"IdDocumento:3:0",  "Descripcion:202:150", "IdCategoria:3:0",
                       "BaseDocumento:202:100", "Usuario:3:0",   "Fecha:7:0",
                       "FechaDocumento:7:0"};
    QTest::newRow("ParGenerales")
        << "ParGenerales"
        << QStringList{"IdPar:3:0",     "Descripcion:202:50", "Valor:202:100", "Editable:17:0",
                       "Mostrable:17:0", "Usuario:3:0",        "Fecha:7:0"};
    QTest::newRow("HuellasImagenes")
        << "HuellasImagenes" << QStringList{"IdDocumento:3:0", "IdImagen:3:0", "Huella:202:200"};
  }
  void columnasDeCadaTabla() {
    QFETCH(QString, tabla);
    QFETCH(QStringList, columnas);
    bd::Consulta q = Conexion.Seleccionar(QStringLiteral("select * from ") + tabla);
    QVERIFY(q.Valida());
    QStringList vistas;
    for (int i = 0; i < q.NumCampos(); ++i)
      vistas << QStringLiteral("%1:%2:%3").arg(q.Nombre(i)).arg(q.Tipo(i)).arg(q.TamanoDefinido(i));
    QCOMPARE(vistas, columnas);
  }

  void clavesLlamadasUnica() {
    bd::Consulta q = Conexion.Seleccionar(
        QStringLiteral("select sql from sqlite_master where type='table' and name in "
                       "('Contadores','Categorias','Documentos','ParGenerales') order by name"));
    int tablas = 0;
    for (; !q.Fin(); q.Siguiente(), ++tablas)
      QVERIFY2(q.Valor(0).toString().contains(QStringLiteral("CONSTRAINT Unica PRIMARY KEY")),
               qPrintable(q.Valor(0).toString()));
    QCOMPARE(tablas, 4);
  }

  void filasIniciales() {
    bd::Consulta q = Conexion.Seleccionar(QStringLiteral(
        "select idpar, descripcion, valor, editable, mostrable, usuario, fecha from pargenerales "
        "order by idpar"));
    QStringList filas;
    QString identidad;
    for (; !q.Fin(); q.Siguiente()) {
      // The archive's identity is random: its form is what is known of it.
      QString valor = q.Valor(2).toString();
      if (q.Valor(0).toInt() == 1004) {
        identidad = valor;
        valor = QStringLiteral("<identidad>");
      }
      filas << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(q.Valor(0).toString(), q.Valor(1).toString(), valor,
                        q.Valor(3).toString(), q.Valor(4).toString())
                   .arg(q.Valor(5).isValid())
                   .arg(q.Valor(6).isValid());
    }
    QCOMPARE(filas, (QStringList{"1000|Iniciada BDD|0|0|0|0|0", "1001|Numero BDD|0|0|0|0|0",
                                 "1002|Longitud BDD|512000000|0|0|0|0",
                                 "1003|Version BDD|2|0|0|0|0",
                                 "1004|Identidad BDD|<identidad>|0|0|0|0",
                                 "1005|Volumenes BDD|1|0|0|0|0"}));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(identidad).hasMatch());
    for (const char* t : {"contadores", "categorias", "documentos"})
      QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toInt(), 0);
    bool ok = false;
    QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from ConsParGenerales"), {}, &ok).toInt(), 0);
    QVERIFY(ok);
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update pargenerales set mostrable=1 where idpar=1002")));
    QCOMPARE(Conexion.Escalar(QStringLiteral("select valor from ConsParGenerales")).toString(),
             QStringLiteral("512000000"));
  }

  void queAceptaCadaColumna_data() {
    QTest::addColumn<QString>("sentencia");
    QTest::addColumn<bool>("acepta");
    QTest::newRow("nombre vacio") << "insert into categorias(idcategoria, nombre) values (1, '')" << true;
    QTest::newRow("descripcion y base vacias")
        << "insert into documentos(iddocumento, descripcion, basedocumento) values (1, '', '')" << true;
    QTest::newRow("parametro vacio")
        << "insert into pargenerales(idpar, descripcion, valor) values (5, '', '')" << true;
    QTest::newRow("categoria nula") << "insert into categorias(idcategoria) values (NULL)" << false;
    QTest::newRow("documento nulo") << "insert into documentos(iddocumento) values (NULL)" << false;
    QTest::newRow("parametro nulo") << "insert into pargenerales(idpar) values (NULL)" << false;
    QTest::newRow("tabla nula") << "insert into contadores(nomtabla) values (NULL)" << false;
    QTest::newRow("tabla vacia") << "insert into contadores(nomtabla) values ('')" << false;
    QTest::newRow("clave repetida") << "insert into pargenerales(idpar) values (1000)" << false;
  }
  void queAceptaCadaColumna() {
    QFETCH(QString, sentencia);
    QFETCH(bool, acepta);
    QCOMPARE(Conexion.Ejecutar(sentencia), acepta);
    QCOMPARE(Conexion.Errores().isEmpty(), acepta);
  }

  // Names of tables compare as the old engine did, whatever their letter case.
  void textosSinDistinguirMayusculas() {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 7)")));
    qint64 borradas = 0;
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from contadores where nomtabla='documentos'"),
                              {}, &borradas));
    QCOMPARE(borradas, 1);
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 7)")));
    QVERIFY(!Conexion.Ejecutar(QStringLiteral("insert into contadores values ('DOCUMENTOS', 1)")));
  }

  // A new database replaces a file of the same path (a failed earlier attempt).
  void crearSustituyeUnFicheroAnterior() {
    const QString ruta = m_entorno->Carpeta() + QStringLiteral("/otra.mdb");
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("restos de un intento anterior");
    f.close();
    QVERIFY(CrearBDD(ruta));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from pargenerales")).toInt(), 6);
  }

  // A folder that cannot be written: the error is shown and nothing is left behind.
  void crearEnCarpetaSinPermiso() {
    if (geteuid() == 0) QSKIP("permissions do not bind the superuser");
    const QString dir = m_entorno->Carpeta() + QStringLiteral("/cerrada");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!CrearBDD(dir + QStringLiteral("/BDDKarvolenta.mdb")));
    MostrarErrores();  // as the screen that called does
    QCOMPARE(respuestas.Vistas().size(), 1);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // The disk fills up while the database is created, at every stage of the creation: the
  // user is told, and no file is left, since an empty database in its place would be taken
  // for the archive at every later start, which would then fail on the missing tables instead
  // of asking for the folder again. A later attempt starts afresh.
  void crearConDiscoLleno_data() {
    QTest::addColumn<double>("parte");   // of the size of a whole new database
    QTest::addColumn<qint64>("ajuste");  // bytes added to that
    QTest::newRow("ni un byte") << 0.0 << qint64(0);
    QTest::newRow("una pagina") << 0.0 << qint64(16384);
    QTest::newRow("a medias") << 0.5 << qint64(0);
    QTest::newRow("falta un byte") << 1.0 << qint64(-1);
  }
  void crearConDiscoLleno() {
#ifndef Q_OS_UNIX
    QSKIP("the file size limit is a Unix resource limit");
#else
    QFETCH(double, parte);
    QFETCH(qint64, ajuste);
    const QString referencia = m_entorno->Carpeta() + QStringLiteral("/referencia.mdb");
    QVERIFY(CrearBDD(referencia));
    const qint64 tamano = QFileInfo(referencia).size();
    const QString dir = m_entorno->Carpeta() + QStringLiteral("/lleno");
    QVERIFY(QDir().mkpath(dir));
    const QString ruta = dir + QStringLiteral("/") + NombreFicheroBDD;

    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_esquema"),
            {ruta, QString::number(qint64(tamano * parte) + ajuste)});
    QVERIFY(p.waitForFinished(60000));
    const QString cajas = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1, %2").arg(p.exitCode()).arg(cajas)));
    QVERIFY2(!cajas.isEmpty() && !cajas.contains(QLatin1Char('\n')), qPrintable(cajas));
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    QVERIFY(CrearBDD(ruta));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from pargenerales")).toInt(), 6);
#endif
  }

  // What was there before is not the creation's to remove: a folder of that name stays, with
  // what it holds.
  void crearSobreUnaCarpeta() {
    const QString ruta = m_entorno->Carpeta() + QStringLiteral("/") + NombreFicheroBDD;
    QVERIFY(QDir().mkpath(ruta));
    QFile dentro(ruta + QStringLiteral("/nota.txt"));
    QVERIFY(dentro.open(QIODevice::WriteOnly));
    dentro.write("no tocar");
    dentro.close();
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!CrearBDD(ruta));
    MostrarErrores();  // as the screen that called does
    QCOMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().first().Icono, QMessageBox::NoIcon);
    QVERIFY(QFileInfo(ruta).isDir());
    QVERIFY(dentro.open(QIODevice::ReadOnly));
    QCOMPARE(dentro.readAll(), QByteArray("no tocar"));
  }

  // The document query's indexes: made with a new archive, and when the program opens an
  // archive an older version made (without them, or with one of them). When they cannot be
  // made (another workstation holds the write lock, a read-only file) the archive is used
  // without them and nothing is reported; the next opening makes them.
  void indicesDeLaConsulta_data() {
    QTest::addColumn<QStringList>("quitados");  // by the older version's archive
    QTest::addColumn<QString>("impedimento");
    QTest::newRow("nuevo") << QStringList() << "";
    QTest::newRow("antiguo") << NombresIndices() << "";
    QTest::newRow("a medias") << QStringList{"DocumentosFecha"} << "";
    QTest::newRow("nuevo y bloqueado por otro puesto") << QStringList() << "bloqueo";
    QTest::newRow("antiguo y bloqueado por otro puesto") << NombresIndices() << "bloqueo";
    QTest::newRow("antiguo y de solo lectura") << NombresIndices() << "lectura";
  }
  void indicesDeLaConsulta() {
    QFETCH(QStringList, quitados);
    QFETCH(QString, impedimento);
    if (impedimento == QLatin1String("lectura") && geteuid() == 0)
      QSKIP("permissions do not bind the superuser");
    const QStringList todos = {"DocumentosCategoriaFecha(IdCategoria,FechaDocumento,IdDocumento,"
                               "Descripcion)",
                               "DocumentosFecha(FechaDocumento)"};
    const QString ruta = m_entorno->Carpeta() + QStringLiteral("/indices.mdb");
    QVERIFY(CrearBDD(ruta));
    {
      bd::Conexion antigua;
      QCOMPARE(antigua.Abrir(ruta), bd::Apertura::Abierta);
      QCOMPARE(Indices(antigua), todos);
      for (const QString& q : quitados)
        QVERIFY(antigua.Ejecutar(QStringLiteral("drop index ") + q));
    }
    QStringList quedan = todos;
    quedan.removeIf([&quitados](const QString& i) {
      return quitados.contains(i.section(QLatin1Char('('), 0, 0));
    });

    bd::Conexion otroPuesto;
    if (impedimento == QLatin1String("bloqueo")) {
      QCOMPARE(otroPuesto.Abrir(ruta), bd::Apertura::Abierta);
      QVERIFY(otroPuesto.Bloquear());
    }
    if (impedimento == QLatin1String("lectura"))
      QVERIFY(QFile::setPermissions(ruta, QFile::ReadOwner | QFile::ReadGroup));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    const bool impedido = !impedimento.isEmpty() && !quitados.isEmpty();
    QCOMPARE(PrepararBDDPrincipal(c), !impedido);
    QVERIFY(c.Errores().isEmpty());
    QCOMPARE(Indices(c), impedido ? quedan : todos);
    QCOMPARE(c.Escalar(QStringLiteral("PRAGMA cache_size")).toLongLong(), -64 * 1024);
    bool ok = false;
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from pargenerales"), {}, &ok).toInt(), 6);
    QVERIFY(ok);

    // The next opening, with nothing in the way.
    otroPuesto.Deshacer();
    otroPuesto.Cerrar();
    QVERIFY(QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner));
    c.Cerrar();
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(PrepararBDDPrincipal(c));
    QCOMPARE(Indices(c), todos);
    c.Cerrar();
    QVERIFY(QFile::remove(ruta));
  }

  // An archive of the version whose category index held the category alone: the opening puts
  // the index that holds every listed field in its place.
  void indiceDeCategoriaAnterior() {
    const QString ruta = m_entorno->Carpeta() + QStringLiteral("/categoria.mdb");
    QVERIFY(CrearBDD(ruta));
    {
      bd::Conexion antigua;
      QCOMPARE(antigua.Abrir(ruta), bd::Apertura::Abierta);
      QVERIFY(antigua.Ejecutar(QStringLiteral("drop index DocumentosCategoriaFecha")));
      QVERIFY(antigua.Ejecutar(
          QStringLiteral("create index DocumentosCategoria on Documentos (IdCategoria)")));
    }
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(PrepararBDDPrincipal(c));
    QCOMPARE(Indices(c), (QStringList{"DocumentosCategoriaFecha(IdCategoria,FechaDocumento,"
                                      "IdDocumento,Descripcion)",
                                      "DocumentosFecha(FechaDocumento)"}));
    c.Cerrar();
    QVERIFY(QFile::remove(ruta));
  }

 private:
  // The indexes of the documents made by the program, each with its columns: "name(a,b)".
  static QStringList Indices(bd::Conexion& c) {
    QStringList indices;
    bd::Consulta q = c.Seleccionar(
        QStringLiteral("select name from sqlite_master where type='index' and "
                       "tbl_name='Documentos' and sql is not null order by name"));
    for (; !q.Fin(); q.Siguiente()) indices.append(q.Valor(0).toString());
    for (QString& i : indices) {
      QStringList columnas;
      bd::Consulta info = c.Seleccionar(QStringLiteral("PRAGMA index_info(%1)").arg(i));
      for (; !info.Fin(); info.Siguiente()) columnas.append(info.Valor(2).toString());
      i += QLatin1Char('(') + columnas.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return indices;
  }

  std::unique_ptr<EntornoPrueba> m_entorno;
};

QTEST_MAIN(TstEsquema)
#include "tst_esquema.moc"
