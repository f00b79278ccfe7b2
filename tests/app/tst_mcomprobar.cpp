// The check, backup and restore screens as a user meets them, from the utilities menu: the
// report shown and saved, orphan rows removed after the question, a backup made, the archive
// restored with the other screens closed and the shared connection open again afterwards, the
// captions in both languages and F1's page.

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "app/MComprobar.h"
#include "app/MCopiaSeguridad.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "maintenance/CopiaSeguridad.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "ui/ContextoAyuda.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Drives the real main window against a small archive built afresh for each test, so one test's
// changes don't reach the next. A test opens a screen by menu number through Abrir, finds its
// widgets by object name through Hijo, queues the answers for the modal boxes and only then
// clicks. The clicks return once the work is done and its boxes are answered, so results are read
// straight from the screen, the settings, the volume file or the shared connection. The numbers
// expected all come from the rows that init inserts.
QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

// T defaults to QWidget, enough to ask about enabled state, focus or height; name the real class
// when its own methods are needed. The result is null when no child has that name and type, and
// callers mostly use it unchecked, so a renamed widget shows up as a crash here.
template <typename T = QWidget>
T* Hijo(QWidget* w, const char* nombre) {
  return w->findChild<T*>(QString::fromLatin1(nombre));
}

}  // namespace

class TstMComprobar : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void comprobarGuardarYBorrarHuerfanas();
  void pararYCerrarDuranteLaComprobacion();
  void titulosEnLosDosIdiomas_data();
  void titulosEnLosDosIdiomas();
  void copiaYRestauracionDesdeElMenu();
  void carpetaVacia();
  void copiaConCalendarioYRetencion();

 private:
  // Takes the screen from the active subwindow after the menu action. It gives null when no
  // subwindow is active or when it holds another class, so callers check the pointer before using
  // it.
  template <typename T>
  T* Abrir(int menu) {
    m_principal->AccionMenu(menu);
    QMdiSubWindow* sub = m_principal->Area()->activeSubWindow();
    return sub ? qobject_cast<T*>(sub->widget()) : nullptr;
  }
  // Declared before m_principal so that, if cleanup never ran, the window would still be destroyed
  // before the environment it works in.
  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<Principal> m_principal;
};

// Leaves three documents, 1 to 3, each with one image row of 5000 bytes in volume 0, plus image
// row 50 of 4000 bytes that has no document. The tests rely on these figures: one orphan of 4000
// bytes, three rows after its removal and three documents after a restore.
void TstMComprobar::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  const QString imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  // A connection of its own to the volume file, apart from the shared Conexion that holds the
  // documentos table.
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
  for (int i = 1; i <= 3; ++i) {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                             "basedocumento) values (?, 'doc', 'Imagen0.mdb')"),
                              {i}));
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {i, Bytes(5000, quint32(i))}));
  }
  // Left by a transfer cut between its passes.
  QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (50, 1, ?)"), {Bytes(4000, 50)}));
  // The window comes last, once the database, the image folder and the settings are in place.
  m_principal = std::make_unique<Principal>();
  m_principal->show();
}

// Undoes init in reverse: the screens go first, then the saved connections, then the environment.
// QtTest calls it after every test, failed ones included.
void TstMComprobar::cleanup() {
  m_principal.reset();
  bd::SoltarConexiones();
  m_entorno.reset();
}

// Follows one report through its life: nothing to save or remove before the check, both buttons
// enabled by a check that finds an orphan, and the removal button off again once the orphan is
// gone.
void TstMComprobar::comprobarGuardarYBorrarHuerfanas() {
  auto* p = Abrir<MComprobar>(308);
  QVERIFY(p);
  QCOMPARE(ContextoAyudaDe(p), int(AyudaComprobar));
  QVERIFY(p->windowTitle().startsWith(QStringLiteral("Comprobación del archivo ( F1 - ")));
  QVERIFY(!Hijo(p, "BGuardar")->isEnabled());
  QVERIFY(!Hijo(p, "BBorrarHuerfanas")->isEnabled());
  // Focus arrives through the event loop, so it is waited for and not read once.
  QTRY_VERIFY(Hijo(p, "BComprobar")->hasFocus());
  QTest::mouseClick(Hijo<QPushButton>(p, "BComprobar"), Qt::LeftButton);
  // No wait is needed: the check runs inside the click and the report is complete when it returns.
  QVERIFY(p->TextoMostrado().contains(QStringLiteral("El archivo es correcto.")));
  QVERIFY(p->TextoMostrado().contains(
      QStringLiteral("Filas de imagen que ningún documento nombra: 1 (4000 bytes)")));
  QCOMPARE(Hijo<QProgressBar>(p, "BarraProgreso")->value(), 100);
  QVERIFY(Hijo(p, "BGuardar")->isEnabled());
  QVERIFY(Hijo(p, "BBorrarHuerfanas")->isEnabled());
  // The window may grow, and the report with it.
  auto* sub = qobject_cast<QMdiSubWindow*>(p->parentWidget());
  // The height before resizing; the layout follows the new size through later events, hence the
  // retry below.
  const int alto = Hijo(p, "TInforme")->height();
  sub->resize(sub->width() + 100, sub->height() + 150);
  QTRY_VERIFY(Hijo(p, "TInforme")->height() > alto);

  // Saved as text where the user says.
  const QString informe = m_entorno->Carpeta() + QStringLiteral("/informe.txt");
  // Answers are queued before the click because a modal box holds the click until it closes.
  // Pendientes() at 0 afterwards proves that every expected box really appeared.
  RespuestasModales cajas;
  cajas.Dialogo([informe](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    QVERIFY(d);
    // This is the object name of the name field in Qt's own file dialog; a native dialog would
    // have no such child.
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(informe);
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(d)->accept();
  });
  QTest::mouseClick(Hijo<QPushButton>(p, "BGuardar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QCOMPARE(QString::fromUtf8(Leer(informe)), p->TextoMostrado());

  // The removal asks first; "No" keeps the row.
  cajas.Boton(QMessageBox::No);
  QTest::mouseClick(Hijo<QPushButton>(p, "BBorrarHuerfanas"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Question);
  QVERIFY(cajas.Vistas().last().Texto.contains(QStringLiteral("Se borrarán 1 filas de imagen (4000 bytes)")));
  QVERIFY(Filas(Volumen(0)).contains(50));
  // Two boxes in this order: the question, then the message with what was removed.
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(p, "BBorrarHuerfanas"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QCOMPARE(cajas.Vistas().last().Texto, QStringLiteral("Se han borrado 1 filas de imagen (4000 bytes)."));
  QVERIFY(!Filas(Volumen(0)).contains(50));
  // Three rows left means that only row 50 went and the images of documents 1 to 3 were kept.
  QCOMPARE(Filas(Volumen(0)).size(), 3);
  // The report is the archive as it now stands.
  QVERIFY(p->TextoMostrado().contains(QStringLiteral("Filas de imagen que ningún documento nombra: 0")));
  QVERIFY(!Hijo(p, "BBorrarHuerfanas")->isEnabled());
  // Escape closes it.
  QTest::keyClick(p, Qt::Key_Escape);
  QTRY_VERIFY(m_principal->Area()->subWindowList().isEmpty());
}

// Comprobar is called directly, and the zero timers set beforehand fire when it lets events
// through. That is how a key press or a close arrives in the middle of a check; both make it
// return false.
void TstMComprobar::pararYCerrarDuranteLaComprobacion() {
  auto* p = Abrir<MComprobar>(308);
  QVERIFY(p);
  // Esc stops the check; the screen stays, with the report of what was checked.
  QTimer::singleShot(0, p, [p] { QTest::keyClick(p, Qt::Key_Escape); });
  QVERIFY(!p->Comprobar());
  QVERIFY(p->Informe().Parada);
  QCOMPARE(Hijo<QLabel>(p, "NFase")->text(),
           QStringLiteral("Comprobación parada: el informe está incompleto."));
  QCOMPARE(m_principal->Area()->subWindowList().size(), 1);
  QVERIFY(p->isVisible());
  // A close while the check runs is refused; the screen closes once the check has stopped.
  QMdiSubWindow* sub = m_principal->Area()->subWindowList().first();
  // Starts as true so that the test fails if the timer never fired, and not only if the close was
  // accepted.
  bool cerrada = true;
  QTimer::singleShot(0, p, [&] { cerrada = sub->close(); });
  QVERIFY(!p->Comprobar());
  QVERIFY(!cerrada);
  // The refused close is carried out later from the event loop, so the empty list is waited for.
  QTRY_VERIFY(m_principal->Area()->subWindowList().isEmpty());
}

// The order of the texts matters: positions 0 to 2 are the menu entries 308 to 310, and positions
// 3 to 5 the main buttons of the screens those entries open.
void TstMComprobar::titulosEnLosDosIdiomas_data() {
  QTest::addColumn<int>("idioma");
  QTest::addColumn<QStringList>("textos");
  QTest::newRow("ca") << 0
                      << QStringList{"Comprovar Arxiu", "Còpia de Seguretat", "Restaurar Còpia",
                                     "Comprovar", "Fer la còpia", "Restaurar"};
  QTest::newRow("es") << 1
                      << QStringList{"Comprobar Archivo", "Copia de Seguridad", "Restaurar Copia",
                                     "Comprobar", "Hacer la copia", "Restaurar"};
}

void TstMComprobar::titulosEnLosDosIdiomas() {
  QFETCH(int, idioma);
  QFETCH(QStringList, textos);
  // The window made by init already has its captions in the first language, so it is dropped and
  // built again after the language is loaded.
  m_principal.reset();
  Traduccion.IniIdioma(qint16(idioma));
  Traduccion.CargarIdioma();
  m_principal = std::make_unique<Principal>();
  m_principal->show();
  for (int i = 0; i < 3; ++i) {
    auto* a = m_principal->findChild<QAction*>(QStringLiteral("MUtilidades_%1").arg(308 + i));
    QVERIFY(a);
    // The ampersands that mark the Alt letters are removed, so the comparison does not depend on
    // which letter was chosen.
    QCOMPARE(a->text().remove(QLatin1Char('&')), textos.at(i));
  }
  auto* c = Abrir<MComprobar>(308);
  QVERIFY(c);
  QCOMPARE(Hijo<QPushButton>(c, "BComprobar")->text().remove(QLatin1Char('&')), textos.at(3));
  auto* k = Abrir<MCopiaSeguridad>(309);
  QVERIFY(k);
  QCOMPARE(Hijo<QPushButton>(k, "BIniciar")->text().remove(QLatin1Char('&')), textos.at(4));
  auto* r = Abrir<MCopiaSeguridad>(310);
  QVERIFY(r);
  QCOMPARE(Hijo<QPushButton>(r, "BIniciar")->text().remove(QLatin1Char('&')), textos.at(5));
  // The language is shared by the whole program; the Catalan row would otherwise leave it changed
  // behind it.
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
}

// Makes a backup with three documents, adds a fourth and restores. A final count of 3 tells the
// restored archive from the one in use before, which had 4.
void TstMComprobar::copiaYRestauracionDesdeElMenu() {
  const QString copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  auto* k = Abrir<MCopiaSeguridad>(309);
  QVERIFY(k);
  QCOMPARE(ContextoAyudaDe(k), int(AyudaComprobar));
  k->PonerCarpeta(copias);
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(k, "BIniciar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  // The box's own text is printed on failure, since it says why the backup went wrong.
  QVERIFY2(cajas.Vistas().last().Icono == QMessageBox::Information,
           qPrintable(cajas.Vistas().last().Texto));
  const QString copia = UltimaCopia(copias);
  QVERIFY(!copia.isEmpty());
  QVERIFY2(cajas.Vistas().last().Texto.contains(QDir::toNativeSeparators(copia)),
           qPrintable(cajas.Vistas().last().Texto));
  // The folder is remembered for the next time.
  QCOMPARE(LeerClaveReg(QStringLiteral("DirCopias")), copias);

  // A document more after the backup; the restore takes it away again.
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion) "
                                           "values (9, 'nuevo')")));
  // Opened only to give the restore another screen to close; its pointer is not kept.
  Abrir<MComprobar>(308);
  auto* r = Abrir<MCopiaSeguridad>(310);
  QVERIFY(r);
  QCOMPARE(Hijo<QLineEdit>(r, "TCarpeta")->text(), QDir::toNativeSeparators(copias));
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(r, "BIniciar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QVERIFY2(cajas.Vistas().last().Texto.startsWith(QStringLiteral("Archivo restaurado desde")),
           qPrintable(cajas.Vistas().last().Texto));
  // The other screens were closed; the program works on the restored archive.
  QCOMPARE(m_principal->Area()->subWindowList().size(), 1);
  QVERIFY(Conexion.Abierta());
  // Asked through the shared connection, so it also shows that the connection works and reads the
  // restored file.
  QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from documentos")).toInt(), 3);
}

// Return in the folder field starts the work as the button would, and an empty folder ends in an
// error box.
void TstMComprobar::carpetaVacia() {
  auto* k = Abrir<MCopiaSeguridad>(309);
  QVERIFY(k);
  k->PonerCarpeta(QString());
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);
  QTest::keyClick(Hijo(k, "TCarpeta"), Qt::Key_Return);
  QCOMPARE(cajas.Pendientes(), 0);
  QCOMPARE(cajas.Vistas().last().Texto, QStringLiteral("Hay que elegir una carpeta."));
  QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Critical);
}

// The backup's screen shows when every file is next compared whole and how many older backups
// are kept; both can be set there, the retention for the scheduled backups too, and a backup
// that finds damage says so with a warning.
void TstMComprobar::copiaConCalendarioYRetencion() {
  const QString copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  auto* k = Abrir<MCopiaSeguridad>(309);
  QVERIFY(k);
  k->PonerCarpeta(copias);
  auto* calendario = Hijo<QLabel>(k, "NVerificacion");
  QVERIFY(calendario);
  // No backup exists yet in this folder, so the first one has to compare everything.
  QVERIFY2(calendario->text().contains(QStringLiteral("Cada 7 copias se comprueban enteros")) &&
               calendario->text().contains(QStringLiteral("la próxima copia los comprobará todos")),
           qPrintable(calendario->text()));
  QCOMPARE(Hijo<QSpinBox>(k, "TCopiasRecientes")->value(), 7);
  QCOMPARE(Hijo<QSpinBox>(k, "TCopiasSemanales")->value(), 4);
  QCOMPARE(Hijo<QSpinBox>(k, "TCopiasMensuales")->value(), 12);
  // With two recent backups kept and no weekly or monthly ones, the third backup in the loop is
  // the first that leaves one to delete.
  Hijo<QSpinBox>(k, "TCopiasRecientes")->setValue(2);
  Hijo<QSpinBox>(k, "TCopiasSemanales")->setValue(0);
  Hijo<QSpinBox>(k, "TCopiasMensuales")->setValue(0);
  RespuestasModales cajas;
  for (int i = 0; i < 3; ++i) {
    cajas.Boton(QMessageBox::Ok);
    QTest::mouseClick(Hijo<QPushButton>(k, "BIniciar"), Qt::LeftButton);
    QCOMPARE(cajas.Pendientes(), 0);
    QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Information);
  }
  // The first box belongs to the first backup, the whole comparison; the last box belongs to the
  // third, which removes one old copy and leaves two folders.
  QVERIFY2(cajas.Vistas().first().Texto.contains(QStringLiteral("Se han comprobado enteros todos")),
           qPrintable(cajas.Vistas().first().Texto));
  QVERIFY2(cajas.Vistas().last().Texto.contains(QStringLiteral("Se han borrado 1 copias antiguas")),
           qPrintable(cajas.Vistas().last().Texto));
  QCOMPARE(QDir(copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
  // The first backup was whole and two more followed it, so 7 - 2 = 5 remain.
  QVERIFY2(calendario->text().contains(QStringLiteral("dentro de 5 copias")), qPrintable(calendario->text()));
  QCOMPARE(LeerClaveReg(QStringLiteral("CopiasRecientes")), QStringLiteral("2"));
  QCOMPARE(LeerClaveReg(QStringLiteral("CopiasSemanales")), QStringLiteral("0"));

  // A volume that changed without a save, found by the whole comparison asked for on the screen.
  {
    // One byte is overwritten ten from the end and the size stays the same. ReadWrite keeps the
    // contents, where WriteOnly would truncate them, and the block closes the file, so the byte is
    // written out before the backup reads it.
    QFile f(Volumen(0));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(f.size() - 10));
    QVERIFY(f.putChar('\x5a'));
  }
  Hijo<QCheckBox>(k, "ChVerificar")->setChecked(true);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(k, "BIniciar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Warning);
  // The warning names a file with ".anterior" added to the volume's name.
  QVERIFY2(cajas.Vistas().last().Texto.contains(QStringLiteral("Imagen0.mdb.anterior")),
           qPrintable(cajas.Vistas().last().Texto));
  // The request holds for one backup: the box unticks itself, and the count starts again from 7
  // because this backup was whole.
  QVERIFY(!Hijo<QCheckBox>(k, "ChVerificar")->isChecked());
  QVERIFY2(calendario->text().contains(QStringLiteral("dentro de 7 copias")), qPrintable(calendario->text()));
}

QTEST_MAIN(TstMComprobar)
#include "tst_mcomprobar.moc"
