// Backups and their restore on real encrypted files: what a backup holds and how it is keyed,
// the volumes a second backup does not copy again, a backup taken while another process writes,
// a restore that refuses a backup that is not whole, one that puts back what it replaced when
// the restored archive fails its check, and the command line's --check, --backup and --restore.

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/CopiaFicheros.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "support/ServidorPrueba.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Plain concatenation, so RutaVolumenes() must already end in a separator. The tests rely on
// number 0 giving Imagen0.mdb, the name they look for inside a backup.
QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

void Documento(qint64 id, int volumen, const QByteArray& imagen) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, basedocumento) "
                     "values (?, 'doc', 1, ?)"),
      {id, NombreVolumen(volumen)}));
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(volumen)), bd::Apertura::Abierta);
  QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                     {id, ImagenGuardada(v, id, 1, imagen)}));
}

QMap<QString, QByteArray> Huellas(const QString& carpeta) {
  QMap<QString, QByteArray> r;
  for (const QString& n : QDir(carpeta).entryList(QDir::Files))
    r.insert(n,
             QCryptographicHash::hash(Leer(QDir(carpeta).filePath(n)), QCryptographicHash::Sha256));
  return r;
}

QList<qint64> Codigos() {
  QList<qint64> r;
  bd::Consulta c =
      Conexion.Seleccionar(QStringLiteral("select iddocumento from documentos order by 1"));
  for (; c.Valida() && !c.Fin(); c.Siguiente()) r.append(c.Valor(0).toLongLong());
  return r;
}

// The file's inode: what tells a hard link to the same file from a copy of it.
ino_t Nodo(const QString& ruta) {
  struct stat s {};
  return ::stat(QFile::encodeName(ruta).constData(), &s) == 0 ? s.st_ino : 0;
}

// One bit of the file turned at `desde` (from its end when negative), as a disk's fault turns
// it. With `fecha`, the file keeps its modification time, as it does when the disk rots it;
// without, it is as a program that wrote into it leaves it.
bool GirarBit(const QString& ruta, qint64 desde, bool fecha) {
  std::error_code ec;
  const auto ruta16 = std::filesystem::path(ruta.toStdU16String());
  const auto antes = std::filesystem::last_write_time(ruta16, ec);
  if (ec) return false;
  QFile f(ruta);
  if (!f.open(QIODevice::ReadWrite)) return false;
  if (desde < 0) desde += f.size();
  if (desde < 0 || desde >= f.size() || !f.seek(desde)) return false;
  char c = 0;
  if (!f.getChar(&c) || !f.seek(desde) || !f.putChar(char(c ^ 0x04))) return false;
  f.close();
  if (fecha) {
    std::filesystem::last_write_time(ruta16, antes, ec);
  } else if (std::filesystem::last_write_time(ruta16, ec) == antes) {
    // Written within the clock's same tick as before: a program's write comes later than that.
    std::filesystem::last_write_time(ruta16, antes + std::chrono::seconds(1), ec);
  }
  return !ec;
}

// Whether every file the backup's manifest names matches it: what a restore asks first.
bool CopiaEntera(const QString& carpeta, QStringList* nombres = nullptr) {
  QList<EntradaManifiesto> entradas;
  if (!LeerManifiesto(carpeta, entradas)) return false;
  for (const EntradaManifiesto& e : entradas) {
    if (nombres) nombres->append(e.Fichero);
    if (HuellaFichero(QDir(carpeta).filePath(e.Fichero)) != e.Sha256) return false;
  }
  return true;
}

// A small file system of its own at `carpeta`, of `bytes` bytes; the test is skipped where
// mounting is not allowed.
class Disco {
 public:
  bool Montar(const QString& carpeta, qint64 bytes) {
    m_carpeta = carpeta;
    QDir().mkpath(carpeta);
    m_montado = Orden({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), carpeta});
    return m_montado;
  }
  bool SoloLectura() {
    return Orden({QStringLiteral("-o"), QStringLiteral("remount,ro"), m_carpeta});
  }
  ~Disco() {
    if (m_montado) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_carpeta});
  }

 private:
  static bool Orden(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral("mount"), argumentos);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  QString m_carpeta;
  bool m_montado = false;
};

struct Salida {
  // Stays at -1 unless the program ended normally, so it cannot be mistaken for one of the exit
  // codes the tests expect (0, 1 and 2).
  int Codigo = -1;
  QString Texto, Errores;
};

// Where no file system can be mounted, a full disk is stood for by the largest file the
// system lets this process write (a write past it fails as a write past a full disk does).
class LimiteFicheros {
 public:
  explicit LimiteFicheros(qint64 bytes) : m_activo(bytes > 0) {
    if (!m_activo) return;
    ::getrlimit(RLIMIT_FSIZE, &m_antes);
    m_senal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit r = m_antes;
    r.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~LimiteFicheros() {
    if (!m_activo) return;
    ::setrlimit(RLIMIT_FSIZE, &m_antes);
    ::signal(SIGXFSZ, m_senal);
  }

 private:
  bool m_activo;
  rlimit m_antes{};
  sighandler_t m_senal = SIG_DFL;
};

Salida Programa(const QStringList& argumentos, qint64 limiteFicheros = 0) {
  QProcess p;
  if (limiteFicheros > 0)
    p.setChildProcessModifier([limiteFicheros] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit r{};
      ::getrlimit(RLIMIT_FSIZE, &r);
      r.rlim_cur = rlim_t(limiteFicheros);
      ::setrlimit(RLIMIT_FSIZE, &r);
    });
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"), argumentos);
  Salida s;
  if (!p.waitForFinished(60000)) return s;
  s.Codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.Texto = QString::fromUtf8(p.readAllStandardOutput());
  s.Errores = QString::fromUtf8(p.readAllStandardError());
  return s;
}

}  // namespace

class TstCopiaSeguridad : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void copiaYRestauracion();
  void segundaCopiaNoCopiaLoQueNoCambia();
  void copiaPorElPrograma();
  void copiaForzadaPorElPrograma();
  void copiaMientrasOtroProcesoEscribe();
  void copiaConCambiosDuranteLaCopia_data();
  void copiaConCambiosDuranteLaCopia();
  void copiaParadaNoDejaNada();
  void copiaTrasOtraCortada();
  void restauracionRechazaCopiaQueNoEsEntera_data();
  void restauracionRechazaCopiaQueNoEsEntera();
  void restauracionQueNoPasaLaComprobacionDevuelveLoQueHabia();
  void restauracionConOtroPuestoTrabajando_data();
  void restauracionConOtroPuestoTrabajando();
  void ordenes();
  void archivoEnServidor();
  void copiaConDanos_data();
  void copiaConDanos();
  void copiaQueConservaLaAnteriorLaSigueConservando();
  void comprobacionSegunElCalendario();
  void destinoQueNoAdmiteLaCopia_data();
  void destinoQueNoAdmiteLaCopia();
  void ordenesDeCopia();
  void volumenConLaPrimeraPaginaDanada();
  void copiasSobrantes_data();
  void copiasSobrantes();
  void retencionTrasLaCopia();

 private:
  std::unique_ptr<EntornoPrueba> m_entorno;
  // The image folder, the backups folder and the main database's path. init() creates the first
  // but only composes the second, so a test's first backup is usually given a folder that does not
  // exist yet.
  QString m_imagenes, m_copias, m_principal;
};

// Builds the archive the tests count on: a main database and two volumes, with documents 1 to 3 in
// volume 0 and 4 to 6 in volume 1. That is three files, the number the copy counts start from.
void TstCopiaSeguridad::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_principal = Conexion.Ruta();
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  m_copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  QVERIFY(QDir().mkpath(m_imagenes));
  // The image folder is configured before the first call to Volumen(), which builds its paths from
  // the configured folder.
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(GrabarParametro(1001, QStringLiteral("1")));
  // Length and seed both depend on the code, so no two images are alike and a swapped one would be
  // noticed. Document 2, for example, is Bytes(20002, 2), the value a later test expects back from
  // a restore.
  for (int i = 1; i <= 6; ++i) Documento(i, i <= 3 ? 0 : 1, Bytes(20000 + i, quint32(i)));
}

// The connections are let go before the environment that owns the folder with their files is
// destroyed.
void TstCopiaSeguridad::cleanup() {
  bd::SoltarConexiones();
  m_entorno.reset();
  LimpiarErrorEjecucion();
}

void TstCopiaSeguridad::copiaYRestauracion() {
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QCOMPARE(r.Copiados, 3);
  QCOMPARE(r.Reutilizados, 0);
#ifdef Q_OS_LINUX
  // Here the system copies every file itself, from the engine's own descriptor.
  QCOMPARE(r.CopiadosPorSistema, 3);
#endif
  QVERIFY(QFileInfo(r.Carpeta).fileName().startsWith(QStringLiteral("Karvolenta-")));
  QCOMPARE(UltimaCopia(m_copias), r.Carpeta);
  // The manifest names each file with its size and hash, and the copies are the files as they
  // were: keyed with the archive's password, the same rows.
  QList<EntradaManifiesto> entradas;
  QVERIFY(LeerManifiesto(r.Carpeta, entradas));
  QCOMPARE(entradas.size(), 3);
  for (const EntradaManifiesto& e : entradas) {
    const QString ruta = QDir(r.Carpeta).filePath(e.Fichero);
    QCOMPARE(QFileInfo(ruta).size(), e.Tamano);
    QCOMPARE(HuellaFichero(ruta), e.Sha256);
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
  }
  QCOMPARE(Filas(QDir(r.Carpeta).filePath(QStringLiteral("Imagen1.mdb"))), Filas(Volumen(1)));

  // The archive moves on: a document more, one less, a volume more.
  QVERIFY(CrearVolumenImagen(Volumen(2)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  Documento(7, 2, Bytes(1000, 7));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento=2")));
  QVERIFY(BorrarImagenBDD(QStringLiteral("2"), Volumen(0)));

  Conexion.Cerrar();
  bd::SoltarConexiones();
  QList<int> avances;
  const ResultadoRestauracion rr =
      RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes(), [&](int p, const QString&) {
        avances.append(p);
        return true;
      });
  QVERIFY2(rr.Hecha, qPrintable(rr.Informe));
  QVERIFY(!avances.isEmpty());
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  QCOMPARE(Filas(Volumen(0)).value(2), Bytes(20002, 2));
  QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
  // The volume newer than the backup is gone from the folder; what was replaced is kept aside
  // until the user discards it.
  QVERIFY(!QFileInfo::exists(Volumen(2)));
  const QStringList apartados = QDir(m_imagenes).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCOMPARE(apartados.size(), 1);
  QVERIFY(apartados.first().startsWith(QStringLiteral("Karvolenta-reemplazados-")));
  QVERIFY(QFileInfo::exists(
      QDir(m_imagenes).filePath(apartados.first() + QStringLiteral("/Imagen2.mdb"))));
  QVERIFY(rr.Apartados.contains(QDir(m_imagenes).filePath(apartados.first())));
  QVERIFY(ComprobarArchivo(Conexion, RutaVolumenes()).Sano());
}

void TstCopiaSeguridad::segundaCopiaNoCopiaLoQueNoCambia() {
  const ResultadoCopiaSeguridad primera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  Documento(7, 1, Bytes(3000, 7));
  const ResultadoCopiaSeguridad segunda =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(segunda.Hecha, qPrintable(segunda.Informe));
  QVERIFY(segunda.Carpeta != primera.Carpeta);
  QCOMPARE(segunda.Copiados, 2);  // the main database and the volume that changed
  QCOMPARE(segunda.Reutilizados, 1);
  QCOMPARE(segunda.Bytes, QFileInfo(m_principal).size() + QFileInfo(Volumen(1)).size());
  // The unchanged volume is the earlier backup's file itself, and both backups verify.
  struct stat a {
  }, b{};
  QCOMPARE(::stat(QFile::encodeName(QDir(primera.Carpeta).filePath(QStringLiteral("Imagen0.mdb")))
                      .constData(),
                  &a),
           0);
  QCOMPARE(::stat(QFile::encodeName(QDir(segunda.Carpeta).filePath(QStringLiteral("Imagen0.mdb")))
                      .constData(),
                  &b),
           0);
  QCOMPARE(a.st_ino, b.st_ino);
  for (const QString& carpeta : {primera.Carpeta, segunda.Carpeta}) {
    QList<EntradaManifiesto> entradas;
    QVERIFY(LeerManifiesto(carpeta, entradas));
    for (const EntradaManifiesto& e : entradas)
      QCOMPARE(HuellaFichero(QDir(carpeta).filePath(e.Fichero)), e.Sha256);
  }
  QVERIFY(Filas(QDir(segunda.Carpeta).filePath(QStringLiteral("Imagen1.mdb"))).contains(7));
  // A volume changed in place, to the same size, is copied again: its first page tells.
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=1"),
                       {Bytes(20001, 77)}));
  }
  const ResultadoCopiaSeguridad tercera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(tercera.Hecha, qPrintable(tercera.Informe));
  QCOMPARE(tercera.Reutilizados, 2);  // volume 1 and the main database this time
  QCOMPARE(Filas(QDir(tercera.Carpeta).filePath(QStringLiteral("Imagen0.mdb"))).value(1),
           Bytes(20001, 77));
}

// Another process keeps writing into the volume while backups are taken: each backup's copy
// is one committed state, whole, and opens as the volume does.
// Where the engine's files are not plain system files the program can see into, every byte goes
// through the program: the engine's own file layer under another name, made the default for
// this test, stands for such a system. The backup is the same: the files byte for byte, their
// hashes, the unchanged volume linked, and a restore.
void TstCopiaSeguridad::copiaPorElPrograma() {
  bd::SoltarConexiones();
  Conexion.Cerrar();
  sqlite3_vfs* propia = sqlite3_vfs_find("unix");
  QVERIFY(propia);
  static sqlite3_vfs otra;
  otra = *propia;
  otra.zName = "karvolenta-prueba";
  otra.pNext = nullptr;
  QCOMPARE(sqlite3_vfs_register(&otra, 1), SQLITE_OK);
  const auto volver = qScopeGuard([&] {
    bd::SoltarConexiones();
    Conexion.Cerrar();
    sqlite3_vfs_unregister(&otra);
    sqlite3_vfs_register(propia, 1);
  });
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);

  const ResultadoCopiaSeguridad primera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  Documento(7, 1, Bytes(3000, 7));
  const ResultadoCopiaSeguridad segunda =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(segunda.Hecha, qPrintable(segunda.Informe));
  QCOMPARE(segunda.Copiados, 2);
  QCOMPARE(segunda.Reutilizados, 1);
  // An engine file layer of another name hands out no descriptor: every byte came through.
  QCOMPARE(primera.CopiadosPorSistema, 0);
  QCOMPARE(segunda.CopiadosPorSistema, 0);
  QList<EntradaManifiesto> entradas;
  QVERIFY(LeerManifiesto(segunda.Carpeta, entradas));
  QCOMPARE(entradas.size(), 3);
  for (const EntradaManifiesto& e : entradas) {
    const QString copia = QDir(segunda.Carpeta).filePath(e.Fichero);
    const QString original =
        e.Fichero == QFileInfo(m_principal).fileName() ? m_principal : RutaVolumenes() + e.Fichero;
    QCOMPARE(Leer(copia), Leer(original));
    QCOMPARE(e.Sha256,
             QCryptographicHash::hash(Leer(original), QCryptographicHash::Sha256).toHex());
  }
  const QList<qint64> codigos = Codigos();
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const ResultadoRestauracion rr = RestaurarCopia(primera.Carpeta, m_principal, RutaVolumenes());
  QVERIFY2(rr.Hecha, qPrintable(rr.Informe));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  QVERIFY(codigos.contains(7));
}

// The way of a machine whose system copies nothing between two files, taken on this one.
void TstCopiaSeguridad::copiaForzadaPorElPrograma() {
  ForzarCopiaPorPrograma(true);
  const auto volver = qScopeGuard([] { ForzarCopiaPorPrograma(false); });
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QCOMPARE(r.Copiados, 3);
  QCOMPARE(r.CopiadosPorSistema, 0);
  QVERIFY(CopiaEntera(r.Carpeta));
  QCOMPARE(Filas(QDir(r.Carpeta).filePath(QStringLiteral("Imagen1.mdb"))), Filas(Volumen(1)));
}

void TstCopiaSeguridad::copiaMientrasOtroProcesoEscribe() {
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_fiabilidad"),
             {QStringLiteral("escribir"), Volumen(1)});
  // Waits for the writer's first output, so that it is already at work when the first backup
  // begins.
  QVERIFY(otro.waitForReadyRead(10000));
  for (int i = 0; i < 4; ++i) {
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    bd::Conexion c;
    const QString copia = QDir(r.Carpeta).filePath(QStringLiteral("Imagen1.mdb"));
    QCOMPARE(c.Abrir(copia), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Every row the writer committed is whole: its bytes are the ones it wrote for its code.
    const auto filas = Filas(copia);
    // Codes from 1000 up are the writer's rows, each 50000 bytes seeded with its own code. The six
    // rows from init() have other lengths and fall below the limit, so they are skipped.
    for (auto f = filas.cbegin(); f != filas.cend(); ++f)
      if (f.key() >= 1000) QCOMPARE(f.value(), Bytes(50000, quint32(f.key())));
    // Gives the writer time to commit more, so that successive backups meet different states of
    // the volume.
    QTest::qWait(50);
  }
  otro.kill();
  otro.waitForFinished();
}

// The archive changes after the volumes were copied and before the main database is: the
// backup's main database then names what its volumes hold, and it restores and checks clean.
void TstCopiaSeguridad::copiaConCambiosDuranteLaCopia_data() {
  QTest::addColumn<QString>("cambio");
  // Three stands for the main database and two volumes, and becomes four when the change adds a
  // volume. It counts files, so a volume that has to be copied twice still counts once.
  QTest::addColumn<int>("copiados");  // files the backup holds as copies of its own
  QTest::newRow("documento nuevo en el volumen actual") << "nuevo" << 3;
  QTest::newRow("volumen nuevo") << "volumen" << 4;
  QTest::newRow("documento llevado a un CD-ROM") << "traspaso" << 3;
  QTest::newRow("documento borrado") << "borrado" << 3;
}

void TstCopiaSeguridad::copiaConCambiosDuranteLaCopia() {
  QFETCH(QString, cambio);
  QFETCH(int, copiados);
  const QString principal = QFileInfo(m_principal).fileName();
  bool hecho = false;
  const ResultadoCopiaSeguridad r =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias, [&](int, const QString& detalle) {
        if (hecho || !detalle.contains(principal)) return true;
        hecho = true;
        if (cambio == QLatin1String("nuevo")) {
          Documento(7, 1, Bytes(5000, 7));
        } else if (cambio == QLatin1String("volumen")) {
          [&] {
            QVERIFY(CrearVolumenImagen(Volumen(2)));
            QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
            Documento(7, 2, Bytes(5000, 7));
          }();
        } else if (cambio == QLatin1String("traspaso")) {
          // What a transfer's second pass does: the mark first, then the row goes.
          [&] {
            QVERIFY(
                Conexion.Ejecutar(QStringLiteral("update documentos set basedocumento="
                                                 "'$$$disco.mdb' where iddocumento=4")));
            QVERIFY(BorrarImagenBDD(QStringLiteral("4"), Volumen(1)));
          }();
        } else {
          [&] {
            QVERIFY(
                Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento=5")));
            QVERIFY(BorrarImagenBDD(QStringLiteral("5"), Volumen(1)));
          }();
        }
        return true;
      });
  QVERIFY(hecho);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QCOMPARE(r.Copiados, copiados);
  QCOMPARE(HuellaFichero(QDir(r.Carpeta).filePath(principal)),
           QCryptographicHash::hash(Leer(m_principal), QCryptographicHash::Sha256).toHex());

  const QList<qint64> codigos = Codigos();
  const QByteArray ultimo =
      cambio == QLatin1String("volumen") ? QByteArray("Imagen2.mdb") : QByteArray("Imagen1.mdb");
  const QMap<qint64, QByteArray> filas = Filas(Volumen(cambio == QLatin1String("volumen") ? 2 : 1));
  QCOMPARE(Filas(QDir(r.Carpeta).filePath(QString::fromLatin1(ultimo))), filas);
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
  QVERIFY2(rr.Hecha, qPrintable(rr.Informe));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), codigos);
  const InformeComprobacion informe = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY(informe.Sano());
  if (cambio == QLatin1String("nuevo") || cambio == QLatin1String("volumen"))
    QCOMPARE(filas.value(7), Bytes(5000, 7));
}

void TstCopiaSeguridad::copiaParadaNoDejaNada() {
  int llamadas = 0;
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(
      m_principal, RutaVolumenes(), m_copias, [&](int, const QString&) { return ++llamadas < 3; });
  QVERIFY(!r.Hecha);
  QVERIFY(r.Parada);
  // The listing takes in folders of any name, so an unfinished one left behind would fail the test
  // too.
  QCOMPARE(QDir(m_copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
  QVERIFY(UltimaCopia(m_copias).isEmpty());
}

// What a backup killed half way leaves: its folder, its lock, or a lock whose folder was never
// made (and that never said whose it is). The next backup clears them and is not held up.
void TstCopiaSeguridad::copiaTrasOtraCortada() {
  QVERIFY(QDir().mkpath(m_copias + QStringLiteral("/Karvolenta-20200101-000000.parcial")));
  QVERIFY(Escribir(m_copias + QStringLiteral("/Karvolenta-20200101-000000.parcial/Imagen0.mdb"),
                   Bytes(1000, 1)));
  const QDateTime ahora = QDateTime::currentDateTime();
  QStringList cerrojos;
  // Backup names carry the time to the second, so locks are laid for now and the next two seconds.
  // If it is 10:00:00, they end in 100000, 100001 and 100002, and a backup starting within that
  // time finds its own name already locked.
  for (int s = 0; s < 3; ++s)
    cerrojos.append(m_copias + QStringLiteral("/Karvolenta-") +
                    ahora.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                    QStringLiteral(".parcial.cerrojo"));
  const QString viejo = m_copias + QStringLiteral("/Karvolenta-20200101-000001.parcial.cerrojo");
  cerrojos.append(viejo);
  for (const QString& c : cerrojos) QVERIFY(Escribir(c, QByteArray()));
  {
    QFile f(viejo);
    // Qt can set a file's time only while the file is open. This lock is made an hour old, while
    // the other three keep the time they were just written.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(ahora.addSecs(-3600), QFileDevice::FileModificationTime));
  }
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  // The old folder and the old lock must be gone. For the three fresh locks it is enough that the
  // backup was completed despite them.
  QVERIFY(!QFileInfo::exists(m_copias + QStringLiteral("/Karvolenta-20200101-000000.parcial")));
  QVERIFY(!QFileInfo::exists(viejo));
  QCOMPARE(UltimaCopia(m_copias), r.Carpeta);
}

void TstCopiaSeguridad::restauracionRechazaCopiaQueNoEsEntera_data() {
  QTest::addColumn<QString>("dano");
  QTest::addColumn<QString>("mensaje");
  QTest::newRow("byte cambiado") << "byte"
                                 << "no coincide con el manifiesto";
  QTest::newRow("fichero que falta") << "falta"
                                     << "Falta el fichero";
  QTest::newRow("fichero recortado") << "recorte"
                                     << "no coincide con el manifiesto";
  QTest::newRow("manifiesto de otra cosa") << "ajeno"
                                           << "no tiene ningún manifiesto";
  QTest::newRow("manifiesto que sale de la carpeta") << "ruta"
                                                     << "no es válido (línea 4)";
}

void TstCopiaSeguridad::restauracionRechazaCopiaQueNoEsEntera() {
  QFETCH(QString, dano);
  QFETCH(QString, mensaje);
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  const QString volumen = QDir(r.Carpeta).filePath(QStringLiteral("Imagen0.mdb"));
  const QString manifiesto = QDir(r.Carpeta).filePath(NombreManifiesto);
  if (dano == QLatin1String("byte")) {
    QByteArray b = Leer(volumen);
    // Exclusive or with a nonzero mask changes the byte whatever its value. The size stays the
    // same, so only the hash can reveal this damage.
    b[b.size() / 2] = char(b.at(b.size() / 2) ^ 0x10);
    QVERIFY(Escribir(volumen, b));
  } else if (dano == QLatin1String("falta")) {
    QVERIFY(QFile::remove(volumen));
  } else if (dano == QLatin1String("recorte")) {
    QVERIFY(QFile::resize(volumen, QFileInfo(volumen).size() - 4096));
  } else if (dano == QLatin1String("ajeno")) {
    QVERIFY(Escribir(manifiesto, "lista de la compra\n"));
  } else {
    QByteArray m = Leer(manifiesto);
    // The tab ties the match to the name field of the manifest's line. The new name points to the
    // folder above the backup.
    m.replace("Imagen0.mdb\t", "../Imagen0.mdb\t");
    QVERIFY(Escribir(manifiesto, m));
  }
  // Makes the archive differ from the backup. Otherwise a restore that wrongly put files in place
  // could leave the same bytes and go unnoticed.
  Documento(7, 1, Bytes(100, 7));
  const auto antes = Huellas(m_imagenes);
  Conexion.Cerrar();
  const QByteArray principalAntes = Leer(m_principal);
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
  QVERIFY(!rr.Hecha);
  QVERIFY2(rr.Informe.contains(mensaje), qPrintable(rr.Informe));
  QCOMPARE(Huellas(m_imagenes), antes);
  QCOMPARE(Leer(m_principal), principalAntes);
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
}

void TstCopiaSeguridad::restauracionQueNoPasaLaComprobacionDevuelveLoQueHabia() {
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  // A backup whose volume lost a document's row, with a manifest that agrees: whole, but not
  // sound.
  const QString volumen = QDir(r.Carpeta).filePath(QStringLiteral("Imagen1.mdb"));
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento=5")));
  }
  QList<EntradaManifiesto> entradas;
  QVERIFY(LeerManifiesto(r.Carpeta, entradas));
  for (EntradaManifiesto& e : entradas)
    if (e.Fichero == QLatin1String("Imagen1.mdb")) {
      e.Tamano = QFileInfo(volumen).size();
      e.Sha256 = HuellaFichero(volumen);
    }
  QVERIFY(EscribirManifiesto(r.Carpeta, entradas));

  Documento(7, 1, Bytes(100, 7));
  const auto antes = Huellas(m_imagenes);
  Conexion.Cerrar();
  const QByteArray principalAntes = Leer(m_principal);
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
  QVERIFY(!rr.Hecha);
  QVERIFY2(
      rr.Informe.contains(QStringLiteral("Documento 5: el volumen Imagen1.mdb no tiene su imagen")),
      qPrintable(rr.Informe));
  QCOMPARE(Huellas(m_imagenes), antes);
  QCOMPARE(Leer(m_principal), principalAntes);
  QCOMPARE(QDir(m_imagenes).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos().size(), 7);
}

// Another workstation in the middle of a save (its write lock), or of its commit (the exclusive
// lock, which makes the restore's very opening of the file wait and fail).
void TstCopiaSeguridad::restauracionConOtroPuestoTrabajando_data() {
  QTest::addColumn<QString>("bloqueo");
  QTest::newRow("guardando") << "retener";
  QTest::newRow("confirmando") << "retener-todo";
}

void TstCopiaSeguridad::restauracionConOtroPuestoTrabajando() {
  QFETCH(QString, bloqueo);
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  Documento(7, 1, Bytes(100, 7));
  // With this process's own connection closed, the lock the restore runs into is the other
  // process's.
  Conexion.Cerrar();
  const auto antes = Huellas(m_imagenes);
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"),
             {bloqueo, m_principal});
  // The helper's first output is taken as the sign that it holds the lock; starting the restore
  // earlier would make the result depend on timing.
  QVERIFY(otro.waitForReadyRead(10000));
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
  // The line and the closed input tell the helper to finish. This comes before the result is
  // checked, so a failed check does not leave it waiting with the lock held.
  otro.write("\n");
  otro.closeWriteChannel();
  QVERIFY(otro.waitForFinished(10000));
  QVERIFY(!rr.Hecha);
  QVERIFY2(rr.Informe.contains(QStringLiteral("en uso en otro puesto")), qPrintable(rr.Informe));
  QCOMPARE(Huellas(m_imagenes), antes);
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos().size(), 7);
}

// The scheduled job's view: the settings name the archive; the exit code says sound or not.
void TstCopiaSeguridad::ordenes() {
  // Documento() writes its codes directly, without going through the counter, so the row is added
  // by hand with a value above the highest code, 6.
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 7)")));
  // The program opens the archive from another process, so the test keeps no connection to it in
  // the meantime.
  Conexion.Cerrar();
  bd::SoltarConexiones();
  Salida s = Programa({QStringLiteral("--help")});
  QCOMPARE(s.Codigo, 0);
  for (const char* opcion : {"--check", "--backup <carpeta>", "--restore <carpeta>"})
    QVERIFY2(s.Texto.contains(QLatin1String(opcion)), qPrintable(s.Texto));
  s = Programa({QStringLiteral("--check")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  QVERIFY(s.Texto.contains(QStringLiteral("El archivo es correcto.")));

  s = Programa({QStringLiteral("--backup"), m_copias});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  const QString copia = UltimaCopia(m_copias);
  QVERIFY(!copia.isEmpty());
  QVERIFY(s.Texto.contains(QDir::toNativeSeparators(copia)));

  // A volume lost: the check says so and fails; the restore brings it back.
  QVERIFY(QFile::remove(Volumen(0)));
  s = Programa({QStringLiteral("--check")});
  QCOMPARE(s.Codigo, 1);
  QVERIFY2(s.Texto.contains(QStringLiteral("Imagen0.mdb: NO SE ENCUENTRA")), qPrintable(s.Texto));
  s = Programa({QStringLiteral("--restore"), copia});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  s = Programa({QStringLiteral("--check")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));

  // The environment's folder exists but holds no manifest: the restore fails with 1 and explains
  // itself on the error output.
  s = Programa({QStringLiteral("--restore"), m_entorno->Carpeta()});
  QCOMPARE(s.Codigo, 1);
  QVERIFY2(s.Errores.contains(QStringLiteral("no tiene ningún manifiesto")), qPrintable(s.Errores));
  // An option without its folder is a wrong command line and gives 2, so a scheduled job can tell
  // it from work that failed, which gives 1.
  s = Programa({QStringLiteral("--backup")});
  QCOMPARE(s.Codigo, 2);
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
}

// A server's archive is backed up as files of the archive's form, which open and check sound on
// their own; its restore is the move into an empty server database, which the restore says.
void TstCopiaSeguridad::archivoEnServidor() {
  ServidorPrueba servidor;
  if (servidor.FaltanProgramas()) QSKIP("PostgreSQL is not installed");
  QVERIFY2(servidor.Valido(), qPrintable(servidor.Error()));
  QVERIFY(servidor.CrearBaseDatos(QStringLiteral("copias")));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  bd::PonerServidor(servidor.Uri(QStringLiteral("copias")));
  const QString ruta = bd::RutaServidor(NombreFicheroBDD);
  QVERIFY(CrearBDD(ruta));
  QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  for (int i = 1; i <= 4; ++i) Documento(i, 0, Bytes(30000 + i, quint32(i)));

  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(ruta, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QList<EntradaManifiesto> entradas;
  QVERIFY(LeerManifiesto(r.Carpeta, entradas));
  QStringList nombres;
  for (const EntradaManifiesto& e : entradas) {
    nombres.append(e.Fichero);
    QCOMPARE(HuellaFichero(QDir(r.Carpeta).filePath(e.Fichero)), e.Sha256);
  }
  QVERIFY2(nombres.contains(NombreFicheroBDD) && nombres.contains(QStringLiteral("Imagen0.mdb")),
           qPrintable(nombres.join(QLatin1Char(' '))));
  {
    bd::Conexion copia;
    QCOMPARE(copia.Abrir(QDir(r.Carpeta).filePath(NombreFicheroBDD)), bd::Apertura::Abierta);
    const InformeComprobacion informe = ComprobarArchivo(copia, PonerBarra(r.Carpeta));
    QVERIFY2(informe.Sano(), qPrintable(TextoInforme(informe)));
    QCOMPARE(informe.ConImagen, 4);
  }
  QCOMPARE(Filas(QDir(r.Carpeta).filePath(QStringLiteral("Imagen0.mdb"))).value(3),
           Bytes(30003, 3));
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, ruta, RutaVolumenes());
  QVERIFY(!rr.Hecha);
  QVERIFY2(rr.Informe.contains(QStringLiteral("base de datos vacía del servidor")),
           qPrintable(rr.Informe));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  bd::PonerServidor(QString());
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
}

// The faults a backup meets in the earlier backup and in the archive itself. Each row damages
// one thing after a first backup and makes a second: what the second links, copies afresh and
// reports, and that it is whole (a restore takes it) whatever was damaged. A fault that keeps
// the file's time, as a disk's does, is seen by the whole comparison (here asked for, as the
// schedule asks for it every so many backups); one a program wrote is seen by any backup.
void TstCopiaSeguridad::copiaConDanos_data() {
  QTest::addColumn<QString>("dano");
  QTest::addColumn<qint64>("desde");             // where the bit turns
  QTest::addColumn<bool>("fecha");               // the damaged file keeps its time
  QTest::addColumn<QStringList>("danadas");      // earlier copies found not to match
  QTest::addColumn<QStringList>("posibles");     // archive files changed without a save
  QTest::addColumn<QStringList>("conservadas");  // earlier copies kept beside
  QTest::addColumn<int>("reutilizados");
  QTest::addColumn<QString>("aviso");  // in the report
  const QStringList v0{QStringLiteral("Imagen0.mdb")};
  const qint64 lejos = 64 * 1024 + 1000;
  QTest::newRow("sin daños") << "nada" << qint64(0) << false << QStringList() << QStringList()
                             << QStringList() << 3 << "";
  QTest::newRow("copia anterior: bit en el byte 0")
      << "copia" << qint64(0) << true << v0 << QStringList() << QStringList() << 2
      << "no coincide con su manifiesto";
  QTest::newRow("copia anterior: bit pasados 64 KiB")
      << "copia" << lejos << true << v0 << QStringList() << QStringList() << 2
      << "no coincide con su manifiesto";
  QTest::newRow("copia anterior: bit escrito por un programa")
      << "copia" << lejos << false << v0 << QStringList() << QStringList() << 2
      << "no coincide con su manifiesto";
  QTest::newRow("copia anterior recortada")
      << "recorte" << qint64(0) << false << v0 << QStringList() << QStringList() << 2
      << "no coincide con su manifiesto";
  QTest::newRow("copia anterior que falta")
      << "falta" << qint64(0) << false << v0 << QStringList() << QStringList() << 2
      << "no coincide con su manifiesto";
  QTest::newRow("manifiesto anterior: bit cambiado")
      << "manifiesto" << qint64(0) << false << QStringList() << QStringList() << QStringList() << 0
      << "el manifiesto de la copia anterior";
  QTest::newRow("volumen: bit pasados 64 KiB sin guardar")
      << "volumen" << lejos << false << QStringList() << v0
      << QStringList{QStringLiteral("Imagen0.mdb.anterior")} << 2 << "puede estar dañado";
  QTest::newRow("volumen: bit pasados 64 KiB sin guardar, con su fecha")
      << "volumen" << lejos << true << QStringList() << v0
      << QStringList{QStringLiteral("Imagen0.mdb.anterior")} << 2 << "puede estar dañado";
  QTest::newRow("volumen: bit en el último byte sin guardar")
      << "volumen" << qint64(-1) << false << QStringList() << v0
      << QStringList{QStringLiteral("Imagen0.mdb.anterior")} << 2 << "puede estar dañado";
}

void TstCopiaSeguridad::copiaConDanos() {
  QFETCH(QString, dano);
  QFETCH(qint64, desde);
  QFETCH(bool, fecha);
  QFETCH(QStringList, danadas);
  QFETCH(QStringList, posibles);
  QFETCH(QStringList, conservadas);
  QFETCH(int, reutilizados);
  QFETCH(QString, aviso);
  const ResultadoCopiaSeguridad primera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  QVERIFY(primera.Verificada);
  const QString suya = QDir(primera.Carpeta).filePath(QStringLiteral("Imagen0.mdb"));
  QVERIFY2(QFileInfo(suya).size() > 64 * 1024 + 1000, "the volume reaches past 64 KiB");
  const QByteArray volumenAntes = Leer(Volumen(0));
  if (dano == QLatin1String("copia")) {
    QVERIFY(GirarBit(suya, desde, fecha));
  } else if (dano == QLatin1String("recorte")) {
    QVERIFY(QFile::resize(suya, QFileInfo(suya).size() - 4096));
  } else if (dano == QLatin1String("falta")) {
    QVERIFY(QFile::remove(suya));
  } else if (dano == QLatin1String("manifiesto")) {
    QByteArray m = Leer(QDir(primera.Carpeta).filePath(NombreManifiesto));
    const qsizetype i = m.indexOf("Imagen0.mdb\t");
    QVERIFY(i > 0);
    QVERIFY(GirarBit(QDir(primera.Carpeta).filePath(NombreManifiesto), m.indexOf('\t', i + 12) + 5,
                     false));
  } else if (dano == QLatin1String("volumen")) {
    QVERIFY(GirarBit(Volumen(0), desde, fecha));
  }
  // As every backup after the first would, but for the schedule: those that keep the time are
  // seen by the whole comparison only.
  OpcionesCopia opciones;
  opciones.Verificar = fecha;
  const ResultadoCopiaSeguridad segunda =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias, {}, opciones);
  QVERIFY2(segunda.Hecha, qPrintable(segunda.Informe));
  QCOMPARE(segunda.CopiasDanadas, danadas);
  QCOMPARE(segunda.PosiblesDanos, posibles);
  QCOMPARE(segunda.Conservadas, conservadas);
  QCOMPARE(segunda.Reutilizados, reutilizados);
  QCOMPARE(segunda.ManifiestoAnteriorDanado, dano == QLatin1String("manifiesto"));
  QCOMPARE(segunda.Danos(), !aviso.isEmpty());
  if (!aviso.isEmpty()) {
    QVERIFY2(segunda.Informe.contains(aviso), qPrintable(segunda.Informe));
    QVERIFY2(segunda.Informe.contains(QStringLiteral("No se ha borrado ninguna copia antigua")),
             qPrintable(segunda.Informe));
  }
  // Whole, whatever was damaged; the volume as the archive has it now, and beside it the last
  // good copy, the earlier backup's own file.
  QStringList nombres;
  QVERIFY(CopiaEntera(segunda.Carpeta, &nombres));
  const QString nueva = QDir(segunda.Carpeta).filePath(QStringLiteral("Imagen0.mdb"));
  QCOMPARE(Leer(nueva), Leer(Volumen(0)));
  QCOMPARE(Nodo(nueva) == Nodo(suya), dano == QLatin1String("nada"));
  for (const QString& c : conservadas) {
    QVERIFY(nombres.contains(c));
    QCOMPARE(Nodo(QDir(segunda.Carpeta).filePath(c)), Nodo(suya));
    QCOMPARE(Leer(QDir(segunda.Carpeta).filePath(c)), volumenAntes);
    QVERIFY2(segunda.Informe.contains(c), qPrintable(segunda.Informe));
  }
  // The earlier backup is as the fault left it: nothing of it was touched.
  if (dano == QLatin1String("nada") || dano == QLatin1String("volumen"))
    QVERIFY(CopiaEntera(primera.Carpeta));
}

// The last good copy of a volume that changed without a save goes on into the next backups
// until the volume is saved again.
void TstCopiaSeguridad::copiaQueConservaLaAnteriorLaSigueConservando() {
  const ResultadoCopiaSeguridad primera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  QVERIFY(GirarBit(Volumen(0), 70000, false));
  const ResultadoCopiaSeguridad segunda =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(segunda.Hecha, qPrintable(segunda.Informe));
  QCOMPARE(segunda.Conservadas, QStringList{QStringLiteral("Imagen0.mdb.anterior")});
  const ResultadoCopiaSeguridad tercera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(tercera.Hecha, qPrintable(tercera.Informe));
  QVERIFY(tercera.PosiblesDanos.isEmpty());
  QCOMPARE(tercera.Conservadas, QStringList{QStringLiteral("Imagen0.mdb.anterior")});
  QVERIFY2(tercera.Informe.contains(QStringLiteral("Se sigue guardando Imagen0.mdb.anterior")),
           qPrintable(tercera.Informe));
  QCOMPARE(Nodo(QDir(tercera.Carpeta).filePath(QStringLiteral("Imagen0.mdb.anterior"))),
           Nodo(QDir(primera.Carpeta).filePath(QStringLiteral("Imagen0.mdb"))));
  QVERIFY(CopiaEntera(tercera.Carpeta));
  // A save into the volume: it is the user's now, and the kept copy is not carried on.
  Documento(8, 0, Bytes(1000, 8));
  const ResultadoCopiaSeguridad cuarta =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(cuarta.Hecha, qPrintable(cuarta.Informe));
  QVERIFY(cuarta.Conservadas.isEmpty());
  QVERIFY(
      !QFileInfo::exists(QDir(cuarta.Carpeta).filePath(QStringLiteral("Imagen0.mdb.anterior"))));
}

// Every file compared whole on the first backup and on every seventh after one that did; the
// others tell unchanged files quickly, and bytes a disk rotted (keeping the file's time) are seen
// by the next whole comparison. The count left is what the screen shows.
void TstCopiaSeguridad::comprobacionSegunElCalendario() {
  QCOMPARE(CopiasHastaVerificacion(m_copias), 0);
  QList<bool> verificadas;
  QList<int> hasta;
  ino_t bueno = 0;  // the volume's good copy, in the first backup
  for (int i = 0; i < CopiasEntreVerificaciones + 1; ++i) {
    if (i == 2) QVERIFY(GirarBit(Volumen(0), 70000, true));
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    if (i == 0) bueno = Nodo(QDir(r.Carpeta).filePath(QStringLiteral("Imagen0.mdb")));
    verificadas.append(r.Verificada);
    hasta.append(r.CopiasHastaVerificar);
    QCOMPARE(CopiasHastaVerificacion(m_copias), r.CopiasHastaVerificar);
    // The rotted bytes pass for unchanged until the whole comparison reads them.
    QCOMPARE(r.PosiblesDanos.isEmpty(), i != CopiasEntreVerificaciones);
    if (i == CopiasEntreVerificaciones - 1)
      QVERIFY2(r.Informe.contains(QStringLiteral("la próxima copia los comprobará todos enteros")),
               qPrintable(r.Informe));
    if (i == 1)
      QVERIFY2(r.Informe.contains(QStringLiteral("dentro de 6 copias")), qPrintable(r.Informe));
  }
  QCOMPARE(verificadas, (QList<bool>{true, false, false, false, false, false, false, true}));
  QCOMPARE(hasta, (QList<int>{6, 5, 4, 3, 2, 1, 0, 6}));
  const ResultadoCopiaSeguridad ultima =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY(!ultima.Verificada);
  QVERIFY(ultima.Conservadas.contains(QStringLiteral("Imagen0.mdb.anterior")));
  // The first backup is gone by the retention; its file is still the one kept.
  QCOMPARE(Nodo(QDir(ultima.Carpeta).filePath(QStringLiteral("Imagen0.mdb.anterior"))), bueno);
  QVERIFY(CopiaEntera(ultima.Carpeta));
  // On demand, whatever the schedule says.
  OpcionesCopia verificar;
  verificar.Verificar = true;
  const ResultadoCopiaSeguridad pedida =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias, {}, verificar);
  QVERIFY(pedida.Verificada);
  QVERIFY2(pedida.Informe.contains(QStringLiteral("Se han comprobado enteros todos los ficheros")),
           qPrintable(pedida.Informe));
}

// A destination that fills up, or that cannot be written, during a backup: the message says
// which, nothing of the new backup is left, the earlier backup is as it was, and the command
// line's exit code tells a scheduled job.
void TstCopiaSeguridad::destinoQueNoAdmiteLaCopia_data() {
  QTest::addColumn<QString>("destino");
  QTest::addColumn<QString>("mensaje");
  QTest::addColumn<int>("fallo");
  QTest::addColumn<int>("codigo");
  QTest::newRow("disco lleno") << "lleno"
                               << "No queda espacio" << int(FalloCopia::DestinoLleno) << 4;
  QTest::newRow("solo lectura") << "lectura"
                                << "No se puede escribir" << int(FalloCopia::DestinoSoloLectura)
                                << 5;
}

void TstCopiaSeguridad::destinoQueNoAdmiteLaCopia() {
  QFETCH(QString, destino);
  QFETCH(QString, mensaje);
  QFETCH(int, fallo);
  QFETCH(int, codigo);
  qint64 archivo = QFileInfo(m_principal).size();
  for (int k = 0; k < 2; ++k) archivo += QFileInfo(Volumen(k)).size();
  const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/disco");
  // A small file system of its own; else a limit on the size of files written (a full disk)
  // or a folder without the write permission (which binds all but the superuser).
  Disco disco;
  const bool montado = disco.Montar(carpeta, archivo + 256 * 1024);
  if (!montado && destino == QLatin1String("lectura") && ::geteuid() == 0)
    QSKIP("no file system can be mounted, and the superuser writes any folder");
  QVERIFY(QDir().mkpath(carpeta));
  const auto permisos = qScopeGuard([&] {
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  });
  const ResultadoCopiaSeguridad primera =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), carpeta);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  const auto antes = Huellas(primera.Carpeta);
  // The archive grows past the room left.
  Documento(7, 1, Bytes(600 * 1024, 7));
  if (destino == QLatin1String("lectura")) {
    if (montado)
      QVERIFY(disco.SoloLectura());
    else
      QVERIFY(QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner));
  }
  const qint64 limite =
      montado || destino != QLatin1String("lleno") ? 0 : QFileInfo(Volumen(1)).size() - 4096;
  ResultadoCopiaSeguridad r;
  {
    const LimiteFicheros limitado(limite);
    r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), carpeta);
  }
  QVERIFY(!r.Hecha);
  QCOMPARE(int(r.Fallo), fallo);
  QVERIFY2(r.Informe.contains(mensaje), qPrintable(r.Informe));
  QVERIFY2(r.Informe.contains(QStringLiteral("las anteriores no se han tocado")),
           qPrintable(r.Informe));
  QCOMPARE(QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList{QFileInfo(primera.Carpeta).fileName()});
  QCOMPARE(Huellas(primera.Carpeta), antes);
  QVERIFY(CopiaEntera(primera.Carpeta));
  QCOMPARE(UltimaCopia(carpeta), primera.Carpeta);

  Conexion.Cerrar();
  bd::SoltarConexiones();
  const Salida s = Programa({QStringLiteral("--backup"), carpeta}, limite);
  QCOMPARE(s.Codigo, codigo);
  QVERIFY2(s.Errores.contains(mensaje), qPrintable(s.Errores));
  QCOMPARE(QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList{QFileInfo(primera.Carpeta).fileName()});
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
}

// The command line's options of a backup, and its exit code when it found damage.
void TstCopiaSeguridad::ordenesDeCopia() {
  Conexion.Cerrar();
  bd::SoltarConexiones();
  Salida s = Programa({QStringLiteral("--help")});
  for (const char* opcion :
       {"--verify", "--keep-last <número>", "--keep-weekly <número>", "--keep-monthly <número>"})
    QVERIFY2(s.Texto.contains(QString::fromUtf8(opcion)), qPrintable(s.Texto));
  s = Programa({QStringLiteral("--verify")});
  QCOMPARE(s.Codigo, 2);
  s = Programa(
      {QStringLiteral("--backup"), m_copias, QStringLiteral("--keep-last"), QStringLiteral("-1")});
  QCOMPARE(s.Codigo, 2);
  QVERIFY2(s.Errores.contains(QStringLiteral("El valor de --keep-last no es válido: -1")),
           qPrintable(s.Errores));
  s = Programa(
      {QStringLiteral("--backup"), m_copias, QStringLiteral("--keep-last"), QStringLiteral("1")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  s = Programa({QStringLiteral("--backup"), m_copias, QStringLiteral("--keep-last"),
                QStringLiteral("1"), QStringLiteral("--verify")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  QVERIFY2(s.Texto.contains(QStringLiteral("Se han comprobado enteros todos los ficheros")),
           qPrintable(s.Texto));
  QVERIFY2(s.Texto.contains(QStringLiteral("Se han borrado 1 copias antiguas")),
           qPrintable(s.Texto));
  QCOMPARE(QDir(m_copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
  QVERIFY(GirarBit(Volumen(0), 70000, false));
  s = Programa({QStringLiteral("--backup"), m_copias});
  QCOMPARE(s.Codigo, 6);
  QVERIFY2(s.Texto.contains(QStringLiteral("puede estar dañado")), qPrintable(s.Texto));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
}

// A bit turned in the page every save rewrites: the engine does not take the file for one of the
// archive's any more, the backup says which file and stops, and nothing earlier is touched.
void TstCopiaSeguridad::volumenConLaPrimeraPaginaDanada() {
  const ResultadoCopiaSeguridad primera = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  QVERIFY(GirarBit(Volumen(0), 5000, true));
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY(!r.Hecha);
  QVERIFY2(r.Informe.contains(QDir::toNativeSeparators(Volumen(0)) +
                              QStringLiteral(" no es una base de datos del archivo")),
           qPrintable(r.Informe));
  QCOMPARE(QDir(m_copias).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList{QFileInfo(primera.Carpeta).fileName()});
  QVERIFY(CopiaEntera(primera.Carpeta));
}

void TstCopiaSeguridad::copiasSobrantes_data() {
  QTest::addColumn<QStringList>("nombres");
  QTest::addColumn<int>("ultimas");
  QTest::addColumn<int>("semanales");
  QTest::addColumn<int>("mensuales");
  QTest::addColumn<QStringList>("sobran");
  const auto nombre = [](const QDate& d, const char* hora = "100000") {
    return QStringLiteral("Karvolenta-") + d.toString(QStringLiteral("yyyyMMdd")) +
           QLatin1Char('-') + QLatin1String(hora);
  };
  QStringList diez, diezSobran;
  for (int i = 1; i <= 10; ++i) {
    diez.append(nombre(QDate(2026, 12, i)));
    if (i <= 7) diezSobran.append(nombre(QDate(2026, 12, i)));
  }
  QTest::newRow("las últimas") << diez << 3 << 0 << 0 << diezSobran;
  QTest::newRow("cero las guarda todas") << diez << 0 << 4 << 12 << QStringList();
  // Every day of November's four full weeks (Monday the 2nd to Sunday the 29th).
  QStringList dias, diasSobran;
  for (int i = 2; i <= 29; ++i) {
    dias.append(nombre(QDate(2026, 11, i)));
    if (i != 29 && i != 28 && i != 22 && i != 15) diasSobran.append(nombre(QDate(2026, 11, i)));
  }
  QTest::newRow("una por semana") << dias << 2 << 3 << 0 << diasSobran;
  const QStringList meses{nombre(QDate(2026, 9, 15)),  nombre(QDate(2026, 10, 1)),
                          nombre(QDate(2026, 10, 20)), nombre(QDate(2026, 11, 5)),
                          nombre(QDate(2026, 11, 25)), nombre(QDate(2026, 12, 1))};
  QTest::newRow("una por mes") << meses << 1 << 0 << 2 << meses.mid(0, 4);
  QTest::newRow("semanas y meses a la vez")
      << meses << 1 << 2 << 3 << QStringList{meses.at(0), meses.at(1), meses.at(3)};
  QTest::newRow("dos en el mismo segundo")
      << QStringList{QStringLiteral("Karvolenta-20261201-100000-2"),
                     QStringLiteral("Karvolenta-20261201-100000")}
      << 1 << 0 << 0 << QStringList{QStringLiteral("Karvolenta-20261201-100000")};
  QTest::newRow("un nombre sin fecha se queda")
      << QStringList{QStringLiteral("Karvolenta-mia"), nombre(QDate(2026, 1, 1)),
                     nombre(QDate(2026, 1, 2))}
      << 1 << 0 << 0 << QStringList{nombre(QDate(2026, 1, 1))};
}

void TstCopiaSeguridad::copiasSobrantes() {
  QFETCH(QStringList, nombres);
  QFETCH(int, ultimas);
  QFETCH(int, semanales);
  QFETCH(int, mensuales);
  QFETCH(QStringList, sobran);
  RetencionCopias retencion;
  retencion.Ultimas = ultimas;
  retencion.Semanales = semanales;
  retencion.Mensuales = mensuales;
  QStringList r = CopiasSobrantes(nombres, retencion);
  r.sort();
  sobran.sort();
  QCOMPARE(r, sobran);
}

// The retention on real backups that link to each other: the older go once the new one is
// complete, and what stays still restores, its files that were links to removed backups' among
// them. Nothing goes when the new backup found damage, nor what this program cannot read.
void TstCopiaSeguridad::retencionTrasLaCopia() {
  // Backups of earlier days: each backup renamed to a date of its own.
  QStringList hechas;
  for (int dia = 1; dia <= 4; ++dia) {
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QVERIFY(r.Retiradas.isEmpty());
    const QString nombre =
        QStringLiteral("Karvolenta-") +
        QDateTime::currentDateTime().addDays(dia - 10).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QVERIFY(QDir().rename(r.Carpeta, QDir(m_copias).filePath(nombre)));
    hechas.append(nombre);
  }
  // A folder of the same form that is no backup of this program (no manifest): left alone.
  const QString ajena =
      QStringLiteral("Karvolenta-") +
      QDateTime::currentDateTime().addDays(-40).toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QVERIFY(QDir().mkpath(QDir(m_copias).filePath(ajena)));
  OpcionesCopia opciones;
  opciones.Retencion.Ultimas = 2;
  opciones.Retencion.Semanales = 0;
  opciones.Retencion.Mensuales = 0;
  // The volume rots in the archive: the next backup says so and removes nothing.
  QVERIFY(GirarBit(Volumen(0), 70000, false));
  const ResultadoCopiaSeguridad danada =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias, {}, opciones);
  QVERIFY2(danada.Hecha, qPrintable(danada.Informe));
  QVERIFY(danada.Danos());
  QVERIFY(danada.Retiradas.isEmpty());
  for (const QString& n : hechas) QVERIFY(QFileInfo::exists(QDir(m_copias).filePath(n)));
  const ResultadoCopiaSeguridad r =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias, {}, opciones);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QVERIFY(!r.Danos());
  QStringList retiradas = r.Retiradas;
  retiradas.sort();
  QCOMPARE(retiradas, hechas);
  QVERIFY2(r.Informe.contains(QStringLiteral("Se han borrado 4 copias antiguas")),
           qPrintable(r.Informe));
  QStringList quedan = QDir(m_copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCOMPARE(quedan, (QStringList{ajena, QFileInfo(danada.Carpeta).fileName(),
                                QFileInfo(r.Carpeta).fileName()}));
  // Imagen1 of the newest is the file of the first backup, linked from backup to backup; it
  // outlives the removal of every folder that named it before.
  QVERIFY(CopiaEntera(r.Carpeta));
  QVERIFY(CopiaEntera(danada.Carpeta));
  struct stat e {};
  QCOMPARE(
      ::stat(QFile::encodeName(QDir(r.Carpeta).filePath(QStringLiteral("Imagen1.mdb"))).constData(),
             &e),
      0);
  QCOMPARE(e.st_nlink, nlink_t(2));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
  QVERIFY2(rr.Hecha, qPrintable(rr.Informe));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
}

// Supplies main(), which runs the class's private slots as tests. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCopiaSeguridad)
#include "tst_copiaseguridad.moc"
