// The throw-away PostgreSQL server the engine's tests run against: databases and statements on
// its socket, TLS and passwords over TCP, a stop and a new start, and no server process left
// behind when the object goes or when its process is killed.

#include <QDir>
#include <QProcess>
#include <QtTest>

#include "support/ServidorPrueba.h"

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#endif

namespace {

// A process as /proc shows it; its start time tells it from a later one given the same number.
struct ProcesoVisto {
  qint64 pid = 0;
  QByteArray inicio;
};

// The fields of /proc/<pid>/stat after the command name (which may hold spaces): [0] the state,
// [1] the parent, [19] the start time. Empty when there is no such process.
QList<QByteArray> Estado(qint64 pid) {
  QFile f(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray t = f.readAll();
  const qsizetype fin = t.lastIndexOf(')');
  return fin < 0 ? QList<QByteArray>() : t.mid(fin + 2).split(' ');
}

qint64 Postmaster(const QString& datos) {
  QFile f(datos + QStringLiteral("/postmaster.pid"));
  return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong() : 0;
}

// The postmaster of the data folder and its children, as they run now.
QList<ProcesoVisto> ProcesosDelServidor(const QString& datos) {
  QList<ProcesoVisto> procesos;
  const qint64 pm = Postmaster(datos);
  if (pm <= 0) return procesos;
  procesos.append({pm, Estado(pm).value(19)});
  const QStringList todos = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString& n : todos) {
    bool numero = false;
    const qint64 pid = n.toLongLong(&numero);
    const QList<QByteArray> e = Estado(pid);
    if (numero && e.value(1).toLongLong() == pm) procesos.append({pid, e.value(19)});
  }
  return procesos;
}

// None of them runs any longer (a zombie, ended but not yet reaped, does not run).
bool Terminados(const QList<ProcesoVisto>& procesos) {
  for (const ProcesoVisto& p : procesos) {
    const QList<QByteArray> e = Estado(p.pid);
    if (!e.isEmpty() && e.value(19) == p.inicio && e.value(0) != "Z") return false;
  }
  return true;
}

struct Respuesta {
  bool ok = false;
  QString salida;
  QString errores;
};

// psql as any client of the server: this process's own user, nothing of the caller's PG*
// environment, and the password (if any) through PGPASSWORD.
Respuesta Cliente(const ServidorPrueba& srv, const QString& uri, const QString& sql,
                  const QString& clave = {}) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  const QStringList claves = e.keys();
  for (const QString& k : claves)
    if (k.startsWith(QLatin1String("PG"))) e.remove(k);
  e.insert(QStringLiteral("HOME"), srv.CarpetaSocket());  // no ~/.pgpass of the caller's
  if (!clave.isNull()) e.insert(QStringLiteral("PGPASSWORD"), clave);
  QProcess p;
  p.setProcessEnvironment(e);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(srv.Programa(QStringLiteral("psql")),
          {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
           QStringLiteral("-w"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
           QStringLiteral("-d"), uri, QStringLiteral("-c"), sql});
  Respuesta r;
  if (!p.waitForStarted() || !p.waitForFinished(60000)) {
    r.errores = QStringLiteral("psql did not run: ") + p.errorString();
    return r;
  }
  r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  r.salida = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  r.errores = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace

class TstServidorPrueba : public QObject {
  Q_OBJECT
  // One server for the program: every initdb costs a second or two.
  std::unique_ptr<ServidorPrueba> m_srv;

 private slots:
  void initTestCase() {
    m_srv = std::make_unique<ServidorPrueba>();
    if (m_srv->FaltanProgramas()) QSKIP(qPrintable(m_srv->Error()));
    QVERIFY2(m_srv->Valido(), qPrintable(m_srv->Error()));
  }

  void basesDeDatosEnElSocket() {
    ServidorPrueba& srv = *m_srv;
    QVERIFY2(srv.CrearBaseDatos(QStringLiteral("prueba")), qPrintable(srv.Error()));
    QVERIFY(!srv.CrearBaseDatos(QStringLiteral("prueba")));
    QVERIFY2(srv.Error().contains(QLatin1String("already exists")), qPrintable(srv.Error()));

    QString salida;
    QVERIFY2(srv.Ejecutar(QStringLiteral("prueba"), QStringLiteral("select 1"), &salida),
             qPrintable(srv.Error()));
    QCOMPARE(salida, QStringLiteral("1"));
    QVERIFY2(srv.Ejecutar(QStringLiteral("prueba"),
                          QStringLiteral("create table t (a int); insert into t values (1), (2); "
                                         "select a, a * 10 from t order by a"),
                          &salida),
             qPrintable(srv.Error()));
    QCOMPARE(salida, QStringLiteral("1|10\n2|20"));

    // The first error stops the statements and is told.
    QVERIFY(!srv.Ejecutar(QStringLiteral("prueba"),
                          QStringLiteral("select * from no_existe; insert into t values (3)")));
    QVERIFY2(srv.Error().contains(QLatin1String("no_existe")), qPrintable(srv.Error()));
    QVERIFY(
        srv.Ejecutar(QStringLiteral("prueba"), QStringLiteral("select count(*) from t"), &salida));
    QCOMPARE(salida, QStringLiteral("2"));

    // A name that needs quoting in SQL and encoding in a URI reaches the server whole.
    const QString rara = QStringLiteral("año 2024/'b'=c&d?");
    QVERIFY2(srv.CrearBaseDatos(rara), qPrintable(srv.Error()));
    QVERIFY2(srv.Ejecutar(rara, QStringLiteral("select current_database()"), &salida),
             qPrintable(srv.Error()));
    QCOMPARE(salida, rara);

    // A database is dropped even while a client is still on it.
    QProcess abierto;
    abierto.start(srv.Programa(QStringLiteral("psql")), {QStringLiteral("-X"), QStringLiteral("-q"),
                                                         QStringLiteral("-d"), srv.Uri(rara)});
    QVERIFY(abierto.waitForStarted());
    abierto.write("select 'dentro';\n");
    QVERIFY(abierto.waitForReadyRead(30000));
    QVERIFY2(srv.BorrarBaseDatos(rara), qPrintable(srv.Error()));
    abierto.closeWriteChannel();
    QVERIFY(abierto.waitForFinished(30000));
    QVERIFY(!srv.Ejecutar(rara, QStringLiteral("select 1")));
    QVERIFY2(srv.Error().contains(QLatin1String("does not exist")), qPrintable(srv.Error()));
    QVERIFY(!srv.BorrarBaseDatos(rara));
  }

  // Uri() as a client of another user would use it: the socket's folder, the port, the user
  // and the extra parameters all arrive.
  void uriDelSocket() {
    const Respuesta r = Cliente(
        *m_srv,
        m_srv->Uri(QStringLiteral("postgres"), QStringLiteral("application_name=uri_socket")),
        QStringLiteral("select current_user, current_setting('application_name'), "
                       "inet_server_addr() is null"));
    QVERIFY2(r.ok, qPrintable(r.errores));
    QCOMPARE(r.salida, QStringLiteral("karvolenta|uri_socket|t"));
  }

  void tcpConTls_data() {
    QTest::addColumn<QString>("sslmode");
    QTest::addColumn<int>("clave");         // 0 the right one, 1 a wrong one, 2 none
    QTest::addColumn<QString>("esperado");  // what the query gives, or a piece of the refusal
    QTest::newRow("require") << QStringLiteral("require") << 0 << QStringLiteral("t");
    QTest::newRow("verify-full with its certificate")
        << QStringLiteral("verify-full") << 0 << QStringLiteral("t");
    QTest::newRow("without TLS the query tells")
        << QStringLiteral("disable") << 0 << QStringLiteral("f");
    QTest::newRow("wrong password")
        << QStringLiteral("require") << 1 << QStringLiteral("password authentication failed");
    QTest::newRow("no password") << QStringLiteral("require") << 2
                                 << QStringLiteral("no password supplied");
  }
  void tcpConTls() {
    QFETCH(QString, sslmode);
    QFETCH(int, clave);
    QFETCH(QString, esperado);
    const QString dada = clave == 0   ? m_srv->Clave()
                         : clave == 1 ? m_srv->Clave() + QStringLiteral("x")
                                      : QString();
    const Respuesta r =
        Cliente(*m_srv, m_srv->UriTcp(QStringLiteral("postgres"), sslmode),
                QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"), dada);
    if (clave == 0) {
      QVERIFY2(r.ok, qPrintable(r.errores));
      QCOMPARE(r.salida, esperado);
    } else {
      QVERIFY(!r.ok);
      QVERIFY2(r.errores.contains(esperado), qPrintable(r.errores));
    }
  }

  void pararYReanudar() {
    ServidorPrueba& srv = *m_srv;
    QVERIFY2(
        srv.Ejecutar(QStringLiteral("postgres"), QStringLiteral("create table antes (a int); "
                                                                "insert into antes values (7)")),
        qPrintable(srv.Error()));
    const QList<ProcesoVisto> procesos = ProcesosDelServidor(srv.CarpetaDatos());
    QVERIFY(procesos.size() > 1);  // the postmaster and its workers

    srv.Parar();
    QVERIFY(!srv.Valido());
    QVERIFY(Terminados(procesos));
    QVERIFY(!QFileInfo::exists(srv.CarpetaDatos() + QStringLiteral("/postmaster.pid")));
    const Respuesta caido =
        Cliente(srv, srv.Uri(QStringLiteral("postgres")), QStringLiteral("select 1"));
    QVERIFY(!caido.ok);

    QVERIFY2(srv.Reanudar(), qPrintable(srv.Error()));
    QString salida;
    QVERIFY2(
        srv.Ejecutar(QStringLiteral("postgres"), QStringLiteral("select a from antes"), &salida),
        qPrintable(srv.Error()));
    QCOMPARE(salida, QStringLiteral("7"));
    const Respuesta tcp =
        Cliente(srv, srv.UriTcp(QStringLiteral("postgres"), QStringLiteral("require")),
                QStringLiteral("select 1"), srv.Clave());
    QVERIFY2(tcp.ok, qPrintable(tcp.errores));
  }

  // A test that crashes or is killed never reaches a destructor: its server must go anyway.
  void procesoMuertoNoDejaServidor() {
#ifndef Q_OS_LINUX
    QSKIP("looks at the processes through /proc");
#else
    // The server outlives its killed parent for a moment; as this process's orphan it is
    // reaped here instead of lingering as a zombie of a container's init.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    QProcess ayudante;
    ayudante.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_servidorprueba"));
    QVERIFY(ayudante.waitForStarted());
    while (!ayudante.canReadLine() && ayudante.state() == QProcess::Running)
      ayudante.waitForReadyRead(1000);
    if (!ayudante.canReadLine()) {
      ayudante.waitForFinished();
      if (ayudante.exitCode() == 4) QSKIP("PostgreSQL is not installed");
      QFAIL(ayudante.readAllStandardError().constData());
    }
    const QString carpeta = QFile::decodeName(ayudante.readLine().trimmed());
    const QString datos = carpeta + QStringLiteral("/datos");
    const QList<ProcesoVisto> procesos = ProcesosDelServidor(datos);
    QVERIFY(procesos.size() > 1);

    const pid_t postmaster = pid_t(procesos.first().pid);
    const auto esperar = [&](int ms) {
      QElapsedTimer reloj;
      reloj.start();
      for (;;) {
        ::waitpid(postmaster, nullptr, WNOHANG);
        if (Terminados(procesos)) return true;
        if (reloj.elapsed() > ms) return false;
        QTest::qWait(20);
      }
    };
    ayudante.kill();
    QVERIFY(ayudante.waitForFinished());
    const bool terminados = esperar(30000);
    if (!terminados) {  // not left running for the tests that come after
      ::kill(postmaster, SIGQUIT);
      esperar(30000);
    }
    QDir(carpeta).removeRecursively();
    QVERIFY(terminados);
#endif
  }

  // Last: the shared server goes with its object.
  void alDestruirNoQuedaNada() {
    const QList<ProcesoVisto> procesos = ProcesosDelServidor(m_srv->CarpetaDatos());
    QVERIFY(procesos.size() > 1);
    const QString carpeta = m_srv->CarpetaSocket();
    m_srv.reset();
    QVERIFY(Terminados(procesos));
    QVERIFY(!QFileInfo::exists(carpeta));
  }
};

QTEST_MAIN(TstServidorPrueba)
#include "tst_servidorprueba.moc"
