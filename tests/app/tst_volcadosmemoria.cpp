// The running program leaves no image of its memory: its core file limit is 0, soft and hard,
// and it is not dumpable. Both are read from outside, as the system shows them, while the
// program waits at its first start's language chooser: the limits in /proc/<pid>/limits, and
// the dumpable state in the owner of the files in /proc/<pid>, which the system gives to the
// superuser for a process that is not dumpable. A program of the same user that does nothing
// of the kind shows the other side of both, so that the test tells one from the other.
//
// The superuser's processes are all the superuser's: run as root, the test starts both programs
// as the user "nobody", in a home of that user's.

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include "app/InstanciaUnica.h"
#include "support/Entorno.h"

namespace {

constexpr uid_t Nadie = 65534;

// "Max core file size" of a process: soft and hard, -1 for unlimited; {-2, -2} when unread.
QPair<qint64, qint64> LimiteVolcado(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/limits").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {-2, -2};
  for (const QByteArray& linea : f.readAll().split('\n')) {
    if (!linea.startsWith("Max core file size")) continue;
    const QList<QByteArray> partes = linea.mid(18).simplified().split(' ');
    if (partes.size() < 2) break;
    const auto valor = [](const QByteArray& p) {
      return p == "unlimited" ? qint64(-1) : p.toLongLong();
    };
    return {valor(partes.at(0)), valor(partes.at(1))};
  }
  return {-2, -2};
}

qint64 Propietario(qint64 pid) {
  struct stat st {};
  if (::stat(QFile::encodeName(QStringLiteral("/proc/%1/status").arg(pid)).constData(), &st) != 0)
    return -1;
  return qint64(st.st_uid);
}

// Whether the program answers on its single-instance socket: it is past its first lines and in
// its event loop.
bool Responde() {
  QLocalSocket s;
  s.connectToServer(InstanciaUnica::Nombre());
  if (!s.waitForConnected(1000)) return false;
  s.write("al-frente\n");
  s.waitForBytesWritten(1000);
  return s.waitForReadyRead(5000) && s.readAll().contains("hecho");
}

}  // namespace

class TstVolcadosMemoria : public QObject {
  Q_OBJECT
 private slots:
  void sinVolcados_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<bool>("esElPrograma");
    QTest::newRow("karvolenta") << QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/../karvolenta")
                                << QStringList() << true;
    QTest::newRow("otro programa") << QStandardPaths::findExecutable(QStringLiteral("sleep"))
                                   << QStringList{QStringLiteral("300")} << false;
  }
  void sinVolcados() {
    QFETCH(QString, programa);
    QFETCH(QStringList, argumentos);
    QFETCH(bool, esElPrograma);
#ifndef Q_OS_LINUX
    QSKIP("the system shows a process's limits and owner in /proc on Linux");
#else
    const bool superusuario = ::geteuid() == 0;
    rlimit propio{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &propio), 0);
    if (!superusuario && propio.rlim_max == 0)
      QSKIP("core files are already off for this session: nothing would tell");
    EntornoPrueba entorno;
    if (superusuario) {
      QDirIterator it(entorno.Carpeta(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
      QCOMPARE(::chown(QFile::encodeName(entorno.Carpeta()).constData(), Nadie, Nadie), 0);
      while (it.hasNext())
        QCOMPARE(::chown(QFile::encodeName(it.next()).constData(), Nadie, Nadie), 0);
    }
    const uid_t usuario = superusuario ? Nadie : ::getuid();

    QProcess p;
    QProcessEnvironment entornoHijo = QProcessEnvironment::systemEnvironment();
    entornoHijo.insert(QStringLiteral("HOME"), entorno.Carpeta());
    entornoHijo.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       entorno.Carpeta() + QStringLiteral("/config"));
    entornoHijo.insert(QStringLiteral("XDG_DATA_HOME"),
                       entorno.Carpeta() + QStringLiteral("/share"));
    entornoHijo.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    entornoHijo.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(entornoHijo);
    // Core files allowed as far as this session allows them, so that the program is the one
    // that turns them off.
    p.setChildProcessModifier([superusuario] {
      rlimit limite{};
      ::getrlimit(RLIMIT_CORE, &limite);
      if (superusuario) limite = {RLIM_INFINITY, RLIM_INFINITY};
      limite.rlim_cur = limite.rlim_max;
      ::setrlimit(RLIMIT_CORE, &limite);
      if (superusuario &&
          (::setgroups(0, nullptr) != 0 || ::setgid(Nadie) != 0 || ::setuid(Nadie) != 0))
        ::_exit(127);
    });
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(programa, argumentos);
    QVERIFY(p.waitForStarted());
    const auto terminar = qScopeGuard([&p] {
      p.kill();
      p.waitForFinished(30000);
    });
    const qint64 pid = p.processId();
    if (esElPrograma) QTRY_VERIFY_WITH_TIMEOUT(Responde(), 60000);
    QCOMPARE(p.state(), QProcess::Running);

    const QPair<qint64, qint64> limite = LimiteVolcado(pid);
    const qint64 permitido =
        superusuario || propio.rlim_max == RLIM_INFINITY ? -1 : qint64(propio.rlim_max);
    if (esElPrograma) {
      QCOMPARE(limite, (QPair<qint64, qint64>{0, 0}));
      QCOMPARE(Propietario(pid), qint64(0));
    } else {
      QCOMPARE(limite, (QPair<qint64, qint64>{permitido, permitido}));
      QCOMPARE(Propietario(pid), qint64(usuario));
    }
#endif
  }
};

QTEST_MAIN(TstVolcadosMemoria)
#include "tst_volcadosmemoria.moc"
