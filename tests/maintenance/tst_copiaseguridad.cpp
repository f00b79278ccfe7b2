// Backups and their restore on real encrypted files: what a backup holds and how it is keyed,
// the volumes a second backup does not copy again, a backup taken while another process writes,
// a restore that refuses a backup that is not whole, one that puts back what it replaced when
// the restored archive fails its check, and the command line's --check, --backup and --restore.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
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
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "support/ServidorPrueba.h"
#include "volumes/VolumenesImagen.h"

namespace {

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
    r.insert(n, QCryptographicHash::hash(Leer(QDir(carpeta).filePath(n)), QCryptographicHash::Sha256));
  return r;
}

QList<qint64> Codigos() {
  QList<qint64> r;
  bd::Consulta c = Conexion.Seleccionar(QStringLiteral("select iddocumento from documentos order by 1"));
  for (; c.Valida() && !c.Fin(); c.Siguiente()) r.append(c.Valor(0).toLongLong());
  return r;
}

struct Salida {
  int Codigo = -1;
  QString Texto, Errores;
};

Salida Programa(const QStringList& argumentos) {
  QProcess p;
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

 private:
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_imagenes, m_copias, m_principal;
};

void TstCopiaSeguridad::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_principal = Conexion.Ruta();
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  m_copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  QVERIFY(QDir().mkpath(m_imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(GrabarParametro(1001, QStringLiteral("1")));
  for (int i = 1; i <= 6; ++i) Documento(i, i <= 3 ? 0 : 1, Bytes(20000 + i, quint32(i)));
}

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
  // The volume newer than the backup is gone from the folder, with what was kept aside.
  QVERIFY(!QFileInfo::exists(Volumen(2)));
  QCOMPARE(QDir(m_imagenes).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
  QVERIFY(ComprobarArchivo(Conexion, RutaVolumenes()).Sano());
}

void TstCopiaSeguridad::segundaCopiaNoCopiaLoQueNoCambia() {
  const ResultadoCopiaSeguridad primera = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  Documento(7, 1, Bytes(3000, 7));
  const ResultadoCopiaSeguridad segunda = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(segunda.Hecha, qPrintable(segunda.Informe));
  QVERIFY(segunda.Carpeta != primera.Carpeta);
  QCOMPARE(segunda.Copiados, 2);  // the main database and the volume that changed
  QCOMPARE(segunda.Reutilizados, 1);
  QCOMPARE(segunda.Bytes, QFileInfo(m_principal).size() + QFileInfo(Volumen(1)).size());
  // The unchanged volume is the earlier backup's file itself, and both backups verify.
  struct stat a {}, b {};
  QCOMPARE(::stat(QFile::encodeName(QDir(primera.Carpeta).filePath(QStringLiteral("Imagen0.mdb"))).constData(), &a), 0);
  QCOMPARE(::stat(QFile::encodeName(QDir(segunda.Carpeta).filePath(QStringLiteral("Imagen0.mdb"))).constData(), &b), 0);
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
  const ResultadoCopiaSeguridad tercera = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(tercera.Hecha, qPrintable(tercera.Informe));
  QCOMPARE(tercera.Reutilizados, 1);  // volume 1 this time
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

  const ResultadoCopiaSeguridad primera = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  Documento(7, 1, Bytes(3000, 7));
  const ResultadoCopiaSeguridad segunda = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(segunda.Hecha, qPrintable(segunda.Informe));
  QCOMPARE(segunda.Copiados, 2);
  QCOMPARE(segunda.Reutilizados, 1);
  QList<EntradaManifiesto> entradas;
  QVERIFY(LeerManifiesto(segunda.Carpeta, entradas));
  QCOMPARE(entradas.size(), 3);
  for (const EntradaManifiesto& e : entradas) {
    const QString copia = QDir(segunda.Carpeta).filePath(e.Fichero);
    const QString original = e.Fichero == QFileInfo(m_principal).fileName()
                                 ? m_principal
                                 : RutaVolumenes() + e.Fichero;
    QCOMPARE(Leer(copia), Leer(original));
    QCOMPARE(e.Sha256, QCryptographicHash::hash(Leer(original), QCryptographicHash::Sha256).toHex());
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

void TstCopiaSeguridad::copiaMientrasOtroProcesoEscribe() {
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_fiabilidad"),
             {QStringLiteral("escribir"), Volumen(1)});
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
    for (auto f = filas.cbegin(); f != filas.cend(); ++f)
      if (f.key() >= 1000) QCOMPARE(f.value(), Bytes(50000, quint32(f.key())));
    QTest::qWait(50);
  }
  otro.kill();
  otro.waitForFinished();
}

// The archive changes after the volumes were copied and before the main database is: the
// backup's main database then names what its volumes hold, and it restores and checks clean.
void TstCopiaSeguridad::copiaConCambiosDuranteLaCopia_data() {
  QTest::addColumn<QString>("cambio");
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
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(
      m_principal, RutaVolumenes(), m_copias, [&](int, const QString& detalle) {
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
            QVERIFY(Conexion.Ejecutar(QStringLiteral("update documentos set basedocumento="
                                                     "'$$$disco.mdb' where iddocumento=4")));
            QVERIFY(BorrarImagenBDD(QStringLiteral("4"), Volumen(1)));
          }();
        } else {
          [&] {
            QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento=5")));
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
  const QByteArray ultimo = cambio == QLatin1String("volumen") ? QByteArray("Imagen2.mdb")
                                                                : QByteArray("Imagen1.mdb");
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
  for (int s = 0; s < 3; ++s)
    cerrojos.append(m_copias + QStringLiteral("/Karvolenta-") +
                    ahora.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                    QStringLiteral(".parcial.cerrojo"));
  const QString viejo = m_copias + QStringLiteral("/Karvolenta-20200101-000001.parcial.cerrojo");
  cerrojos.append(viejo);
  for (const QString& c : cerrojos) QVERIFY(Escribir(c, QByteArray()));
  {
    QFile f(viejo);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(ahora.addSecs(-3600), QFileDevice::FileModificationTime));
  }
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QVERIFY(!QFileInfo::exists(m_copias + QStringLiteral("/Karvolenta-20200101-000000.parcial")));
  QVERIFY(!QFileInfo::exists(viejo));
  QCOMPARE(UltimaCopia(m_copias), r.Carpeta);
}

void TstCopiaSeguridad::restauracionRechazaCopiaQueNoEsEntera_data() {
  QTest::addColumn<QString>("dano");
  QTest::addColumn<QString>("mensaje");
  QTest::newRow("byte cambiado") << "byte" << "no coincide con el manifiesto";
  QTest::newRow("fichero que falta") << "falta" << "Falta el fichero";
  QTest::newRow("fichero recortado") << "recorte" << "no coincide con el manifiesto";
  QTest::newRow("manifiesto de otra cosa") << "ajeno" << "no tiene ningún manifiesto";
  QTest::newRow("manifiesto que sale de la carpeta") << "ruta" << "no es válido (línea 4)";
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
    m.replace("Imagen0.mdb\t", "../Imagen0.mdb\t");
    QVERIFY(Escribir(manifiesto, m));
  }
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
  QByteArray m = Leer(QDir(r.Carpeta).filePath(NombreManifiesto));
  for (const EntradaManifiesto& e : entradas)
    if (e.Fichero == QLatin1String("Imagen1.mdb"))
      m.replace(QByteArray::number(e.Tamano) + '\t' + e.Sha256,
                QByteArray::number(QFileInfo(volumen).size()) + '\t' + HuellaFichero(volumen));
  QVERIFY(Escribir(QDir(r.Carpeta).filePath(NombreManifiesto), m));

  Documento(7, 1, Bytes(100, 7));
  const auto antes = Huellas(m_imagenes);
  Conexion.Cerrar();
  const QByteArray principalAntes = Leer(m_principal);
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
  QVERIFY(!rr.Hecha);
  QVERIFY2(rr.Informe.contains(QStringLiteral("Documento 5: el volumen Imagen1.mdb no tiene su imagen")),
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
  Conexion.Cerrar();
  const auto antes = Huellas(m_imagenes);
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"),
             {bloqueo, m_principal});
  QVERIFY(otro.waitForReadyRead(10000));
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, m_principal, RutaVolumenes());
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
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 7)")));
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

  s = Programa({QStringLiteral("--restore"), m_entorno->Carpeta()});
  QCOMPARE(s.Codigo, 1);
  QVERIFY2(s.Errores.contains(QStringLiteral("no tiene ningún manifiesto")), qPrintable(s.Errores));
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
  QCOMPARE(Filas(QDir(r.Carpeta).filePath(QStringLiteral("Imagen0.mdb"))).value(3), Bytes(30003, 3));
  const ResultadoRestauracion rr = RestaurarCopia(r.Carpeta, ruta, RutaVolumenes());
  QVERIFY(!rr.Hecha);
  QVERIFY2(rr.Informe.contains(QStringLiteral("base de datos vacía del servidor")), qPrintable(rr.Informe));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  bd::PonerServidor(QString());
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
}

QTEST_MAIN(TstCopiaSeguridad)
#include "tst_copiaseguridad.moc"
