// Who may read what the program makes for the user: in the user's own folder nobody else, in a
// folder others share what that folder gives them (its group, its permissions), in a scratch
// folder everybody writes nobody else again. And the private temporary folder: what an earlier
// run left there goes at the next start, never while another program still uses it.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/FicherosPrivados.h"
#include "support/Ficheros.h"

namespace {

// The mode bits as the system's tools show them, setgid and sticky included; -1 when missing.
int Modo(const QString& ruta) {
  struct stat st {};
  if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

qint64 Grupo(const QString& ruta) {
  struct stat st {};
  if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0) return -1;
  return qint64(st.st_gid);
}

// A group the files would not get on their own: another than the user's, where the user may
// give it (the superuser may give any); otherwise the user's own.
gid_t OtroGrupo() {
  if (::geteuid() == 0) {
    for (const char* nombre : {"users", "nogroup", "staff"})
      if (const group* g = ::getgrnam(nombre); g && g->gr_gid != ::getegid()) return g->gr_gid;
  }
  return ::getegid();
}

constexpr uid_t Nadie = 65534;

}  // namespace

class TstFicherosPrivados : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The system's usual default: what a file gets before it is made the user's.
    ::umask(022);
  }

  void cleanup() {
    if (m_habiaTmp)
      qputenv("TMPDIR", m_tmp);
    else
      qunsetenv("TMPDIR");
  }

  void permisosSegunCarpeta_data() {
    QTest::addColumn<int>("modoCarpeta");
    QTest::addColumn<bool>("deOtro");          // the folder belongs to another user
    QTest::addColumn<bool>("grupoOtro");       // the folder's group is another than the user's
    QTest::addColumn<int>("modoFichero");      // what a new file gets
    QTest::addColumn<int>("modoSubcarpeta");   // and a new folder
    QTest::addColumn<bool>("grupoDeCarpeta");  // both take the folder's group
    QTest::newRow("propia y cerrada") << 0700 << false << false << 0600 << 0700 << false;
    QTest::newRow("propia, que todos leen") << 0755 << false << false << 0600 << 0700 << false;
    QTest::newRow("del grupo, setgid y con escritura")
        << 02770 << false << true << 0660 << 02770 << true;
    QTest::newRow("del grupo, con escritura sin setgid")
        << 0770 << false << true << 0660 << 0770 << true;
    QTest::newRow("setgid sin escritura del grupo")
        << 02750 << false << true << 0640 << 02750 << true;
    QTest::newRow("de otro usuario") << 0755 << true << true << 0644 << 0755 << true;
    QTest::newRow("de todos, sin sticky") << 0777 << false << false << 0666 << 0777 << true;
    QTest::newRow("de todos con sticky, como /tmp")
        << 01777 << true << false << 0600 << 0700 << false;
  }
  // A file (opened, and by its path), a file saved through QSaveFile, and a folder, each made
  // with the system's default permissions and then given the folder's.
  void permisosSegunCarpeta() {
    QFETCH(int, modoCarpeta);
    QFETCH(bool, deOtro);
    QFETCH(bool, grupoOtro);
    QFETCH(int, modoFichero);
    QFETCH(int, modoSubcarpeta);
    QFETCH(bool, grupoDeCarpeta);
    if (deOtro && ::geteuid() != 0) QSKIP("only the superuser makes a folder of another user");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString carpeta = base.filePath(QStringLiteral("carpeta"));
    QVERIFY(QDir().mkdir(carpeta));
    const gid_t grupo = grupoOtro ? OtroGrupo() : ::getegid();
    QCOMPARE(::chown(QFile::encodeName(carpeta).constData(), deOtro ? Nadie : ::geteuid(), grupo),
             0);
    QCOMPARE(::chmod(QFile::encodeName(carpeta).constData(), mode_t(modoCarpeta)), 0);
    const qint64 grupoEsperado = grupoDeCarpeta ? qint64(grupo) : qint64(::getegid());

    const PermisosNuevos p = PermisosEnCarpeta(carpeta);
    QCOMPARE(p.Compartida, grupoDeCarpeta);

    const QString abierto = QDir(carpeta).filePath(QStringLiteral("abierto.pdf"));
    {
      QFile f(abierto);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
      QVERIFY(AplicarPermisosCarpeta(f));
      QCOMPARE(f.write("%PDF"), 4);
    }
    QCOMPARE(Modo(abierto), modoFichero);
    QCOMPARE(Grupo(abierto), grupoEsperado);

    const QString porRuta = QDir(carpeta).filePath(QStringLiteral("BDDKarvolenta.mdb"));
    QVERIFY(Escribir(porRuta, QByteArray()));
    QCOMPARE(Modo(porRuta), 0644);
    QVERIFY(AplicarPermisosCarpeta(porRuta));
    QCOMPARE(Modo(porRuta), modoFichero);
    QCOMPARE(Grupo(porRuta), grupoEsperado);

    const QString guardado = QDir(carpeta).filePath(QStringLiteral("informe.txt"));
    {
      QSaveFile f(guardado);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QVERIFY(AplicarPermisosCarpeta(f));
      QCOMPARE(f.write("informe"), 7);
      QVERIFY(f.commit());
    }
    QCOMPARE(Modo(guardado), modoFichero);
    QCOMPARE(Grupo(guardado), grupoEsperado);

    const QString subcarpeta = QDir(carpeta).filePath(QStringLiteral("Karvolenta-copia"));
    QVERIFY(QDir().mkdir(subcarpeta));
    QVERIFY(AplicarPermisosCarpeta(subcarpeta));
    QCOMPARE(Modo(subcarpeta), modoSubcarpeta);
    QCOMPARE(Grupo(subcarpeta), grupoEsperado);
  }

  // A file the user had, saved over, keeps what the user had given it.
  void ficheroSustituidoConservaLosSuyos() {
    QTemporaryDir base;
    const QString ruta = base.filePath(QStringLiteral("exportado.jpg"));
    QVERIFY(Escribir(ruta, "antes"));
    QVERIFY(::chmod(QFile::encodeName(ruta).constData(), 0640) == 0);
    QSaveFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(AplicarPermisosCarpeta(f));
    QCOMPARE(f.write("despues"), 7);
    QVERIFY(f.commit());
    QCOMPARE(Modo(ruta), 0640);
    QCOMPARE(Leer(ruta), QByteArray("despues"));
  }

  // A link where the file should be is not followed: what it points to keeps its permissions.
  void enlaceNoSeSigue() {
    QTemporaryDir base;
    const QString otro = base.filePath(QStringLiteral("de-otro.txt"));
    QVERIFY(Escribir(otro, "x"));
    QVERIFY(::chmod(QFile::encodeName(otro).constData(), 0644) == 0);
    const QString enlace = base.filePath(QStringLiteral("BDDKarvolenta.mdb"));
    QVERIFY(QFile::link(otro, enlace));
    QVERIFY(!AplicarPermisosCarpeta(enlace));
    QCOMPARE(Modo(otro), 0644);
  }

  // What an earlier run left goes, the folder and what links point to stay; the process's
  // temporary files go there from then on.
  void restosDeOtraEjecucion() {
    GuardarTmp();
    QTemporaryDir base;
    const QString temp = base.filePath(QStringLiteral("temp"));
    QVERIFY(CrearCarpetaPrivada(temp));
    const QString fuera = base.filePath(QStringLiteral("fuera"));
    QVERIFY(QDir().mkdir(fuera));
    QVERIFY(Escribir(fuera + QStringLiteral("/conservado.jpg"), "x"));
    QVERIFY(Escribir(temp + QStringLiteral("/imgtemp.jpg"), "pagina"));
    QVERIFY(Escribir(temp + QStringLiteral("/.oculto"), "x"));
    QVERIFY(QDir().mkpath(temp + QStringLiteral("/paginas-abc123/dentro")));
    QVERIFY(Escribir(temp + QStringLiteral("/paginas-abc123/dentro/guardada-1.img"), "pagina"));
    QVERIFY(QFile::link(fuera, temp + QStringLiteral("/enlace")));

    QVERIFY(ReservarCarpetaTemporal(temp));
    QCOMPARE(
        QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral(".en-uso")});
    QCOMPARE(Modo(temp), 0700);
    QCOMPARE(Leer(fuera + QStringLiteral("/conservado.jpg")), QByteArray("x"));
    QCOMPARE(QDir::tempPath(), QDir(temp).canonicalPath());
    QTemporaryFile propio;
    QVERIFY(propio.open());
    QCOMPARE(QFileInfo(propio.fileName()).absolutePath(), QDir(temp).canonicalPath());
  }

  // Another program holding the folder keeps its files: nothing goes until it has ended, and
  // then at the next start.
  void otroProgramaEnMarcha() {
    GuardarTmp();
    QTemporaryDir base;
    const QString temp = base.filePath(QStringLiteral("temp"));
    QVERIFY(CrearCarpetaPrivada(temp));
    QProcess otro;
    otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_carpetatemporal"),
               {temp});
    QVERIFY(otro.waitForStarted());
    QVERIFY(otro.waitForReadyRead(30000));
    QCOMPARE(otro.readLine().trimmed(), QByteArray("reservada"));
    QVERIFY(Escribir(temp + QStringLiteral("/imgtemp.jpg"), "la suya"));

    QVERIFY(!ReservarCarpetaTemporal(temp));
    QCOMPARE(Leer(temp + QStringLiteral("/imgtemp.jpg")), QByteArray("la suya"));

    otro.write("fin\n");
    QVERIFY(otro.waitForFinished(30000));
    QCOMPARE(otro.exitCode(), 0);
    QVERIFY(ReservarCarpetaTemporal(temp));
    QVERIFY(!QFileInfo::exists(temp + QStringLiteral("/imgtemp.jpg")));
  }

  // A program that died holding it (killed, or crashed) holds it no longer.
  void otroProgramaMuerto() {
    GuardarTmp();
    QTemporaryDir base;
    const QString temp = base.filePath(QStringLiteral("temp"));
    QVERIFY(CrearCarpetaPrivada(temp));
    QProcess otro;
    otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_carpetatemporal"),
               {temp});
    QVERIFY(otro.waitForStarted());
    QVERIFY(otro.waitForReadyRead(30000));
    QCOMPARE(otro.readLine().trimmed(), QByteArray("reservada"));
    QVERIFY(Escribir(temp + QStringLiteral("/imgtemp.jpg"), "la suya"));
    otro.kill();
    QVERIFY(otro.waitForFinished(30000));
    QVERIFY(ReservarCarpetaTemporal(temp));
    QVERIFY(!QFileInfo::exists(temp + QStringLiteral("/imgtemp.jpg")));
  }

 private:
  void GuardarTmp() {
    m_habiaTmp = qEnvironmentVariableIsSet("TMPDIR");
    m_tmp = qgetenv("TMPDIR");
  }
  bool m_habiaTmp = false;
  QByteArray m_tmp;
};

QTEST_MAIN(TstFicherosPrivados)
#include "tst_ficherosprivados.moc"
