#include "support/ServidorPrueba.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

const QString kUsuario = QStringLiteral("karvolenta");
const QString kVersionPreferida = QStringLiteral("15");
const QStringList kProgramas = {QStringLiteral("initdb"),   QStringLiteral("postgres"),
                                QStringLiteral("pg_ctl"),   QStringLiteral("psql"),
                                QStringLiteral("createdb"), QStringLiteral("dropdb")};
// Long enough for initdb on a busy machine; a hung program is ended after it.
constexpr int kMsPrograma = 120000;
constexpr int kMsArranque = 60000;
constexpr int kIntentosPuerto = 8;
// What the last lines of a log can tell about a failure, without flooding the test's output.
constexpr qsizetype kColaRegistro = 4000;

QString Codificar(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// A value for postgresql.conf.
QString Citar(QString s) {
  return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Letters and digits that cannot be mistaken for one another when a test prints them.
QString ClaveAlAzar() {
  static const QString letras =
      QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  QString clave;
  for (int i = 0; i < 24; ++i)
    clave += letras.at(int(QRandomGenerator::system()->bounded(quint32(letras.size()))));
  return clave;
}

// A port nothing listens on now. Another process may take it before the server binds it;
// ArrancarPostgres tells that apart and the start tries another.
int PuertoLibre() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  const int puerto = s.serverPort();
  s.close();
  return puerto;
}

QString Cola(const QString& texto) {
  return texto.size() > kColaRegistro ? texto.right(kColaRegistro) : texto;
}

// What every PostgreSQL program runs with: the caller's PGHOST, PGUSER, PGPASSWORD,
// PGSSLMODE ... must not steer them, messages are in English whatever the test's locale (a
// start tells a taken port by its message), and HOME is the server's folder (nobody's own
// home does not exist, and the caller's may hold a .psqlrc or .pgpass).
QProcessEnvironment Entorno(const QString& carpeta) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  const QStringList claves = e.keys();
  for (const QString& k : claves)
    if (k.startsWith(QLatin1String("PG"))) e.remove(k);
  e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  e.insert(QStringLiteral("HOME"), carpeta);
  return e;
}

// The server's data folder, by its temporary folder.
QString Datos(const QString& carpeta) { return carpeta + QStringLiteral("/datos"); }

// Every folder from the root down to `carpeta` lets `uid` pass, so the server's user can
// reach its own folder inside it.
bool Transitable(const QString& carpeta, unsigned uid) {
  QDir d(QFileInfo(carpeta).canonicalFilePath());
  if (d.path().isEmpty()) return false;
  for (;;) {
    const QFileInfo info(d.path());
    if (!info.permission(QFileDevice::ExeOther) && info.ownerId() != uid) return false;
    if (d.isRoot()) return true;
    d.cdUp();
  }
}

}  // namespace

ServidorPrueba::ServidorPrueba() {
  m_valido = Arrancar();
  if (!m_valido) Parar();
}

ServidorPrueba::~ServidorPrueba() { Parar(); }

QString ServidorPrueba::CarpetaSocket() const { return m_dir ? m_dir->path() : QString(); }

QString ServidorPrueba::CarpetaDatos() const { return m_dir ? Datos(m_dir->path()) : QString(); }

QString ServidorPrueba::Usuario() const { return kUsuario; }

QString ServidorPrueba::Certificado() const {
  return m_dir ? m_dir->filePath(QStringLiteral("servidor.crt")) : QString();
}

QString ServidorPrueba::Programa(const QString& nombre) const {
  return m_bin.isEmpty() ? QString() : m_bin + QLatin1Char('/') + nombre;
}

QString ServidorPrueba::Registro() const {
  return m_dir ? m_dir->filePath(QStringLiteral("postgres.log")) : QString();
}

bool ServidorPrueba::Arrancar() {
  if (!BuscarProgramas() || !PrepararCarpeta()) return false;
  m_clave = ClaveAlAzar();
  if (!Inicializar() || !CrearCertificado() || !Configurar()) return false;
  for (int intento = 0; intento < kIntentosPuerto; ++intento) {
    const int puerto = PuertoLibre();
    if (puerto == 0) {
      m_error = QStringLiteral("no TCP port can be bound on 127.0.0.1");
      return false;
    }
    switch (ArrancarPostgres(puerto)) {
      case Inicio::Listo:
        m_puerto = puerto;
        return true;
      case Inicio::PuertoOcupado:
        continue;
      case Inicio::Fallido:
        return false;
    }
  }
  m_error = QStringLiteral("every free port tried was taken before the server bound it");
  return false;
}

bool ServidorPrueba::BuscarProgramas() {
  // Debian keeps each major version apart; the one the program targets first, then any
  // other, newest first, then whatever PATH has (other systems).
  QStringList carpetas = {QStringLiteral("/usr/lib/postgresql/") + kVersionPreferida +
                          QStringLiteral("/bin")};
  QStringList versiones =
      QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  std::sort(versiones.begin(), versiones.end(),
            [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
  for (const QString& v : versiones)
    carpetas << QStringLiteral("/usr/lib/postgresql/") + v + QStringLiteral("/bin");
  const QString enPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
  if (!enPath.isEmpty()) carpetas << QFileInfo(enPath).absolutePath();
  for (const QString& c : std::as_const(carpetas)) {
    const bool completa = std::all_of(kProgramas.begin(), kProgramas.end(), [&](const QString& p) {
      return QFileInfo(c + QLatin1Char('/') + p).isExecutable();
    });
    if (completa) {
      m_bin = c;
      break;
    }
  }
  m_openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  QStringList faltan;
  if (m_bin.isEmpty())
    faltan << QStringLiteral("PostgreSQL (no folder with %1 in /usr/lib/postgresql/*/bin or PATH)")
                  .arg(kProgramas.join(QStringLiteral(", ")));
  if (m_openssl.isEmpty()) faltan << QStringLiteral("the openssl program");
  if (!faltan.isEmpty()) {
    m_faltanProgramas = true;
    m_error =
        QStringLiteral("not installed here: ") + faltan.join(QStringLiteral("; ")) +
        QStringLiteral(". scripts/setup.sh installs postgresql-15, which brings all of them.");
    return false;
  }
  return true;
}

bool ServidorPrueba::PrepararCarpeta() {
#ifdef Q_OS_UNIX
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) {
      m_error = QStringLiteral("running as root, and there is no user nobody to run PostgreSQL");
      return false;
    }
    if (m_setpriv.isEmpty()) {
      m_error = QStringLiteral(
          "running as root, and setpriv (util-linux) is missing to run "
          "PostgreSQL as nobody");
      return false;
    }
    m_comoOtro = true;
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
  }
#endif
  // The socket's path must fit in a sockaddr_un (107 bytes); a long TMPDIR gives way to /tmp.
  // As root the server's user must also be able to reach the folder.
  QStringList bases = {QDir::tempPath()};
  if (bases.first() != QLatin1String("/tmp")) bases << QStringLiteral("/tmp");
  for (const QString& base : std::as_const(bases)) {
    if (m_comoOtro && !Transitable(base, m_uid)) continue;
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/karvolenta-pg-XXXXXX"));
    if (!dir->isValid()) continue;
    if (QFile::encodeName(dir->path() + QStringLiteral("/.s.PGSQL.65535")).size() > 100) continue;
    m_dir = std::move(dir);
    break;
  }
  if (!m_dir) {
    m_error = QStringLiteral("no temporary folder with a short enough path%1 (TMPDIR=%2)")
                  .arg(m_comoOtro ? QStringLiteral(" that nobody can reach") : QString(),
                       QDir::tempPath());
    return false;
  }
  if (!Propiedad(m_dir->path())) {
    m_error = QStringLiteral("cannot give %1 to the server's user").arg(m_dir->path());
    return false;
  }
  return true;
}

bool ServidorPrueba::Propiedad(const QString& ruta) const {
#ifdef Q_OS_UNIX
  if (m_comoOtro) return ::chown(QFile::encodeName(ruta).constData(), m_uid, m_gid) == 0;
#else
  Q_UNUSED(ruta);
#endif
  return true;
}

bool ServidorPrueba::Inicializar() {
  // initdb reads the superuser's password from a file; it lives only while initdb runs.
  const QString fichero = m_dir->filePath(QStringLiteral("clave-inicial"));
  {
    QFile f(fichero);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(m_clave.toUtf8() + '\n') < 0) {
      m_error = QStringLiteral("cannot write %1").arg(fichero);
      return false;
    }
  }
  Propiedad(fichero);
  const Resultado r =
      Correr(Programa(QStringLiteral("initdb")),
             {QStringLiteral("--pgdata=") + CarpetaDatos(),
              QStringLiteral("--username=") + kUsuario, QStringLiteral("--encoding=UTF8"),
              QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth-local=trust"),
              QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--pwfile=") + fichero,
              QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
  QFile::remove(fichero);
  if (!r.ok) {
    m_error = QStringLiteral("initdb failed:\n") + r.salida + r.errores;
    return false;
  }
  return true;
}

bool ServidorPrueba::CrearCertificado() {
  const QString clave = m_dir->filePath(QStringLiteral("servidor.key"));
  // Made by the server's user, so the key is its own: postgres refuses a key that others can
  // read, or one owned by another user unless that user is root.
  const Resultado r =
      Correr(m_openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"), clave, QStringLiteral("-out"), Certificado(),
                         QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                         QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
  if (!r.ok) {
    m_error = QStringLiteral("openssl could not make the certificate:\n") + r.errores;
    return false;
  }
  if (!QFile::setPermissions(clave, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      !Propiedad(clave) || !Propiedad(Certificado())) {
    m_error = QStringLiteral("cannot restrict %1 to the server's user").arg(clave);
    return false;
  }
  return true;
}

bool ServidorPrueba::Configurar() {
  QFile conf(CarpetaDatos() + QStringLiteral("/postgresql.conf"));
  const QString lineas =
      QStringLiteral(
          "\n# A test's own server, reached from this machine only. What it commits outlives a\n"
          "# crash or an immediate stop of the server (tests stop and start it again), not one\n"
          "# of the machine: no fsync, no full pages, but commits wait for their WAL write.\n"
          "listen_addresses = '127.0.0.1'\n"
          "unix_socket_directories = %1\n"
          "ssl = on\n"
          "ssl_cert_file = %2\n"
          "ssl_key_file = %3\n"
          "fsync = off\n"
          "full_page_writes = off\n"
          "shared_buffers = 16MB\n"
          "max_connections = 50\n"
          "huge_pages = off\n")
          .arg(Citar(CarpetaSocket()), Citar(Certificado()),
               Citar(m_dir->filePath(QStringLiteral("servidor.key"))));
  if (!conf.open(QIODevice::Append) || conf.write(lineas.toUtf8()) < 0) {
    m_error = QStringLiteral("cannot write %1").arg(conf.fileName());
    return false;
  }
  return true;
}

ServidorPrueba::Inicio ServidorPrueba::ArrancarPostgres(int puerto) {
  const qint64 inicioRegistro = QFileInfo(Registro()).size();
  m_postgres = std::make_unique<QProcess>();
  m_postgres->setProcessEnvironment(Entorno(CarpetaSocket()));
  m_postgres->setWorkingDirectory(CarpetaSocket());
  m_postgres->setStandardInputFile(QProcess::nullDevice());
  m_postgres->setStandardOutputFile(Registro(), QIODevice::Append);
  m_postgres->setStandardErrorFile(Registro(), QIODevice::Append);
  QStringList args = {Programa(QStringLiteral("postgres")), QStringLiteral("-D"), CarpetaDatos(),
                      QStringLiteral("-p"), QString::number(puerto)};
  if (!m_setpriv.isEmpty()) {
    // setpriv execs postgres in place: the server is this process's child, and the kernel
    // sends it an immediate shutdown (SIGQUIT) when the thread that started it ends.
    args = ComoServidor(m_setpriv, QStringList{QStringLiteral("--pdeathsig"),
                                               QStringLiteral("QUIT"), QStringLiteral("--")} +
                                       args);
  }
  m_postgres->start(args.first(), args.mid(1));
  if (!m_postgres->waitForStarted(10000)) {
    m_error = QStringLiteral("cannot start postgres: ") + m_postgres->errorString();
    return Inicio::Fallido;
  }
  const QString pid = QString::number(m_postgres->processId());
  QElapsedTimer reloj;
  reloj.start();
  // postmaster.pid names the postmaster on its first line and, once it takes connections on
  // every socket, says "ready" on its eighth.
  while (reloj.elapsed() < kMsArranque && m_postgres->state() != QProcess::NotRunning) {
    QFile f(CarpetaDatos() + QStringLiteral("/postmaster.pid"));
    if (f.open(QIODevice::ReadOnly)) {
      const QStringList lineas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
      if (lineas.size() > 7 && lineas.at(0).trimmed() == pid &&
          lineas.at(7).trimmed() == QLatin1String("ready"))
        return Inicio::Listo;
    }
    m_postgres->waitForFinished(25);
  }
  const bool termino = m_postgres->state() == QProcess::NotRunning;
  Parar();
  QString registro;
  QFile f(Registro());
  if (f.open(QIODevice::ReadOnly) && f.seek(inicioRegistro))
    registro = QString::fromUtf8(f.readAll());
  if (termino && registro.contains(QLatin1String("Address already in use")))
    return Inicio::PuertoOcupado;
  m_error = (termino ? QStringLiteral("postgres ended at start on port %1:\n")
                     : QStringLiteral("postgres did not become ready on port %1 in time:\n"))
                .arg(puerto) +
            Cola(registro);
  return Inicio::Fallido;
}

void ServidorPrueba::Parar() {
  m_valido = false;
  if (!m_postgres) return;
  if (m_postgres->state() != QProcess::NotRunning) {
#ifdef Q_OS_UNIX
    // What pg_ctl stop -m immediate sends: the postmaster ends its children, waits for them and
    // removes postmaster.pid. The process is postgres itself (setpriv executed it in place).
    ::kill(pid_t(m_postgres->processId()), SIGQUIT);
    if (!m_postgres->waitForFinished(30000)) {
      m_postgres->kill();
      m_postgres->waitForFinished(10000);
    }
#else
    m_postgres->kill();
    m_postgres->waitForFinished(10000);
#endif
  }
  m_postgres.reset();
}

bool ServidorPrueba::Reanudar() {
  if (m_valido) return true;
  if (!m_dir || m_puerto == 0) {
    m_error = QStringLiteral("the server never started");
    return false;
  }
  // The URIs handed out name this port: another one would not do.
  const Inicio inicio = ArrancarPostgres(m_puerto);
  if (inicio == Inicio::PuertoOcupado)
    m_error = QStringLiteral("port %1 was taken while the server was stopped").arg(m_puerto);
  m_valido = inicio == Inicio::Listo;
  return m_valido;
}

QStringList ServidorPrueba::ComoServidor(const QString& programa, const QStringList& args) const {
  if (!m_comoOtro) return QStringList{programa} + args;
  QStringList r = {m_setpriv, QStringLiteral("--reuid=%1").arg(m_uid),
                   QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--clear-groups")};
  if (programa != m_setpriv) r << QStringLiteral("--") << programa;
  return r + args;
}

ServidorPrueba::Resultado ServidorPrueba::Correr(const QString& programa,
                                                 const QStringList& args) const {
  Resultado r;
  const QStringList todo = ComoServidor(programa, args);
  QProcess p;
  p.setProcessEnvironment(Entorno(CarpetaSocket()));
  // The server's user may not be able to enter the caller's folder.
  p.setWorkingDirectory(CarpetaSocket());
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(todo.first(), todo.mid(1));
  if (!p.waitForStarted(10000)) {
    r.errores = QStringLiteral("cannot start %1: %2").arg(programa, p.errorString());
    return r;
  }
  const bool termino = p.waitForFinished(kMsPrograma);
  if (!termino) {
    p.kill();
    p.waitForFinished(10000);
    r.errores = QStringLiteral("%1 did not end in %2 s\n")
                    .arg(programa, QString::number(kMsPrograma / 1000));
  }
  r.salida = QString::fromUtf8(p.readAllStandardOutput());
  r.errores += QString::fromUtf8(p.readAllStandardError());
  r.ok = termino && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return r;
}

QStringList ServidorPrueba::Conexion() const {
  return {QStringLiteral("--host=") + CarpetaSocket(),
          QStringLiteral("--port=") + QString::number(m_puerto),
          QStringLiteral("--username=") + kUsuario, QStringLiteral("--no-password")};
}

bool ServidorPrueba::CrearBaseDatos(const QString& nombre) {
  if (!m_valido) {
    m_error = QStringLiteral("the server is not running");
    return false;
  }
  const Resultado r =
      Correr(Programa(QStringLiteral("createdb")), Conexion() << QStringLiteral("--") << nombre);
  if (!r.ok) m_error = QStringLiteral("createdb %1: %2").arg(nombre, r.errores);
  return r.ok;
}

bool ServidorPrueba::BorrarBaseDatos(const QString& nombre) {
  if (!m_valido) {
    m_error = QStringLiteral("the server is not running");
    return false;
  }
  const Resultado r =
      Correr(Programa(QStringLiteral("dropdb")),
             Conexion() << QStringLiteral("--force") << QStringLiteral("--") << nombre);
  if (!r.ok) m_error = QStringLiteral("dropdb %1: %2").arg(nombre, r.errores);
  return r.ok;
}

bool ServidorPrueba::Ejecutar(const QString& base, const QString& sql, QString* salida) {
  if (salida) salida->clear();
  if (!m_valido) {
    m_error = QStringLiteral("the server is not running");
    return false;
  }
  // The database goes in as a URI: a name given to -d that holds '=' would be read as a
  // connection string.
  const Resultado r = Correr(
      Programa(QStringLiteral("psql")),
      {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
       QStringLiteral("-w"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
       QStringLiteral("-d"), Uri(base), QStringLiteral("-c"), sql});
  if (salida) {
    *salida = r.salida;
    if (salida->endsWith(QLatin1Char('\n'))) salida->chop(1);
  }
  if (!r.ok) m_error = QStringLiteral("psql: ") + r.errores;
  return r.ok;
}

// Built by joining, not by QString::arg: a percent-encoded path holds "%2F", which a later arg()
// would take for a place marker.
QString ServidorPrueba::Uri(const QString& base, const QString& extra) const {
  QString uri = QStringLiteral("postgresql:///") + Codificar(base) + QStringLiteral("?host=") +
                Codificar(CarpetaSocket()) + QStringLiteral("&port=") + QString::number(m_puerto) +
                QStringLiteral("&user=") + Codificar(kUsuario);
  if (!extra.isEmpty()) uri += QLatin1Char('&') + extra;
  return uri;
}

QString ServidorPrueba::UriTcp(const QString& base, const QString& sslmode) const {
  return QStringLiteral("postgresql://") + Codificar(kUsuario) + QStringLiteral("@127.0.0.1:") +
         QString::number(m_puerto) + QLatin1Char('/') + Codificar(base) +
         QStringLiteral("?sslmode=") + Codificar(sslmode) + QStringLiteral("&sslrootcert=") +
         Codificar(Certificado());
}
