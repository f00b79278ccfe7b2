// Compacting a database file in place, on real encrypted files: the screen driven from the
// main window's menu, the file that shrinks and keeps its name, password and permissions, and
// every refusal and failure leaving the file as it was with no scratch file behind.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/Ayuda.h"
#include "base/Carpetas.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "maintenance/MCompactar.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

namespace {

}  // namespace

// Drives the compaction of image volumes both through the MCompactar screen and by calling
// CompactarFichero directly, then compares rows, bytes, permissions and folder contents with what
// was noted beforehand. VolumenConHuecos builds a file full of freed space and records in m_quedan
// the rows that must survive; the tests hold Filas of the resulting file against that map. Screen
// tests call AbrirPantalla first, set up RespuestasModales next and only then press keys or
// buttons, because a modal box blocks until it is answered. Other processes and a lowered file
// size limit provide the conflicts and failures.
class TstCompactar : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs init and cleanup around each data row as well as each plain test, so the nine rows
  // of rechazos get nine separate environments and cannot see each other's files.
  void init();
  void cleanup();

  void compactaUnVolumenDesdeLaPantalla();
  void legibleDesdeLaConsolaDelMotor();
  void rechazos_data();
  void rechazos();
  void restosDeUnaCompactacionAnterior();
  void enUsoPorOtroProceso();
  void bloqueoRetenidoHastaSustituir();
  void nadieEscribeEnElFicheroSustituido();
  void pararLaCompactacion_data();
  void pararLaCompactacion();
  void discoLleno();
  void otroSistemaDeFicheros();
  void escogerElFichero();
  void cancelarElDialogo();

 private:
  // A volume with `filas` images of which all but `quedan` are deleted again.
  QString VolumenConHuecos(const QString& nombre, int filas, int quedan);
  MCompactar* AbrirPantalla();
  void Compactar(const QString& ruta);
  // No scratch file is left in the image folder.
  void SinFicherosDeTrabajo();

  // Declared before m_principal so that, even without cleanup, members are destroyed in reverse
  // order and the window goes while its environment still exists.
  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<Principal> m_principal;
  // Not owned: it is the widget inside a subwindow of m_principal and dangles once that window is
  // destroyed.
  MCompactar* m_pantalla = nullptr;
  QString m_imagenes;
  // Expected rows, image bytes by iddocumento. Each call of VolumenConHuecos adds to it, so a test
  // that built two volumes would find the rows of both mixed here.
  QMap<qint64, QByteArray> m_quedan;
};

void TstCompactar::init() {
  m_entorno = std::make_unique<EntornoPrueba>(0);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(m_imagenes));
  // The screen learns the image folder from this setting, while direct calls of CompactarFichero
  // receive m_imagenes as an argument. Both must name the same folder for the scratch file checks
  // to look in the right place.
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  m_quedan.clear();
}

void TstCompactar::cleanup() {
  // The order matters: the borrowed pointer is dropped first, then the window that owns the
  // screen, and last the environment the window was using.
  m_pantalla = nullptr;
  m_principal.reset();
  m_entorno.reset();
}

// Returns the path, or an empty string when any step fails, since QVERIFY cannot be used in a
// function that returns a value. SQLite keeps the pages of deleted rows in the file as free space
// unless auto-vacuum is on, and that space is what the compaction has to recover. With filas 10
// and quedan 2, ids 1 to 10 go in, 3 to 10 are deleted, and m_quedan gains ids 1 and 2.
QString TstCompactar::VolumenConHuecos(const QString& nombre, int filas, int quedan) {
  const QString ruta = PonerBarra(m_imagenes) + nombre;
  if (!CrearVolumenImagen(ruta)) return {};
  bd::Conexion v;
  if (v.Abrir(ruta) != bd::Apertura::Abierta || !v.IniciarTransaccion()) return {};
  for (int id = 1; id <= filas; ++id) {
    const QByteArray imagen = Bytes(60000, quint32(id));
    if (!v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {id, imagen}))
      return {};
    if (id <= quedan) m_quedan.insert(id, imagen);
  }
  if (!v.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento > ?"), {quedan}) ||
      !v.Confirmar())
    return {};
  return ruta;
}

MCompactar* TstCompactar::AbrirPantalla() {
  m_principal = std::make_unique<Principal>();
  m_principal->show();
  m_principal->AccionMenu(301);
  QMdiSubWindow* sub = m_principal->Area()->activeSubWindow();
  // Null when no subwindow is active or when the active one holds another kind of widget. Callers
  // wrap the call in QVERIFY so that they stop before using the pointer.
  m_pantalla = sub ? qobject_cast<MCompactar*>(sub->widget()) : nullptr;
  return m_pantalla;
}

// Types the path into TNombre, Enter (which moves to BCompactar) and Enter again.
void TstCompactar::Compactar(const QString& ruta) {
  // The offscreen platform does not give the activation back when a message box goes.
  m_principal->activateWindow();
  // A widget only gets the keyboard focus in an active window, so the focus check further down
  // depends on this wait. A failure here returns from this helper alone; the calling test carries
  // on and stops at its own next check.
  QTRY_VERIFY(m_principal->isActiveWindow());
  auto* nombre = m_pantalla->findChild<QLineEdit*>(QStringLiteral("TNombre"));
  nombre->setFocus();
  // The field still holds the earlier path when a test compacts twice on the same screen, as
  // enUsoPorOtroProceso does. An empty path then types nothing and leaves the field blank, which
  // is the "vacia" refusal.
  nombre->clear();
  QTest::keyClicks(nombre, ruta);
  QTest::keyClick(nombre, Qt::Key_Return);
  auto* compactar = m_pantalla->findChild<QPushButton*>(QStringLiteral("BCompactar"));
  QTRY_VERIFY(compactar->hasFocus());
  QTest::keyClick(compactar, Qt::Key_Return);
}

void TstCompactar::SinFicherosDeTrabajo() {
  for (const QString& r :
       {RutaCopiaCompactacion(m_imagenes), RutaResultadoCompactacion(m_imagenes)}) {
    QVERIFY2(!QFileInfo::exists(r), qPrintable(r));
    // SQLite names its rollback journal after the database plus "-journal", so a scratch database
    // can leave two files behind.
    QVERIFY2(!QFileInfo::exists(r + QStringLiteral("-journal")), qPrintable(r));
  }
  QVERIFY(!QFileInfo::exists(PonerBarra(m_imagenes) + QStringLiteral("temp.mdb.lock")));
}

// ---------------------------------------------------------------------------------------------

// The section's case: a volume the program is not using shrinks, keeps its name, password,
// permissions and rows, and the scratch files are gone.
void TstCompactar::compactaUnVolumenDesdeLaPantalla() {
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 40, 5);
  QVERIFY(!ruta.isEmpty());
  // Read and write for owner and group, nothing for others. A compacted file put in place with
  // merely default permissions could differ from this, which the comparison below would show.
  QVERIFY(QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup));
  const qint64 antes = QFileInfo(ruta).size();

  QVERIFY(AbrirPantalla());
  QCOMPARE(m_pantalla->windowTitle(), QStringLiteral("Compactar ( F1 - Ajuda ) "));
  QCOMPARE(ContextoAyudaDe(m_pantalla), int(AyudaCompactar));
  QCOMPARE(m_pantalla->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
           QStringLiteral("Base de dades:"));
  QCOMPARE(m_pantalla->findChild<QPushButton*>(QStringLiteral("BSortir"))->text(),
           QStringLiteral("Sortir"));
  QTRY_VERIFY(m_pantalla->findChild<QLineEdit*>(QStringLiteral("TNombre"))->hasFocus());
  RespuestasModales cajas;
  // More answers than the single box expected: a surplus box is answered as well and shows up in
  // the count below, rather than leaving the test blocked.
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  Compactar(ruta);

  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(cajas.Vistas().at(0).Titulo, QStringLiteral("Fi procés"));
  QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Warning);
  QCOMPARE(cajas.Vistas().at(0).Texto, QStringLiteral("Bases de dades ") +
                                           QDir::toNativeSeparators(ruta) +
                                           QStringLiteral(" Compactada amb èxit"));
  // The images alone come to 40 x 60000 = 2.4 million bytes before and 5 x 60000 = 300000 after,
  // an eighth. Asking for less than a quarter leaves room for the database's own pages.
  QVERIFY2(QFileInfo(ruta).size() < antes / 4,
           qPrintable(QStringLiteral("%1 -> %2").arg(antes).arg(QFileInfo(ruta).size())));
  QCOMPARE(Filas(ruta), m_quedan);
  // Qt keeps permissions as four hexadecimal digits: owner, current user, group and others. The
  // zero in the mask drops the current user's digit, which Qt fills in depending on who runs the
  // test and which was not among the flags set above.
  const QFileDevice::Permissions propietarioGrupoOtros(0x7077);
  QCOMPARE(QFile::permissions(ruta) & propietarioGrupoOtros,
           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
               QFileDevice::WriteGroup);
  SinFicherosDeTrabajo();
  QVERIFY(!m_pantalla->findChild<QProgressBar*>(QStringLiteral("BarraProgreso"))->isVisible());
  QCOMPARE(m_pantalla->findChild<QPushButton*>(QStringLiteral("BSortir"))->text(),
           QStringLiteral("Sortir"));
  // Still a volume the program writes to.
  QString nombre;
  QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
  const QString imagen = m_entorno->Carpeta() + QStringLiteral("/img.jpg");
  QVERIFY(Escribir(imagen, Bytes(1000, 99)));
  QVERIFY(GrabarImagen(QStringLiteral("77"), nombre, false, imagen));
  // The five kept rows plus the image just saved. An image that went to another volume would leave
  // the count at 5.
  QCOMPARE(Filas(ruta).size(), 6);
}

// The README's statements open the compacted file in the engine's own shell.
void TstCompactar::legibleDesdeLaConsolaDelMotor() {
  const QString consola = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
  if (consola.isEmpty()) QSKIP("the sqlcipher shell is not installed");
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen3.mdb"), 10, 3);
  QVERIFY(!ruta.isEmpty());
  QCOMPARE(CompactarFichero(ruta, m_imagenes).Estado, EstadoCompactacion::Compactada);
  QProcess shell;
  shell.start(consola, {ruta});
  QVERIFY(shell.waitForStarted());
  // The key is worked out after the compaction, from the file that now stands at the path, and
  // replaces the placeholder in the statements before they are sent.
  shell.write(bd::InstruccionesShell()
                  .replace(QStringLiteral("<key>"), ClaveParaShell(ruta))
                  .toUtf8() +
              "\nselect count(*) from imgpedidos;\npragma integrity_check;\n");
  // End of input is what makes the shell finish; without it the wait below would run into its time
  // limit.
  shell.closeWriteChannel();
  QVERIFY(shell.waitForFinished(30000));
  const QByteArray salida = shell.readAllStandardOutput().trimmed();
  // The row count is 3 and the integrity check answers "ok". The comparison is exact, so an error
  // line or any other extra output on standard output fails too.
  QVERIFY2(salida == "3\nok", (salida + " / " + shell.readAllStandardError()).constData());
}

// The first column selects the branch of rechazos that prepares the file, the second is a fragment
// looked for in the message. A new value needs its own branch there, since an unmatched one falls
// into the last else, the "encurso" case.
void TstCompactar::rechazos_data() {
  QTest::addColumn<QString>("cual");
  QTest::addColumn<QString>("mensaje");
  QTest::newRow("ruta buida") << "vacia"
                              << "Ha d'entrar un fitxer amb la seva ruta";
  QTest::newRow("no existeix") << "inexistente"
                               << "No existeix el fitxer";
  QTest::newRow("una carpeta") << "carpeta"
                               << "No existeix el fitxer";
  QTest::newRow("no es una base de dades") << "basura"
                                           << "no és una base de dades del programa";
  QTest::newRow("fitxer buit") << "vacio"
                               << "no és una base de dades del programa";
  QTest::newRow("una altra contrasenya") << "otraclave"
                                         << "té una altra contrasenya";
  QTest::newRow("base de dades principal oberta") << "principal"
                                                  << "mentre el programa la té oberta";
  QTest::newRow("fitxer de treball") << "trabajo"
                                     << "és un fitxer de treball de la compactació";
  QTest::newRow("compactacio en curs") << "encurso"
                                       << "Ja s'està compactant";
}

// Each refusal says why in the user's language, with the error icon, and leaves the file and
// the image folder as they were.
void TstCompactar::rechazos() {
  QFETCH(QString, cual);
  QFETCH(QString, mensaje);
  QString ruta;
  // Lives until the test ends, so the lock is still held while the screen tries to compact; its
  // destructor releases it.
  std::unique_ptr<QLockFile> otraCompactacion;
  if (cual == QLatin1String("vacia")) {
    ruta = QString();
  } else if (cual == QLatin1String("inexistente")) {
    ruta = PonerBarra(m_imagenes) + QStringLiteral("Imagen9");
  } else if (cual == QLatin1String("carpeta")) {
    ruta = m_imagenes;
  } else if (cual == QLatin1String("basura")) {
    ruta = PonerBarra(m_imagenes) + QStringLiteral("Imagen0.mdb");
    QVERIFY(Escribir(ruta, Bytes(20000, 5)));
  } else if (cual == QLatin1String("vacio")) {
    ruta = PonerBarra(m_imagenes) + QStringLiteral("Imagen0.mdb");
    QVERIFY(Escribir(ruta, {}));
  } else if (cual == QLatin1String("otraclave")) {
    ruta = PonerBarra(m_imagenes) + QStringLiteral("Imagen0.mdb");
    // The other phrase applies only while the volume is created. With the usual one restored
    // before the screen opens, the file is a sound database that this program's password does not
    // open.
    PonerFrasePrueba("una-altra-clau");
    QVERIFY(CrearVolumenImagen(ruta));
    RestaurarFrasePrueba();
  } else if (cual == QLatin1String("principal")) {
    ruta = RutaBDD + NombreFicheroBDD;
  } else if (cual == QLatin1String("trabajo")) {
    // A valid volume under the scratch copy's name, so that the refusal can only come from the
    // name and not from the contents.
    ruta = RutaCopiaCompactacion(m_imagenes);
    QVERIFY(CrearVolumenImagen(ruta));
  } else {
    ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 4, 1);
    otraCompactacion =
        std::make_unique<QLockFile>(PonerBarra(m_imagenes) + QStringLiteral("temp.mdb.lock"));
    QVERIFY(otraCompactacion->tryLock(0));
  }
  const QByteArray antes = ruta.isEmpty() ? QByteArray() : Leer(ruta);
  // Listed after the preparation, because the "trabajo" and "encurso" cases put a scratch file or
  // a lock there themselves. Those must survive the refusal, which is why SinFicherosDeTrabajo is
  // not used here.
  const QStringList carpetaAntes = QDir(m_imagenes).entryList(QDir::Files | QDir::Hidden);

  QVERIFY(AbrirPantalla());
  RespuestasModales cajas;
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  Compactar(ruta);

  QCOMPARE(cajas.Vistas().size(), 1);
  QVERIFY2(cajas.Vistas().at(0).Texto.contains(mensaje), qPrintable(cajas.Vistas().at(0).Texto));
  // The path follows the message directly, with no separator, and the missing extension of
  // "Imagen9" is not filled in.
  if (cual == QLatin1String("inexistente"))
    QCOMPARE(cajas.Vistas().at(0).Texto, QStringLiteral("No existeix el fitxer") + ruta);
  QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Critical);
  QCOMPARE(cajas.Vistas().at(0).Titulo, QStringLiteral("Error"));
  if (!ruta.isEmpty()) QCOMPARE(Leer(ruta), antes);
  QCOMPARE(QDir(m_imagenes).entryList(QDir::Files | QDir::Hidden), carpetaAntes);
  QVERIFY(m_pantalla->findChild<QLineEdit*>(QStringLiteral("TNombre"))->isEnabled());
  if (cual == QLatin1String("principal")) QVERIFY(Conexion.Abierta());
}

// Scratch files a broken run left behind do not get in the way.
void TstCompactar::restosDeUnaCompactacionAnterior() {
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen1.mdb"), 8, 2);
  QVERIFY(Escribir(RutaCopiaCompactacion(m_imagenes), Bytes(5000, 1)));
  QVERIFY(Escribir(RutaResultadoCompactacion(m_imagenes), Bytes(5000, 2)));
  // SQLite looks for a journal of this name beside a database it opens, so a stale one has to go
  // together with the result file it belonged to.
  QVERIFY(
      Escribir(RutaResultadoCompactacion(m_imagenes) + QStringLiteral("-journal"), Bytes(500, 3)));
  const ResultadoCompactacion r = CompactarFichero(ruta, m_imagenes);
  QVERIFY2(r.Estado == EstadoCompactacion::Compactada, qPrintable(r.Texto));
  QCOMPARE(Filas(ruta), m_quedan);
  SinFicherosDeTrabajo();
}

// Another process holds the file's write lock: refused, untouched, nothing left behind; once
// the lock is gone the same file compacts.
void TstCompactar::enUsoPorOtroProceso() {
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 10, 2);
  const QByteArray antes = Leer(ruta);
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"),
             {QStringLiteral("retener"), ruta});
  // The helper reports once it holds the lock. Starting the screen before that line arrives would
  // be a race that the compaction could win.
  QVERIFY(otro.waitForReadyRead(30000));
  QCOMPARE(otro.readLine().trimmed(), QByteArray("bloqueado"));

  QVERIFY(AbrirPantalla());
  RespuestasModales cajas;
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  Compactar(ruta);
  QCOMPARE(cajas.Vistas().size(), 1);
  QVERIFY2(cajas.Vistas().at(0).Texto.contains(QStringLiteral("Un altre procés està fent servir")),
           qPrintable(cajas.Vistas().at(0).Texto));
  QVERIFY(
      cajas.Vistas().at(0).Texto.contains(QStringLiteral("El fitxer original no s'ha modificat")));
  QCOMPARE(Leer(ruta), antes);
  SinFicherosDeTrabajo();

  // The newline and the closed input let the helper go. Its end is awaited so that the lock is
  // gone before the second attempt, whose box is added to the same list as number 1.
  otro.write("\n");
  otro.closeWriteChannel();
  QVERIFY(otro.waitForFinished(30000));
  Compactar(ruta);
  QCOMPARE(cajas.Vistas().size(), 2);
  QCOMPARE(cajas.Vistas().at(1).Titulo, QStringLiteral("Fi procés"));
  QCOMPARE(Filas(ruta), m_quedan);
  SinFicherosDeTrabajo();
}

// While the copy is made and compacted, no other workstation can write to the file: its
// change would be lost when the compacted copy takes the file's place.
void TstCompactar::bloqueoRetenidoHastaSustituir() {
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 30, 4);
  QList<int> salidas;
  bool probado = false;
  // The progress callback serves as a probe: on its first call, whatever the phase, it halts the
  // compaction while another process tries to take the write lock. It returns true so that the
  // compaction goes on. The helper's input is closed at once, so that it would not sit waiting if
  // it did get the lock.
  const ResultadoCompactacion r =
      CompactarFichero(ruta, m_imagenes, [&](FaseCompactacion fase, int) {
        if (probado) return true;
        probado = true;
        Q_UNUSED(fase);
        QProcess otro;
        otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"),
                   {QStringLiteral("retener"), ruta});
        otro.closeWriteChannel();
        otro.waitForFinished(30000);
        salidas.append(otro.exitCode());
        return true;
      });
  QCOMPARE(r.Estado, EstadoCompactacion::Compactada);
  QVERIFY(probado);
  // One attempt, ended with the code the helper gives when it cannot take the lock. Success or a
  // second attempt would change the list.
  QCOMPARE(salidas, QList<int>{4});
  QCOMPARE(Filas(ruta), m_quedan);
}

// A process that opened the volume before the compaction and writes after it gets an error
// (the engine refuses to write into a file that was moved or replaced since it was opened):
// its image never disappears into the replaced file without a word.
void TstCompactar::nadieEscribeEnElFicheroSustituido() {
#ifdef Q_OS_WIN
  QSKIP("Windows does not replace a file another process has open");
#else
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 10, 2);
  // The steps are kept in order through the helper's pipes: it opens the volume and says so, the
  // file is replaced, and only then does the newline let it write. Its exit code 4 stands for the
  // failed write, and the row comparison shows that the compacted file did not receive the image
  // either.
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"),
             {QStringLiteral("grabar-despues"), ruta});
  QVERIFY(otro.waitForReadyRead(30000));
  QCOMPARE(otro.readLine().trimmed(), QByteArray("abierto"));
  QCOMPARE(CompactarFichero(ruta, m_imagenes).Estado, EstadoCompactacion::Compactada);
  otro.write("\n");
  otro.closeWriteChannel();
  QVERIFY(otro.waitForFinished(30000));
  QCOMPARE(otro.exitCode(), 4);
  QCOMPARE(Filas(ruta), m_quedan);
#endif
}

void TstCompactar::pararLaCompactacion_data() {
  QTest::addColumn<int>("fase");
  QTest::newRow("copiant") << int(FaseCompactacion::Copiando);
  QTest::newRow("compactant") << int(FaseCompactacion::Compactando);
}

void TstCompactar::pararLaCompactacion() {
  QFETCH(int, fase);
  // About 12 million bytes of images go in and 9 million remain, so there is plenty to copy and
  // plenty to compact whichever phase is stopped.
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 200, 150);
  const QByteArray antes = Leer(ruta);
  // Returning false asks for the stop. In the "compactant" row the callback lets the whole copying
  // phase pass first, so a finished scratch copy already exists and has to be removed as well.
  const ResultadoCompactacion r = CompactarFichero(
      ruta, m_imagenes, [fase](FaseCompactacion f, int) { return int(f) != fase; });
  QCOMPARE(r.Estado, EstadoCompactacion::Parada);
  QVERIFY2(r.Texto.startsWith(QStringLiteral("Procès abortat")), qPrintable(r.Texto));
  QCOMPARE(Leer(ruta), antes);
  SinFicherosDeTrabajo();
}

// The disk gives out while the copy is written: reported, the file as it was, no scratch file.
void TstCompactar::discoLleno() {
#ifndef Q_OS_UNIX
  QSKIP("the file size limit is a Unix resource limit");
#else
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 30, 10);
  const QByteArray antes = Leer(ruta);
  // The default action of this signal ends the process. Ignored, it lets the write that crosses
  // the limit return an error the compaction can report.
  const auto senalAnterior = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limiteAnterior{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &limiteAnterior), 0);
  rlimit limite = limiteAnterior;
  // Half the volume's size, so the copy starts well and breaks off midway. Only the soft limit is
  // lowered, since an ordinary user could not raise the hard one again.
  limite.rlim_cur = rlim_t(antes.size() / 2);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &limite), 0);
  const ResultadoCompactacion r = CompactarFichero(ruta, m_imagenes);
  // Put back before the checks: a failed check leaves the function at once, and the limit would
  // then hold for every later test in this process.
  setrlimit(RLIMIT_FSIZE, &limiteAnterior);
  std::signal(SIGXFSZ, senalAnterior);

  QCOMPARE(r.Estado, EstadoCompactacion::Fallida);
  QVERIFY2(r.Texto.startsWith(QStringLiteral("No s'ha pogut copiar el fitxer")),
           qPrintable(r.Texto));
  QVERIFY(r.Texto.endsWith(QStringLiteral("El fitxer original no s'ha modificat.")));
  QCOMPARE(Leer(ruta), antes);
  SinFicherosDeTrabajo();
#endif
}

// The file lies on another file system than the image folder: the compacted copy is written
// next to it first and then renamed over it.
void TstCompactar::otroSistemaDeFicheros() {
  const QString otro = QStringLiteral("/dev/shm");
  if (!QFileInfo(otro).isDir() || QStorageInfo(otro).device() == QStorageInfo(m_imagenes).device())
    QSKIP("no second file system to test with");
  QTemporaryDir carpeta(otro + QStringLiteral("/compactar-XXXXXX"));
  QVERIFY(carpeta.isValid());
  const QString enImagenes = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 20, 3);
  const QString ruta = carpeta.filePath(QStringLiteral("traspas.mdb"));
  // VolumenConHuecos builds only in the image folder, so the file is copied across. The original
  // stays there and takes no part in the compaction.
  QVERIFY(QFile::copy(enImagenes, ruta));
  const qint64 antes = QFileInfo(ruta).size();
  const ResultadoCompactacion r = CompactarFichero(ruta, m_imagenes);
  QCOMPARE(r.Estado, EstadoCompactacion::Compactada);
  QVERIFY(QFileInfo(ruta).size() < antes / 3);
  QCOMPARE(Filas(ruta), m_quedan);
  // The whole folder is listed, so an intermediate file left next to the target is caught whatever
  // its name.
  QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QStringLiteral("traspas.mdb")});
  SinFicherosDeTrabajo();
}

// The chooser opens in the image folder with the screen's title and the toolkit's own dialog;
// the chosen file goes into TNombre.
void TstCompactar::escogerElFichero() {
  const QString ruta = VolumenConHuecos(QStringLiteral("Imagen0.mdb"), 2, 1);
  QVERIFY(AbrirPantalla());
  QString carpetaVista, tituloVisto;
  bool noNativo = false;
  RespuestasModales cajas;
  cajas.Dialogo([&](QWidget* w) {
    auto* dialogo = qobject_cast<QFileDialog*>(w);
    // Any other kind of dialog is closed so that the test does not hang; the recorded values then
    // stay empty and the checks below fail.
    if (!dialogo) {
      w->close();
      return;
    }
    carpetaVista = dialogo->directory().absolutePath();
    tituloVisto = dialogo->windowTitle();
    noNativo = dialogo->testOption(QFileDialog::DontUseNativeDialog);
    // Deferred until the dialog's own event loop runs. The field "fileNameEdit" belongs to Qt's
    // own dialog and would not serve to drive a native one.
    QTimer::singleShot(0, dialogo, [dialogo, ruta] {
      dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(ruta);
      // QFileDialog declares accept as protected while QDialog has it public. The call is virtual,
      // so the file dialog's version still runs and takes up the name typed.
      static_cast<QDialog*>(dialogo)->accept();
    });
  });
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(m_pantalla->findChild<QPushButton*>(QStringLiteral("BEscollir")),
                    Qt::LeftButton);
  // The chooser is the only window seen, so the prepared OK was not spent on a message box.
  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(carpetaVista, QDir(m_imagenes).absolutePath());
  QCOMPARE(tituloVisto, QStringLiteral("Escollir arxiu"));
  QVERIFY(noNativo);
  QCOMPARE(m_pantalla->Nombre(), QDir::toNativeSeparators(ruta));
}

void TstCompactar::cancelarElDialogo() {
  QVERIFY(AbrirPantalla());
  m_pantalla->PonerNombre(QStringLiteral("/no/toqueu"));
  RespuestasModales cajas;
  // Rejected from the event loop, as in the test above, because the dialog has to be running
  // before it can be cancelled. The path set beforehand must come through unchanged, even though
  // it was never checked for existence.
  cajas.Dialogo(
      [](QWidget* w) { QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); }); });
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(m_pantalla->findChild<QPushButton*>(QStringLiteral("BEscollir")),
                    Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(m_pantalla->Nombre(), QStringLiteral("/no/toqueu"));
}

QTEST_MAIN(TstCompactar)
#include "tst_compactar.moc"
