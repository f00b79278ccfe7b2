// The image volumes on real encrypted files: storing, loading and deleting one document's image,
// the roll-over at the size limit (also raced by two processes), and what a broken volume does.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#endif

#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Permisos.h"
#include "volumes/VolumenesImagen.h"

namespace {

// A viewer that keeps what it was given, and the file's bytes and permissions at the moment it
// was given.
class VisorPrueba : public VisorImagen {
 public:
  // Reads the file and its permissions during the call, because later loads write over the same
  // temporary file and a test looking afterwards would see the last one. A file that does not open
  // adds an empty entry, so the entries of one call keep the same index in all three lists.
  bool CargarImagen(const QString& fichero) override {
    Cargados.append(fichero);
    QFile f(fichero);
    Contenidos.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    Modos.append(ModoPermisos(fichero));
    return true;
  }
  void TextoImagen(const QString& texto) override { Textos.append(texto); }

  // Cargados, Contenidos and Modos run in parallel, one entry in each for a call of CargarImagen;
  // Textos is filled apart from them by TextoImagen.
  QStringList Cargados;
  QList<QByteArray> Contenidos;
  QList<int> Modos;
  QStringList Textos;
};

// What each message box showed beyond its text: the default button, and whether the main
// database's write lock was held while it waited for the user.
class VigiaCajas : public QObject {
 public:
  // A snapshot taken when the box appears. It has to be taken then: once the box is answered the
  // button is gone and the transaction may have ended, so neither could be asked for afterwards.
  struct Vista {
    QString Texto;
    QMessageBox::StandardButton PorDefecto = QMessageBox::NoButton;
    bool ConBloqueo = false;
  };
  QList<Vista> Vistas;

 protected:
  // Installed on the application object, so it sees the events of boxes the test holds no pointer
  // to. It records on Show, before the user's answer, and returns false so that the box still
  // receives the event and opens as usual.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      if (auto* caja = qobject_cast<QMessageBox*>(o))
        Vistas.append(
            {caja->text(), caja->standardButton(caja->defaultButton()), Conexion.EnTransaccion()});
    }
    return false;
  }
};

// The same size and seed give the same bytes, so a test can call it again for the expected content
// instead of keeping a copy, as borrar does with Bytes(3000, 2). Different seeds tell images of
// equal length apart.
QByteArray Bytes(qsizetype tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  for (qsizetype i = 0; i < tamano; ++i) b[i] = char(g.bounded(256));
  return b;
}

// Gives an empty array both for an empty file and for one that does not open. Where that
// difference matters, the test needs a second check, such as the result of LoadImagen or the size
// of what was read.
QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held, and counts as done only when the number of bytes written is the
// whole length.
bool EscribirFichero(const QString& ruta, const QByteArray& bytes) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The rows of a volume as "iddocumento|idimagen|length", in key order.
QStringList Filas(const QString& ruta) {
  // Opens a connection of its own, so it reports what is stored in the file. A volume that does
  // not open gives one marker text instead of an empty list; otherwise it would pass for a volume
  // with no rows. An image of 9000 bytes for document 5 reads "5|1|9000".
  bd::Conexion v;
  if (v.Abrir(ruta) != bd::Apertura::Abierta) return {QStringLiteral("(no se abre)")};
  bd::Consulta c = v.Seleccionar(
      QStringLiteral("select iddocumento, idimagen, length(datos) from imgpedidos order by 1, 2"));
  QStringList filas;
  for (; c.Valida() && !c.Fin(); c.Siguiente())
    filas.append(c.Valor(0).toString() + u'|' + c.Valor(1).toString() + u'|' +
                 c.Valor(2).toString());
  return filas;
}

// The volume files of a folder, whatever their letter case.
QStringList FicherosVolumen(const QString& carpeta) {
  // The listing takes folders as well as files, so a folder named like a volume is counted. The
  // sort is by character code, capitals first: "Imagen1.mdb" comes before "imagen0.mdb", an order
  // that nombreSinDistinguirMayusculas relies on.
  static const QRegularExpression patron(QStringLiteral("^imagen\\d+\\.mdb$"),
                                         QRegularExpression::CaseInsensitiveOption);
  QStringList nombres;
  for (const QString& n : QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
    if (patron.match(n).hasMatch()) nombres.append(n);
  nombres.sort();
  return nombres;
}

// Waits (bounded) for a line of the process's output that starts with the prefix.
QByteArray EsperarLinea(QProcess& p, const QByteArray& prefijo) {
  // Lines that do not start with the prefix are read and dropped, so the prefixes must be awaited
  // in the order the process prints them. An empty result means that the minute ran out or that
  // the process ended without the line.
  QDeadlineTimer plazo(60000);
  while (!plazo.hasExpired()) {
    while (p.canReadLine()) {
      const QByteArray linea = p.readLine().trimmed();
      if (linea.startsWith(prefijo)) return linea;
    }
    // Checked after the waiting lines are read, so that the last words of a process that has just
    // ended are still found.
    if (p.state() == QProcess::NotRunning) return {};
    // The wait is kept at one millisecond or more, because Qt takes a negative time as a wait
    // without limit.
    p.waitForReadyRead(int(qMax<qint64>(1, plazo.remainingTime())));
  }
  return {};
}

// Pages of a document read back one by one out of the volume.
QList<QByteArray> LeerPaginas(const QString& volumen, const QString& id, int total) {
  // Pages are numbered from 1. One page that does not read empties the whole result, so a
  // comparison with the expected pages fails instead of matching a part of them.
  QList<QByteArray> paginas;
  for (int i = 1; i <= total; ++i) {
    QByteArray datos;
    if (LeerImagen(id, volumen, datos, nullptr, i) != LecturaImagen::Leida) return {};
    paginas.append(datos);
  }
  return paginas;
}

// Ways a file fails to be a volume.
enum class Rotura {
  // The cases differ in how far the opening gets: nothing at the path, a file or folder that is no
  // database for this key, a database that opens but lacks the table, and a volume that opens and
  // fails when the image itself is read.
  Inexistente,
  RutaVacia,
  OtraClave,
  Basura,
  Vacio,
  Carpeta,
  SinTabla,
  ImagenDanada
};

}  // namespace

// QTest keeps the values of a data column in a QVariant, which needs the type declared. The macro
// has to stand at global scope and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Rotura)

class TstVolumenes : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs init and cleanup around each test function, and again for each row of its data, so
  // no volume, parameter or message box passes from one row to the next.
  void init();
  void cleanup();

  void grabarYCargar_data();
  void grabarYCargar();
  void formatoDelVolumen();
  void sobrescribirEnVolumenActual();
  void limiteDeTamano_data();
  void limiteDeTamano();
  void imagenNuevaEnVolumenMasReciente();
  void borrar();
  void codigoVacio();
  void imagenTemporalPrivada_data();
  void imagenTemporalPrivada();
  void nombreSinDistinguirMayusculas();
  void volumenIlegibleAlCargar_data();
  void volumenIlegibleAlCargar();
  void volumenIlegibleAlGrabarYBorrar_data();
  void volumenIlegibleAlGrabarYBorrar();
  void fallaCrearSiguienteVolumen();
  void cambioDentroDeLaTransaccionDelLlamador_data();
  void cambioDentroDeLaTransaccionDelLlamador();
  void numeroDeVolumenFueraDeRango_data();
  void numeroDeVolumenFueraDeRango();
  void grabadoInterrumpido_data();
  void grabadoInterrumpido();
  void bloqueoDeOtroProceso();
  void otroPuestoCambiaDeVolumenMientrasTanto();
  void carreraDeDosProcesos();
  void lecturaRepetidaVeLosCambios_data();
  void lecturaRepetidaVeLosCambios();
  void paginasDeUnDocumento();
  void paginasEnUnSoloVolumen();
  void paginaIlegibleNoCambiaNada();

 private:
  // Builds the path and nothing more: the volume need not exist, which lets the tests name volume
  // 7 as one that is missing.
  QString Volumen(qint32 n) const { return PonerBarra(m_carpetaImagenes) + NombreVolumen(n); }
  QString Entrada(const QByteArray& bytes, const QString& nombre = QStringLiteral("img.jpg"));
  void Romper(Rotura rotura, const QString& ruta);
  QProcess* Lanzar(const QStringList& argumentos, const QString& nombre);

  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<RespuestasModales> m_cajas;
  std::unique_ptr<VigiaCajas> m_vigia;
  QString m_carpetaImagenes;
  // Owns the processes that Lanzar starts. They are kept here rather than in the test because a
  // failed QVERIFY returns from the test at once, and cleanup still has to end and delete them.
  QList<QProcess*> m_procesos;
};

void TstVolumenes::init() {
  m_entorno = std::make_unique<EntornoPrueba>(0);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_carpetaImagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(m_carpetaImagenes));
  QVERIFY(QDir().mkpath(m_entorno->Carpeta() + QStringLiteral("/entrada")));
  // The folder of volumes is taken from this setting. The next check makes sure that the code
  // under test really points into the test's own folder before anything is written.
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_carpetaImagenes)));
  QCOMPARE(RutaVolumenes(), PonerBarra(m_carpetaImagenes));
  // Volume 0 must exist beforehand: a save into a current volume whose file is missing is an error
  // and does not create it, as volumenIlegibleAlGrabarYBorrar checks.
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  // Every box is answered, expected or not, so that an unexpected one fails the test instead
  // of hanging it; each test says how many it expects.
  m_cajas = std::make_unique<RespuestasModales>();
  for (int i = 0; i < 6; ++i) m_cajas->Boton(QMessageBox::Ok);
  m_vigia = std::make_unique<VigiaCajas>();
  qApp->installEventFilter(m_vigia.get());
}

// The order matters: open volumes are released and the child processes ended before the folder
// they use goes with m_entorno, and the event filter is taken off before its object is deleted.
void TstVolumenes::cleanup() {
  SoltarVolumenes();
  for (QProcess* p : m_procesos) {
    // A test that failed half way leaves its child waiting for a line that will not come, so it is
    // killed, and the wait for its end is bounded.
    if (p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished(5000);
    }
    delete p;
  }
  m_procesos.clear();
  qApp->removeEventFilter(m_vigia.get());
  m_vigia.reset();
  m_cajas.reset();
  // Romper changes the passphrase for a moment, and a failed check inside it returns before
  // putting it back. Restoring it here keeps the following tests from opening their databases with
  // the wrong key.
  RestaurarFrasePrueba();
  m_entorno.reset();
  // The execution error is kept by the program until somebody shows or clears it, so one left by
  // this test would otherwise appear in the next.
  LimpiarErrorEjecucion();
}

// With the default name a second call writes over the first file, which works where each image is
// stored before the next is made. Tests that need several files at once give each a name. A failed
// write returns an empty path, which GrabarImagen refuses, so the failure shows up in the save.
QString TstVolumenes::Entrada(const QByteArray& bytes, const QString& nombre) {
  const QString ruta = m_entorno->Carpeta() + QStringLiteral("/entrada/") + nombre;
  if (!EscribirFichero(ruta, bytes)) return {};
  return ruta;
}

// Puts a database that cannot serve as a volume at the path.
void TstVolumenes::Romper(Rotura rotura, const QString& ruta) {
  // A failed QVERIFY or QCOMPARE in here leaves this helper and not the test that called it: the
  // test is marked as failed but goes on running.
  if (ruta.isEmpty()) return;
  // What stands at the path goes first, since init leaves a good volume 0 there. For Inexistente
  // this removal is the whole breakage.
  QFile::remove(ruta);
  switch (rotura) {
    case Rotura::Inexistente:
    case Rotura::RutaVacia:
      return;
    case Rotura::OtraClave: {
      // The other passphrase is in force just while this file is made. The table and the row for
      // document 5 are there as they should be, so the key is the one thing that stops it from
      // being read.
      PonerFrasePrueba("otra-clave-distinta");
      bd::Conexion otra;
      QCOMPARE(otra.Crear(ruta), bd::Apertura::Abierta);
      QVERIFY(
          otra.Ejecutar(QStringLiteral("create table imgpedidos (iddocumento integer not "
                                       "null, idimagen integer not null, datos blob)")));
      QVERIFY(otra.Ejecutar(QStringLiteral("insert into imgpedidos values (5, 1, x'ffd8')")));
      otra.Cerrar();
      RestaurarFrasePrueba();
      return;
    }
    case Rotura::Basura:
      // Two pages' worth of pseudorandom bytes from a fixed seed, so that each run meets the same
      // file.
      QVERIFY(EscribirFichero(ruta, Bytes(8192, 77)));
      return;
    case Rotura::Vacio:
      QVERIFY(EscribirFichero(ruta, {}));
      return;
    case Rotura::Carpeta:
      QVERIFY(QDir().mkpath(ruta));
      return;
    case Rotura::SinTabla: {
      bd::Conexion otra;
      QCOMPARE(otra.Crear(ruta), bd::Apertura::Abierta);
      return;
    }
    case Rotura::ImagenDanada: {
      // A sound volume whose image spans many pages, one of them then overwritten on disk.
      QVERIFY(CrearVolumenImagen(ruta));
      {
        // The inner block ends this connection before the file is opened and changed as plain
        // bytes below.
        bd::Conexion v;
        QCOMPARE(v.Abrir(ruta), bd::Apertura::Abierta);
        QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (5, 1, ?)"),
                           {Bytes(100000, 8)}));
      }
      QFile f(ruta);
      QVERIFY(f.open(QIODevice::ReadWrite));
      // The image takes up nearly the whole file, so the middle, somewhere past byte 50000, falls
      // inside it. The beginning is left alone: the volume must still open, and fail when that
      // part of the image is read.
      QVERIFY(f.seek(f.size() / 2));
      QVERIFY(f.write(QByteArray(64, '\0')) == 64);
      return;
    }
  }
}

// The process joins m_procesos before it starts, so cleanup takes care of it whatever happens
// next. The call does not wait for the start; callers find out with EsperarLinea that the child
// has reached the point they need.
QProcess* TstVolumenes::Lanzar(const QStringList& argumentos, const QString& nombre) {
  auto* p = new QProcess;
  m_procesos.append(p);
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  const QString propia = m_entorno->Carpeta() + QStringLiteral("/") + nombre;
  QDir().mkpath(propia + QStringLiteral("/config"));
  QDir().mkpath(propia + QStringLiteral("/share"));
  // Each child gets settings and data folders of its own, under the name given, as a separate
  // workstation would have. What it shares with the test, the main database and the folder of
  // volumes, reaches it through the arguments.
  entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), propia + QStringLiteral("/config"));
  entorno.insert(QStringLiteral("XDG_DATA_HOME"), propia + QStringLiteral("/share"));
  p->setProcessEnvironment(entorno);
  p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_volumenes"), argumentos);
  return p;
}

void TstVolumenes::grabarYCargar_data() {
  QTest::addColumn<int>("tamano");
  QTest::addColumn<QString>("codigo");
  QTest::addColumn<bool>("sinCargar");
  // The sizes cross the ways a database stores a value: none, one byte, within one page of 4096
  // bytes, 12295 bytes spilling over several pages, and just over three megabytes.
  QTest::newRow("fichero vacio") << 0 << "3" << false;
  QTest::newRow("un byte") << 1 << "7" << false;
  QTest::newRow("dentro de una pagina") << 3000 << "12" << false;
  QTest::newRow("paginas de desbordamiento") << 3 * 4096 + 7 << "12" << false;
  QTest::newRow("tres megas") << 3 * 1024 * 1024 + 1 << "123456" << false;
  QTest::newRow("sin cargar en el visor") << 50000 << "8" << true;
}

void TstVolumenes::grabarYCargar() {
  QFETCH(int, tamano);
  QFETCH(QString, codigo);
  QFETCH(bool, sinCargar);
  const QByteArray imagen = Bytes(tamano, quint32(tamano) + 1);
  QString nombre;
  // The name returned is what a document would keep to find its image, so it is checked apart from
  // the row. GrabarImagen stores its image as page 1: the row of 12295 bytes reads "12|1|12295".
  QVERIFY(GrabarImagen(codigo, nombre, true, Entrada(imagen)));
  QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
  QCOMPARE(Filas(Volumen(0)),
           QStringList{codigo + QStringLiteral("|1|") + QString::number(tamano)});

  VisorPrueba visor;
  QVERIFY(LoadImagen(codigo, Volumen(0), sinCargar, &visor));
  QCOMPARE(Leer(FicheroImgTemp), imagen);
  // With sinCargar the image still reaches the temporary file, but the viewer is not told of it.
  if (sinCargar) {
    QVERIFY(visor.Cargados.isEmpty());
  } else {
    QCOMPARE(visor.Cargados, QStringList{FicheroImgTemp});
    QCOMPARE(visor.Contenidos.first(), imagen);
  }
  QVERIFY(visor.Textos.isEmpty());
  QVERIFY(m_cajas->Vistas().isEmpty());
}

// The file is what other tools expect: the table and key, opened with the passphrase alone in
// the engine's own shell with the statements the README gives.
void TstVolumenes::formatoDelVolumen() {
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, Entrada(Bytes(1234, 5))));
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    const QString sql =
        v.Escalar(QStringLiteral("select sql from sqlite_master where name='imgpedidos'"))
            .toString();
    QVERIFY2(sql.contains(QStringLiteral("CONSTRAINT Unica PRIMARY KEY (iddocumento, idimagen)")),
             qPrintable(sql));
    // The row (5, 1) is already there, so a second one has to be refused: the key is enforced, and
    // not merely written in the table's definition.
    QVERIFY(!v.Ejecutar(QStringLiteral("insert into imgpedidos values (5, 1, x'00')")));
    // Selecting every column without naming them fixes their order as well as their types, which
    // another tool may depend on.
    bd::Consulta c = v.Seleccionar(QStringLiteral("select * from imgpedidos"));
    QVERIFY(c.Valida() && !c.Fin());
    QCOMPARE(c.Tipo(0), int(bd::TipoEntero));
    QCOMPARE(c.Tipo(1), int(bd::TipoEntero));
    QCOMPARE(c.Tipo(2), int(bd::TipoBinario));
  }

  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
  // The skip comes after the checks above, which have already run and count even where the shell
  // is not installed.
  if (shell.isEmpty()) QSKIP("the sqlcipher shell is not installed");
  QProcess p;
  p.start(shell, {Volumen(0)});
  QString entrada = bd::InstruccionesShell();
  // The instructions carry a placeholder for the key; it is replaced with the one of this volume
  // before the text goes to the shell.
  entrada.replace(QStringLiteral("<key>"), ClaveParaShell(Volumen(0)));
  entrada += QStringLiteral("\nselect iddocumento, idimagen, length(datos) from imgpedidos;\n");
  p.write(entrada.toUtf8());
  // The shell goes on reading its input until it ends, so without this it would not finish and the
  // wait below would run out.
  p.closeWriteChannel();
  QVERIFY(p.waitForFinished(30000));
  QVERIFY2(p.readAllStandardOutput().contains("5|1|1234"), p.readAllStandardError().constData());
}

void TstVolumenes::sobrescribirEnVolumenActual() {
  // The second image is shorter than the first, 9000 bytes over 40000, so anything left of the old
  // one would show in the length or the content. Document 6 in between proves that the replacement
  // touches one row.
  const QByteArray primera = Bytes(40000, 1), segunda = Bytes(9000, 2);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, Entrada(primera)));
  QVERIFY(GrabarImagen(QStringLiteral("6"), nombre, true, Entrada(Bytes(100, 3))));
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, false, Entrada(segunda)));
  QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
  QCOMPARE(Filas(Volumen(0)), (QStringList{QStringLiteral("5|1|9000"), QStringLiteral("6|1|100")}));
  QVERIFY(LoadImagen(QStringLiteral("5"), Volumen(0), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), segunda);
  QVERIFY(m_cajas->Vistas().isEmpty());
}

void TstVolumenes::limiteDeTamano_data() {
  QTest::addColumn<qint64>("desfase");  // the limit minus the volume's size
  QTest::addColumn<bool>("alta");
  QTest::addColumn<QString>("volumen");
  QTest::addColumn<QString>("numero");
  // The limit counts as reached when the size equals it: a difference of 0 rolls over, while a
  // limit one byte above the size still takes the image.
  QTest::newRow("justo en el limite") << qint64(0) << true << "Imagen1.mdb"
                                      << "1";
  QTest::newRow("un byte por debajo") << qint64(1) << true << "Imagen0.mdb"
                                      << "0";
  QTest::newRow("pasado el limite") << qint64(-5000) << true << "Imagen1.mdb"
                                    << "1";
  // Without alta the size is not looked at, so a volume 5000 bytes past the limit takes the change
  // and the number stays 0.
  QTest::newRow("lleno sin comprobar el limite") << qint64(-5000) << false << "Imagen0.mdb"
                                                 << "0";
}

void TstVolumenes::limiteDeTamano() {
  QFETCH(qint64, desfase);
  QFETCH(bool, alta);
  QFETCH(QString, volumen);
  QFETCH(QString, numero);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(20000, 1))));
  // Parameter 1002 is the limit in bytes. It is set from the size the file has after the first
  // save, because that size includes the database's own pages: a file of S bytes with a difference
  // of 1 gets the limit S + 1.
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size() + desfase)));

  const QByteArray imagen = Bytes(7000, 2);
  QVERIFY(GrabarImagen(QStringLiteral("2"), nombre, alta, Entrada(imagen)));
  QCOMPARE(nombre, volumen);
  // Parameter 1001 is the number of the current volume, so the name returned, the number stored
  // and the files in the folder must all agree.
  QCOMPARE(LeerParametro(1001), numero);
  QCOMPARE(FicherosVolumen(m_carpetaImagenes).size(), numero == QLatin1String("1") ? 2 : 1);
  QVERIFY(LoadImagen(QStringLiteral("2"), RutaVolumenes() + nombre, true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), imagen);
  QVERIFY(!Conexion.EnTransaccion());
  QVERIFY(m_cajas->Vistas().isEmpty());
}

// A changed image goes to the current volume; the older volume keeps its row for the code.
void TstVolumenes::imagenNuevaEnVolumenMasReciente() {
  const QByteArray antigua = Bytes(30000, 1), nueva = Bytes(5000, 2);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, Entrada(antigua)));
  // With the limit at the present size, the next new document, 6, opens volume 1 and makes it the
  // current one.
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));
  QVERIFY(GrabarImagen(QStringLiteral("6"), nombre, true, Entrada(Bytes(100, 3))));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  // A change goes to the current volume, not to the one that already holds the document. The
  // caller therefore has to keep the name returned: the row in volume 0 still answers with the old
  // image.
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, false, Entrada(nueva)));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));

  QVERIFY(LoadImagen(QStringLiteral("5"), Volumen(0), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), antigua);
  QVERIFY(LoadImagen(QStringLiteral("5"), Volumen(1), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), nueva);
  QCOMPARE(Filas(Volumen(1)), (QStringList{QStringLiteral("5|1|5000"), QStringLiteral("6|1|100")}));
  QVERIFY(m_cajas->Vistas().isEmpty());
}

void TstVolumenes::borrar() {
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, Entrada(Bytes(3000, 1))));
  QVERIFY(GrabarImagen(QStringLiteral("6"), nombre, true, Entrada(Bytes(3000, 2))));
  QVERIFY(BorrarImagenBDD(QStringLiteral("5"), Volumen(0)));
  // Deleting a document that has no row is a success, not an error, and the rows of the others
  // stay.
  QVERIFY(BorrarImagenBDD(QStringLiteral("99"), Volumen(0)));
  QCOMPARE(Filas(Volumen(0)), QStringList{QStringLiteral("6|1|3000")});

  // No row: false, nothing shown, the temporary file as it was.
  QVERIFY(EscribirFichero(FicheroImgTemp, "anterior"));
  VisorPrueba visor;
  // A missing row is told apart from a volume that cannot be read: both return false, but here the
  // viewer gets no text, while volumenIlegibleAlCargar expects one.
  QVERIFY(!LoadImagen(QStringLiteral("5"), Volumen(0), false, &visor));
  QCOMPARE(Leer(FicheroImgTemp), QByteArray("anterior"));
  QVERIFY(visor.Cargados.isEmpty());
  QVERIFY(visor.Textos.isEmpty());
  QVERIFY(LoadImagen(QStringLiteral("6"), Volumen(0), false, &visor));
  QCOMPARE(Leer(FicheroImgTemp), Bytes(3000, 2));
  QVERIFY(m_cajas->Vistas().isEmpty());
}

void TstVolumenes::imagenTemporalPrivada_data() {
  QTest::addColumn<bool>("anterior");
  QTest::newRow("sin fichero") << false;
  QTest::newRow("fichero de antes abierto a todos") << true;
}

// The temporary file holds a deciphered image: only its owner may read it, from the moment it
// holds any of it, also when a file open to others was there before.
void TstVolumenes::imagenTemporalPrivada() {
#ifndef Q_OS_UNIX
  QSKIP("owner, group and others are Unix permissions");
#else
  QFETCH(bool, anterior);
  // An earlier test may have left the file there, and then the row without a previous file would
  // not test what it says.
  QFile::remove(FicheroImgTemp);
  if (anterior) {
    QVERIFY(EscribirFichero(FicheroImgTemp, "anterior"));
    QVERIFY(QFile::setPermissions(FicheroImgTemp, QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ReadGroup | QFile::ReadOther));
  }
  const QByteArray imagen = Bytes(5000, 9);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("3"), nombre, true, Entrada(imagen)));
  VisorPrueba visor;
  QVERIFY(LoadImagen(QStringLiteral("3"), Volumen(0), false, &visor));
  QCOMPARE(visor.Contenidos, QList<QByteArray>{imagen});
  // The viewer noted the mode at the moment it was handed the file. Octal 0600 is read and write
  // for the owner and nothing for the rest; the next line checks that it stays so after the load.
  QCOMPARE(visor.Modos, QList<int>{0600});
  QCOMPARE(ModoPermisos(FicheroImgTemp), 0600);
  QVERIFY(m_cajas->Vistas().isEmpty());
#endif
}

void TstVolumenes::codigoVacio() {
  const QByteArray imagen = Bytes(2000, 4);
  QString nombre;
  // An empty code stands for document 0 in the save, the load and the delete alike, so the row
  // stored with it is also found with "0".
  QVERIFY(GrabarImagen(QString(), nombre, true, Entrada(imagen)));
  QCOMPARE(Filas(Volumen(0)), QStringList{QStringLiteral("0|1|2000")});
  QVERIFY(LoadImagen(QStringLiteral("0"), Volumen(0), true, nullptr));
  QVERIFY(LoadImagen(QString(), Volumen(0), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), imagen);
  QVERIFY(BorrarImagenBDD(QString(), Volumen(0)));
  QVERIFY(Filas(Volumen(0)).isEmpty());
  // Nothing to store: no file named, no volume touched, no box.
  QVERIFY(!GrabarImagen(QStringLiteral("1"), nombre, true, QString()));
  QVERIFY(m_cajas->Vistas().isEmpty());
}

// "imagen0.mdb" (as the initialisation names it) and "Imagen0.mdb" are one volume; a roll-over
// onto an old "IMAGEN1.MDB" replaces it rather than leave two files for one volume.
void TstVolumenes::nombreSinDistinguirMayusculas() {
  QVERIFY(QFile::rename(Volumen(0), PonerBarra(m_carpetaImagenes) + QStringLiteral("imagen0.mdb")));
  const QByteArray imagen = Bytes(6000, 1);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, Entrada(imagen)));
  // The name returned has the usual capital letter although the file on disk keeps its small one,
  // so documents hold one spelling whatever the folder shows.
  QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
  QCOMPARE(FicherosVolumen(m_carpetaImagenes), QStringList{QStringLiteral("imagen0.mdb")});
  QVERIFY(LoadImagen(QStringLiteral("5"), Volumen(0), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), imagen);
  QVERIFY(LoadImagen(QStringLiteral("5"),
                     PonerBarra(m_carpetaImagenes) + QStringLiteral("IMAGEN0.MDB"), true, nullptr));

  QVERIFY(EscribirFichero(PonerBarra(m_carpetaImagenes) + QStringLiteral("IMAGEN1.MDB"),
                          Bytes(4096, 9)));
  // LocalizarVolumen finds the file as it is really spelled. Where letter case counts, the path
  // from Volumen(0) names no file now and its size would come out as 0.
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(LocalizarVolumen(Volumen(0))).size())));
  QVERIFY(GrabarImagen(QStringLiteral("6"), nombre, true, Entrada(imagen)));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QCOMPARE(FicherosVolumen(m_carpetaImagenes),
           (QStringList{QStringLiteral("Imagen1.mdb"), QStringLiteral("imagen0.mdb")}));
  QCOMPARE(Filas(Volumen(1)), QStringList{QStringLiteral("6|1|6000")});
  QVERIFY(BorrarImagenBDD(QStringLiteral("5"), Volumen(0)));
  QVERIFY(Filas(PonerBarra(m_carpetaImagenes) + QStringLiteral("imagen0.mdb")).isEmpty());
  QVERIFY(m_cajas->Vistas().isEmpty());
}

void TstVolumenes::volumenIlegibleAlCargar_data() {
  QTest::addColumn<Rotura>("rotura");
  QTest::newRow("fichero inexistente") << Rotura::Inexistente;
  QTest::newRow("ruta vacia") << Rotura::RutaVacia;
  QTest::newRow("otra contrasena") << Rotura::OtraClave;
  QTest::newRow("bytes sin sentido") << Rotura::Basura;
  QTest::newRow("fichero vacio") << Rotura::Vacio;
  QTest::newRow("una carpeta") << Rotura::Carpeta;
  QTest::newRow("base de datos sin la tabla") << Rotura::SinTabla;
  QTest::newRow("una pagina de la imagen danada") << Rotura::ImagenDanada;
}

void TstVolumenes::volumenIlegibleAlCargar() {
  QFETCH(Rotura, rotura);
  // Volume 7 is outside the series in use, so the current volume 0 stays whole and has no part in
  // the result.
  const QString ruta = rotura == Rotura::RutaVacia ? QString() : Volumen(7);
  Romper(rotura, ruta);
  // A known content in the temporary file shows that a failed load leaves it alone, instead of
  // emptying it or leaving half an image there.
  QVERIFY(EscribirFichero(FicheroImgTemp, "anterior"));
  VisorPrueba visor;
  QVERIFY(!LoadImagen(QStringLiteral("5"), ruta, false, &visor));
  QCOMPARE(visor.Textos, QStringList{QStringLiteral("Imatge NO DISPONIBLE")});
  QVERIFY(visor.Cargados.isEmpty());
  QCOMPARE(Leer(FicheroImgTemp), QByteArray("anterior"));
  // The same failure without a viewer: there is nobody to give the text to, and the result alone
  // tells it.
  QVERIFY(!LoadImagen(QStringLiteral("5"), ruta, true, nullptr));
  QVERIFY(m_cajas->Vistas().isEmpty());
}

void TstVolumenes::volumenIlegibleAlGrabarYBorrar_data() {
  QTest::addColumn<Rotura>("rotura");
  QTest::addColumn<bool>("alta");
  QTest::addColumn<QString>("mensaje");
  const QString noEsBase = QStringLiteral("no és una base de dades d'imatges");
  QTest::newRow("volumen actual inexistente, alta")
      << Rotura::Inexistente << true << "No es troba el fitxer";
  QTest::newRow("volumen actual inexistente, cambio")
      << Rotura::Inexistente << false << "No es troba el fitxer";
  QTest::newRow("otra contrasena") << Rotura::OtraClave << true << noEsBase;
  QTest::newRow("bytes sin sentido") << Rotura::Basura << false << noEsBase;
  QTest::newRow("fichero vacio") << Rotura::Vacio << true << noEsBase;
  // This volume opens with the right key, so the failure comes from the statement on the table and
  // the message names the table, not a file that is no database.
  QTest::newRow("base de datos sin la tabla") << Rotura::SinTabla << true << "imgpedidos";
}

// The current volume cannot take the image: one report, no name for BaseDocumento, and the
// delete of the same volume reports too.
void TstVolumenes::volumenIlegibleAlGrabarYBorrar() {
  QFETCH(Rotura, rotura);
  QFETCH(bool, alta);
  QFETCH(QString, mensaje);
  Romper(rotura, Volumen(0));
  // A value that no save would give, so that the empty name below proves the failed save cleared
  // it.
  QString nombre = QStringLiteral("sin tocar");
  QVERIFY(!GrabarImagen(QStringLiteral("5"), nombre, alta, Entrada(Bytes(500, 1))));
  // The errors were only recorded during the save; the box appears with this call, which is why
  // the boxes are counted after it.
  MostrarErrores();  // as the screen that called does
  QVERIFY(nombre.isEmpty());
  QCOMPARE(m_cajas->Vistas().size(), 1);
  QVERIFY2(m_cajas->Vistas().at(0).Texto.contains(mensaje),
           qPrintable(m_cajas->Vistas().at(0).Texto));
  QVERIFY(m_cajas->Vistas().at(0).Texto.contains(QStringLiteral("Imagen0.mdb")));

  QVERIFY(!BorrarImagenBDD(QStringLiteral("5"), Volumen(0)));

  MostrarErrores();
  QCOMPARE(m_cajas->Vistas().size(), 2);
  QVERIFY2(m_cajas->Vistas().at(1).Texto.contains(mensaje),
           qPrintable(m_cajas->Vistas().at(1).Texto));
  QCOMPARE(LeerParametro(1001), QStringLiteral("0"));
  // Neither the save nor the delete makes a missing volume, so the folder stays without one; in
  // the other cases the broken file is still there and was not replaced.
  QCOMPARE(FicherosVolumen(m_carpetaImagenes).size(), rotura == Rotura::Inexistente ? 0 : 1);
}

// The next volume cannot be created: the report comes after the lock is released, the number
// stays, and the save goes into the volume that exists. Once the way is clear the roll-over
// happens.
void TstVolumenes::fallaCrearSiguienteVolumen() {
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(20000, 1))));
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));
  // A folder with the name of the next volume stands in its way, so the file cannot be created
  // there.
  QVERIFY(QDir().mkdir(Volumen(1)));

  const QByteArray imagen = Bytes(3000, 2);
  bool aviso = false;
  // The save succeeds, since the image is stored, and the failed roll-over is told separately
  // through the last argument. A caller that looked at the result alone would not learn of it.
  QVERIFY(GrabarImagen(QStringLiteral("2"), nombre, true, Entrada(imagen), &aviso));
  QVERIFY(aviso);
  QVERIFY(!Conexion.EnTransaccion());
  MostrarErrores();
  QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
  QCOMPARE(LeerParametro(1001), QStringLiteral("0"));
  QCOMPARE(m_vigia->Vistas.size(), 1);
  QVERIFY(m_vigia->Vistas.at(0).Texto.contains(QStringLiteral("Imagen1.mdb")));
  // A box shown under the write lock would hold up the other workstations until somebody answered
  // it.
  QVERIFY(!m_vigia->Vistas.at(0).ConBloqueo);
  QVERIFY(!Conexion.EnTransaccion());
  QVERIFY(LoadImagen(QStringLiteral("2"), Volumen(0), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), imagen);

  QVERIFY(QDir().rmdir(Volumen(1)));
  QVERIFY(GrabarImagen(QStringLiteral("3"), nombre, true, Entrada(imagen)));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
  // Still the one box from before: the roll-over that succeeds adds none.
  QCOMPARE(m_cajas->Vistas().size(), 1);
}

void TstVolumenes::cambioDentroDeLaTransaccionDelLlamador_data() {
  QTest::addColumn<bool>("confirmar");
  QTest::newRow("el llamador confirma") << true;
  QTest::newRow("el llamador deshace") << false;
}

// A caller that saves its row under the main database's write lock (the document screen) keeps
// it: the roll-over runs inside the caller's transaction and lasts only if the caller commits.
// Undone, it leaves an unreferenced new volume that the next roll-over replaces.
void TstVolumenes::cambioDentroDeLaTransaccionDelLlamador() {
  QFETCH(bool, confirmar);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(20000, 1))));
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));

  QVERIFY(Conexion.IniciarTransaccion());
  QVERIFY(GrabarImagen(QStringLiteral("2"), nombre, true, Entrada(Bytes(3000, 2))));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QVERIFY(Conexion.EnTransaccion());
  if (confirmar)
    QVERIFY(Conexion.Confirmar());
  else
    Conexion.Deshacer();
  // The number is kept in the main database and goes back with the caller's transaction. The file
  // of volume 1 is outside it and stays on disk, with the image of document 2 in it.
  QCOMPARE(LeerParametro(1001), confirmar ? QStringLiteral("1") : QStringLiteral("0"));

  const QByteArray imagen = Bytes(4000, 3);
  QVERIFY(GrabarImagen(QStringLiteral("3"), nombre, true, Entrada(imagen)));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
  // After a commit, volume 1 is current and still below the limit, so document 3 joins document 2
  // there: two rows. After an undo, the number is 0 again, the next save rolls over and replaces
  // the file, and document 3 is alone in it.
  QCOMPARE(Filas(Volumen(1)).size(), confirmar ? 2 : 1);
  QVERIFY(LoadImagen(QStringLiteral("3"), Volumen(1), true, nullptr));
  QCOMPARE(Leer(FicheroImgTemp), imagen);
  QVERIFY(m_cajas->Vistas().isEmpty());
}

void TstVolumenes::numeroDeVolumenFueraDeRango_data() {
  QTest::addColumn<QString>("numero");
  QTest::addColumn<bool>("alta");
  QTest::newRow("el ultimo volumen lleno") << "32767" << true;
  QTest::newRow("por encima de 32767") << "40000" << false;
  QTest::newRow("negativo") << "-1" << false;
}

void TstVolumenes::numeroDeVolumenFueraDeRango() {
  QFETCH(QString, numero);
  QFETCH(bool, alta);
  QVERIFY(GrabarParametro(1001, numero));
  // 32767 is itself a number in range, so its volume has to exist and be full for the save to try
  // the next one, 32768. The other two numbers are already out of range as they stand.
  if (numero == QLatin1String("32767")) {
    QVERIFY(CrearVolumenImagen(Volumen(32767)));
    QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(32767)).size())));
  }
  QString nombre;
  QVERIFY(!GrabarImagen(QStringLiteral("5"), nombre, alta, Entrada(Bytes(500, 1))));
  MostrarErrores();  // as the screen that called does
  QVERIFY(nombre.isEmpty());
  QCOMPARE(m_cajas->Vistas().size(), 1);
  QCOMPARE(LeerParametro(1001), numero);
  QVERIFY(!QFileInfo::exists(PonerBarra(m_carpetaImagenes) + QStringLiteral("Imagen32768.mdb")));
  QVERIFY(!Conexion.EnTransaccion());
}

void TstVolumenes::grabadoInterrumpido_data() {
  QTest::addColumn<bool>("existente");
  QTest::newRow("imagen nueva de un documento con imagen") << true;
  QTest::newRow("documento sin imagen") << false;
}

// The disk gives out half way through the store: the volume keeps the document's earlier
// image whole, or no row at all, and stays sound.
void TstVolumenes::grabadoInterrumpido() {
#ifndef Q_OS_UNIX
  QSKIP("the file size limit is a Unix resource limit");
#else
  QFETCH(bool, existente);
  const QByteArray anterior = Bytes(40000, 1);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("4"), nombre, true, Entrada(Bytes(10000, 3))));
  if (existente) QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, Entrada(anterior)));
  const QStringList antes = Filas(Volumen(0));
  // The large file is written before the limit is set, because the limit applies to every file
  // this process writes and would cut this one short too.
  const QString fichero = Entrada(Bytes(2 * 1024 * 1024, 2), QStringLiteral("grande.jpg"));

  // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error, as on a full disk.
  const auto senalAnterior = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limiteAnterior{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &limiteAnterior), 0);
  rlimit limite = limiteAnterior;
  // The volume may grow by 64 KiB while the image has 2 MiB, so the write fails well after it
  // began. Only the soft limit is lowered, which lets the process raise it again afterwards.
  limite.rlim_cur = rlim_t(QFileInfo(Volumen(0)).size() + 64 * 1024);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &limite), 0);
  // The result is kept instead of checked on the spot: a failed check would return with the limit
  // and the ignored signal still in force for the rest of the tests.
  const bool grabado = GrabarImagen(QStringLiteral("5"), nombre, false, fichero);
  setrlimit(RLIMIT_FSIZE, &limiteAnterior);
  std::signal(SIGXFSZ, senalAnterior);
  if (!grabado) MostrarErrores();

  QVERIFY(!grabado);
  QCOMPARE(m_cajas->Vistas().size(), 1);
  QVERIFY2(m_cajas->Vistas().at(0).Texto.contains(QStringLiteral("Error al fitxer")),
           qPrintable(m_cajas->Vistas().at(0).Texto));
  QCOMPARE(Filas(Volumen(0)), antes);
  // With an earlier image the load has to succeed and give it whole; without one it has to find no
  // row, so the expected result is the value of existente itself.
  QCOMPARE(LoadImagen(QStringLiteral("5"), Volumen(0), true, nullptr), existente);
  if (existente) QCOMPARE(Leer(FicheroImgTemp), anterior);
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
  QCOMPARE(v.Escalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
#endif
}

// Another workstation holds the lock when this one finds the volume full: the save goes into
// the full volume at once, without a word, and the roll-over waits for a later save.
void TstVolumenes::bloqueoDeOtroProceso() {
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(20000, 1))));
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));

  QProcess* otro =
      Lanzar({QStringLiteral("retener"), RutaBDD + NombreFicheroBDD}, QStringLiteral("otro"));
  // The child prints this line once it holds the lock. Without waiting for it, the save below
  // could get in first and roll over.
  QVERIFY2(!EsperarLinea(*otro, "bloqueado").isEmpty(), otro->readAllStandardError().constData());

  QCOMPARE(VolumenActual(true), QStringLiteral("Imagen0.mdb"));
  const QByteArray imagen = Bytes(4000, 2);
  QVERIFY(GrabarImagen(QStringLiteral("2"), nombre, true, Entrada(imagen)));
  QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
  QCOMPARE(LeerParametro(1001), QStringLiteral("0"));
  QCOMPARE(FicherosVolumen(m_carpetaImagenes), QStringList{QStringLiteral("Imagen0.mdb")});
  QVERIFY(m_cajas->Vistas().isEmpty());

  // The line and the closed input let the child release the lock and end. Its exit is awaited so
  // that the next save finds the lock free.
  otro->write("\n");
  otro->closeWriteChannel();
  QVERIFY(otro->waitForFinished(30000));
  QCOMPARE(otro->exitCode(), 0);

  QVERIFY(GrabarImagen(QStringLiteral("3"), nombre, true, Entrada(imagen)));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
}

// This workstation finds volume 0 full while another is rolling over: once it has the lock it
// reads the number again and writes into the other's new volume instead of replacing it.
void TstVolumenes::otroPuestoCambiaDeVolumenMientrasTanto() {
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(20000, 1))));
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));

  QProcess* otro =
      Lanzar({QStringLiteral("cambiar"), RutaBDD + NombreFicheroBDD, m_carpetaImagenes},
             QStringLiteral("otro"));
  QVERIFY2(!EsperarLinea(*otro, "bloqueado").isEmpty(), otro->readAllStandardError().constData());
  // The salt in a file's first bytes is new for every file created: it tells the other's
  // volume from one made here.
  const QByteArray salDelOtro =
      Leer(PonerBarra(m_carpetaImagenes) + QStringLiteral("preparado.tmp")).left(16);
  // Two files that could not be read would both give an empty salt and compare as equal further
  // down, so the length is checked first.
  QCOMPARE(salDelOtro.size(), 16);

  // The child is told to go on, and the volume is asked for at once, without waiting for "hecho",
  // so that this process looks for the volume while the other still holds the lock.
  otro->write("go\n");
  QVERIFY(otro->waitForBytesWritten(5000));
  QCOMPARE(VolumenActual(true), QStringLiteral("Imagen1.mdb"));
  QVERIFY2(!EsperarLinea(*otro, "hecho").isEmpty(), otro->readAllStandardError().constData());
  QVERIFY(otro->waitForFinished(30000));
  QCOMPARE(otro->exitCode(), 0);

  // The same salt means the same file: had this process made volume 1 again, its first 16 bytes
  // would be others. The number is 1 and not 2, so there was no second roll-over either.
  QCOMPARE(Leer(Volumen(1)).left(16), salDelOtro);
  QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
  QCOMPARE(FicherosVolumen(m_carpetaImagenes),
           (QStringList{QStringLiteral("Imagen0.mdb"), QStringLiteral("Imagen1.mdb")}));
  QVERIFY(m_cajas->Vistas().isEmpty());
}

// Two workstations find the volume full at the same moment: one new volume, and each image
// stored where its workstation says.
void TstVolumenes::carreraDeDosProcesos() {
  QString nombre;
  // The first image is large so that the limit set from its volume leaves ample room: both images
  // of 10000 bytes fit in volume 1, and a second roll-over could only come from the race.
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(300000, 1))));
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));

  const QList<QString> codigos{QStringLiteral("101"), QStringLiteral("102")};
  QList<QByteArray> imagenes;
  QList<QProcess*> procesos;
  for (int i = 0; i < codigos.size(); ++i) {
    imagenes.append(Bytes(10000, quint32(50 + i)));
    const QString fichero = Entrada(imagenes.last(), QStringLiteral("carrera%1.jpg").arg(i));
    procesos.append(Lanzar({QStringLiteral("grabar"), RutaBDD + NombreFicheroBDD, m_carpetaImagenes,
                            fichero, codigos.at(i)},
                           QStringLiteral("puesto%1").arg(i)));
  }
  // Both have to be ready before either is released, otherwise the first could finish while the
  // second was still starting.
  for (QProcess* p : procesos)
    QVERIFY2(!EsperarLinea(*p, "listo").isEmpty(), p->readAllStandardError().constData());
  for (QProcess* p : procesos) p->write("\n");

  QStringList volumenes;
  for (QProcess* p : procesos) {
    const QByteArray linea = EsperarLinea(*p, "grabado");
    QVERIFY(p->waitForFinished(60000));
    QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
             p->readAllStandardError().constData());
    // The eight characters of "grabado " are dropped: from "grabado Imagen1.mdb" remains
    // "Imagen1.mdb".
    volumenes.append(QString::fromUtf8(linea.mid(8)));
  }

  QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
  QCOMPARE(FicherosVolumen(m_carpetaImagenes),
           (QStringList{QStringLiteral("Imagen0.mdb"), QStringLiteral("Imagen1.mdb")}));
  for (int i = 0; i < codigos.size(); ++i) {
    // Either name is right: a process that finds the lock taken may store in the full volume, as
    // bloqueoDeOtroProceso shows. What counts is that the image is in the volume its process
    // named.
    QVERIFY2(volumenes.at(i) == QLatin1String("Imagen0.mdb") ||
                 volumenes.at(i) == QLatin1String("Imagen1.mdb"),
             qPrintable(volumenes.at(i)));
    QVERIFY(LoadImagen(codigos.at(i), RutaVolumenes() + volumenes.at(i), true, nullptr));
    QCOMPARE(Leer(FicheroImgTemp), imagenes.at(i));
  }
  // At least one of the two must have made the roll-over and stored its image in the new volume.
  QVERIFY(volumenes.contains(QStringLiteral("Imagen1.mdb")));
}

enum class Cambio { OtroProceso, Compactado, Recreado, Borrado };
Q_DECLARE_METATYPE(Cambio)

void TstVolumenes::lecturaRepetidaVeLosCambios_data() {
  QTest::addColumn<Cambio>("cambio");
  QTest::newRow("otro puesto cambia la imagen por otra del mismo tamano") << Cambio::OtroProceso;
  QTest::newRow("el volumen compactado ocupa su lugar") << Cambio::Compactado;
  QTest::newRow("el volumen borrado y creado de nuevo") << Cambio::Recreado;
  QTest::newRow("otro puesto borra la fila") << Cambio::Borrado;
}

// The volume stays open between reads, with the image in its cache: whatever changes the file
// afterwards, the next read gives what the file holds now, and the stamp tells the change.
void TstVolumenes::lecturaRepetidaVeLosCambios() {
  QFETCH(Cambio, cambio);
  // Both images have the same length, so neither the size of the row nor, in most cases, that of
  // the file gives the change away; the content has to be read again.
  const QByteArray antes = Bytes(200000, 5);
  const QByteArray despues = Bytes(200000, 6);
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("4"), nombre, true, Entrada(antes)));
  QByteArray leidos;
  bd::Sello sello;
  QCOMPARE(LeerImagen(QStringLiteral("4"), Volumen(0), leidos, &sello), LecturaImagen::Leida);
  QCOMPARE(leidos, antes);
  QVERIFY(sello.Valido());
  // The stamp given with the image equals the one asked for on its own, so a caller can find out
  // whether a volume has changed without reading an image.
  QCOMPARE(SelloVolumen(Volumen(0)), sello);

  switch (cambio) {
    case Cambio::OtroProceso: {
      const QString fichero = Entrada(despues);
      QProcess* otro = Lanzar({QStringLiteral("grabar"), RutaBDD + NombreFicheroBDD,
                               m_carpetaImagenes, fichero, QStringLiteral("4")},
                              QStringLiteral("otro"));
      QVERIFY2(!EsperarLinea(*otro, "listo").isEmpty(), otro->readAllStandardError().constData());
      otro->write("go\n");
      otro->closeWriteChannel();
      QCOMPARE(EsperarLinea(*otro, "grabado"), QByteArray("grabado Imagen0.mdb"));
      QVERIFY(otro->waitForFinished(30000));
      QCOMPARE(otro->exitCode(), 0);
      break;
    }
    case Cambio::Compactado: {
      // Another file with the new image takes the volume's place by a rename, as compaction
      // does.
      const QString otro = m_entorno->Carpeta() + QStringLiteral("/otro.mdb");
      QVERIFY(CrearVolumenImagen(otro));
      bd::Conexion c;
      QCOMPARE(c.Abrir(otro), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("insert into imgpedidos values (4, 1, ?)"), {despues}));
      c.Cerrar();
      // std::rename puts the new file in the place of an existing one on Unix, while QFile::rename
      // refuses when the destination exists.
      QVERIFY(std::rename(QFile::encodeName(otro).constData(),
                          QFile::encodeName(Volumen(0)).constData()) == 0);
      break;
    }
    case Cambio::Recreado:
      // Creating a volume over an existing one starts it anew, without the old row, so the image
      // stored next is the first in a different file at the same path.
      QVERIFY(CrearVolumenImagen(Volumen(0)));
      QVERIFY(GrabarImagen(QStringLiteral("4"), nombre, true, Entrada(despues)));
      break;
    case Cambio::Borrado: {
      bd::Conexion c;
      QCOMPARE(c.Abrir(Volumen(0)), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento=4")));
      break;
    }
  }

  QVERIFY(!(SelloVolumen(Volumen(0)) == sello));
  if (cambio == Cambio::Borrado) {
    // The buffer still held the 200000 bytes of the first read, so its being empty shows that a
    // read without a row clears it.
    QCOMPARE(LeerImagen(QStringLiteral("4"), Volumen(0), leidos), LecturaImagen::SinFila);
    QVERIFY(leidos.isEmpty());
  } else {
    QCOMPARE(LeerImagen(QStringLiteral("4"), Volumen(0), leidos), LecturaImagen::Leida);
    QCOMPARE(leidos, despues);
  }
  QVERIFY(m_cajas->Vistas().isEmpty());
}


// A document's pages are its rows 1..n: each read alone, counted, and a shorter set of pages
// stored over a longer one leaves no row behind.
void TstVolumenes::paginasDeUnDocumento() {
  // The three lengths differ, so the rows listed by Filas tell which page is stored under which
  // number.
  const QList<QByteArray> paginas{Bytes(3000, 11), Bytes(5000, 12), Bytes(700, 13)};
  QStringList ficheros;
  for (int i = 0; i < paginas.size(); ++i)
    ficheros.append(Entrada(paginas.at(i), QStringLiteral("p%1.jpg").arg(i)));
  QString nombre;
  QVERIFY(GrabarPaginas(QStringLiteral("8"), nombre, true, ficheros));
  QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
  QCOMPARE(Filas(Volumen(0)), (QStringList{QStringLiteral("8|1|3000"), QStringLiteral("8|2|5000"),
                                           QStringLiteral("8|3|700")}));
  QCOMPARE(ContarPaginas(QStringLiteral("8"), Volumen(0)), 3);
  QCOMPARE(LeerPaginas(Volumen(0), QStringLiteral("8"), 3), paginas);
  QByteArray datos;
  // Asking one past the last page is not an error of the volume: it answers that there is no such
  // row.
  QCOMPARE(LeerImagen(QStringLiteral("8"), Volumen(0), datos, nullptr, 4), LecturaImagen::SinFila);

  // The pages reordered and one left out.
  QVERIFY(GrabarPaginas(QStringLiteral("8"), nombre, false, {ficheros.at(2), ficheros.at(0)}));
  QCOMPARE(Filas(Volumen(0)),
           (QStringList{QStringLiteral("8|1|700"), QStringLiteral("8|2|3000")}));
  // The order of the files gives the page numbers: the third file is now page 1 and the first is
  // page 2, and the old row 3 is gone.
  QCOMPARE(LeerPaginas(Volumen(0), QStringLiteral("8"), 2),
           (QList<QByteArray>{paginas.at(2), paginas.at(0)}));
  // Back to one page, as GrabarImagen stores it.
  QVERIFY(GrabarImagen(QStringLiteral("8"), nombre, false, ficheros.at(1)));
  QCOMPARE(Filas(Volumen(0)), QStringList{QStringLiteral("8|1|5000")});
  QCOMPARE(ContarPaginas(QStringLiteral("8"), Volumen(0)), 1);
  QCOMPARE(ContarPaginas(QStringLiteral("9"), Volumen(0)), 0);
  // The count tells no pages from no answer: 0 for a document without rows in a sound volume, -1
  // when the volume cannot be read, as with number 7, which does not exist.
  QCOMPARE(ContarPaginas(QStringLiteral("8"), Volumen(7)), -1);
  // An empty list of pages is refused; it does not serve to delete a document's pages.
  QVERIFY(!GrabarPaginas(QStringLiteral("8"), nombre, false, {}));
  QVERIFY(m_cajas->Vistas().isEmpty());
}

// The roll-over happens before a document's first page: a volume at its limit sends the whole
// document to the next one, however many pages it has, and a change keeps them together.
void TstVolumenes::paginasEnUnSoloVolumen() {
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(Bytes(20000, 1))));
  QVERIFY(GrabarParametro(1002, QString::number(QFileInfo(Volumen(0)).size())));
  QStringList ficheros;
  for (int i = 0; i < 4; ++i)
    ficheros.append(Entrada(Bytes(15000, quint32(20 + i)), QStringLiteral("q%1.jpg").arg(i)));
  // Four pages of 15000 bytes go past the limit by themselves. Were the size checked before each
  // page, the last ones would end up in a third volume.
  QVERIFY(GrabarPaginas(QStringLiteral("2"), nombre, true, ficheros));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QCOMPARE(ContarPaginas(QStringLiteral("2"), Volumen(1)), 4);
  QCOMPARE(ContarPaginas(QStringLiteral("2"), Volumen(0)), 0);
  // Volume 1 is now over the limit too; a change of the document is no new document and stays.
  QVERIFY(GrabarPaginas(QStringLiteral("2"), nombre, false, ficheros.mid(0, 3)));
  QCOMPARE(nombre, QStringLiteral("Imagen1.mdb"));
  QCOMPARE(ContarPaginas(QStringLiteral("2"), Volumen(1)), 3);
  QCOMPARE(FicherosVolumen(m_carpetaImagenes).size(), 2);
}

// A page that cannot be read stops the store before a volume is chosen: the document keeps
// its pages, and the series does not move on.
void TstVolumenes::paginaIlegibleNoCambiaNada() {
  QString nombre;
  const QStringList buenas{Entrada(Bytes(900, 1), QStringLiteral("a.jpg")),
                           Entrada(Bytes(800, 2), QStringLiteral("b.jpg"))};
  QVERIFY(GrabarPaginas(QStringLiteral("4"), nombre, true, buenas));
  // With a limit of one byte any volume counts as full, so a save of a new document that got as
  // far as choosing a volume would roll over. The number still at 0 below shows that it stopped
  // before.
  QVERIFY(GrabarParametro(1002, QStringLiteral("1")));
  const QString falta = m_entorno->Carpeta() + QStringLiteral("/entrada/no-esta.jpg");
  // The missing file stands between two that can be read, so the failure comes after a page has
  // already been found good, and that page must not be stored either.
  QVERIFY(!GrabarPaginas(QStringLiteral("4"), nombre, true, {buenas.at(0), falta, buenas.at(1)}));
  QVERIFY(nombre.isEmpty());
  QVERIFY(ErrorEjecucionActual().Descripcion.contains(QStringLiteral("no-esta.jpg")));
  // The error was recorded and no box was shown for it; having been checked, it is cleared here.
  LimpiarErrorEjecucion();
  QCOMPARE(Filas(Volumen(0)), (QStringList{QStringLiteral("4|1|900"), QStringLiteral("4|2|800")}));
  QCOMPARE(LeerParametro(1001), QStringLiteral("0"));
  QCOMPARE(FicherosVolumen(m_carpetaImagenes).size(), 1);
}

// The message boxes and qApp need a full QApplication, which this macro creates when the Widgets
// module is in use. The class with Q_OBJECT is declared in a .cpp file, so the generated .moc has
// to be included after it.
QTEST_MAIN(TstVolumenes)
#include "tst_volumenes.moc"
