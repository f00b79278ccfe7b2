// Who may read the archive's files and its backups on the disk, as the program makes them: a new
// archive (main database, volume, the journal of a write), a compaction's result and a backup
// (its folder, its files, its manifest). In the user's own folder they are the user's alone; in
// a folder the office shares through its group, the group's as the folder is.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QtTest>

#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "maintenance/CopiaSeguridad.h"
#include "platform/Rutas.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

namespace {

int Modo(const QString& ruta) {
  struct stat st {};
  if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

}  // namespace

class TstPermisosArchivo : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The system's usual default, which would leave every new file readable by everybody.
    ::umask(022);
  }

  void archivoYCopia_data() {
    QTest::addColumn<int>("modoCarpeta");
    QTest::addColumn<int>("modoFichero");
    QTest::addColumn<int>("modoCarpetaNueva");
    QTest::newRow("carpeta del usuario") << 0755 << 0600 << 0700;
    QTest::newRow("carpeta que comparte el grupo") << 02770 << 0660 << 02770;
  }
  void archivoYCopia() {
    QFETCH(int, modoCarpeta);
    QFETCH(int, modoFichero);
    QFETCH(int, modoCarpetaNueva);
    if (EntornoPrueba::EnServidor()) QSKIP("the files of an archive on a server are the server's");
    EntornoPrueba entorno;
    const QString carpeta = entorno.Carpeta() + QStringLiteral("/oficina");
    QVERIFY(QDir().mkpath(carpeta));
    QCOMPARE(::chmod(QFile::encodeName(carpeta).constData(), mode_t(modoCarpeta)), 0);

    QVERIFY(entorno.CrearBaseDatos(carpeta));
    const QString principal = Conexion.Ruta();
    QCOMPARE(Modo(principal), modoFichero);
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(carpeta)));
    const QString volumen = PonerBarra(carpeta) + NombreVolumen(0);
    QVERIFY(CrearVolumenImagen(volumen));
    QCOMPARE(Modo(volumen), modoFichero);
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (1, 'doc', 1, ?)"),
        {NombreVolumen(0)}));
    {
      bd::Conexion v;
      QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
      QVERIFY(
          v.Ejecutar(QStringLiteral("insert into imgpedidos values (1, 1, ?)"), {Bytes(30000, 1)}));
    }

    // A write in progress: its journal holds pages of the archive as they were.
    QVERIFY(Conexion.Bloquear());
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update documentos set descripcion='otra'")));
    QCOMPARE(Modo(principal + QStringLiteral("-journal")), modoFichero);
    Conexion.Deshacer();

    // A compaction's copies on their way, and its result in the file's place.
    bd::SoltarConexiones();
    QSet<int> modosTrabajo;
    const ResultadoCompactacion compactado =
        CompactarFichero(volumen, carpeta, [&](FaseCompactacion, int) {
          for (const char* n : {"temp.mdb", "tempaux.mdb"})
            if (const int m = Modo(QDir(carpeta).filePath(QLatin1String(n))); m >= 0)
              modosTrabajo.insert(m);
          return true;
        });
    QVERIFY2(compactado.Estado == EstadoCompactacion::Compactada, qPrintable(compactado.Texto));
    QCOMPARE(modosTrabajo, QSet<int>{modoFichero});
    QCOMPARE(Modo(volumen), modoFichero);

    const QString copias = carpeta + QStringLiteral("/copias");
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(principal, RutaVolumenes(), copias);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(Modo(copias), modoCarpetaNueva);
    QCOMPARE(Modo(r.Carpeta), modoCarpetaNueva);
    const QStringList ficheros = QDir(r.Carpeta).entryList(QDir::Files);
    QCOMPARE(ficheros.size(), 3);
    QVERIFY(ficheros.contains(NombreManifiesto));
    for (const QString& f : ficheros) QCOMPARE(Modo(QDir(r.Carpeta).filePath(f)), modoFichero);
    Conexion.Cerrar();
    bd::SoltarConexiones();
  }
};

QTEST_MAIN(TstPermisosArchivo)
#include "tst_permisosarchivo.moc"
