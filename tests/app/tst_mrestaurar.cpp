// The restore screen's own work, as a user meets it from the utilities menu: the replaced
// archive listed after a restore, put back and discarded after their questions; a backup with a
// damaged volume restored without it once the user accepts the loss; documents restored by code,
// replacing those the archive has only when confirmed; a backup opened in a folder of its own.

#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/MCopiaSeguridad.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Restores a backup taken in init over an archive that each test has first changed, so the number
// of documents tells which archive is in use. The backup has four documents; deleting one leaves
// three, and a count of 4 or 3 afterwards shows the restored archive or the earlier one. Tests
// open the screen through AbrirRestauracion, queue the answers to its boxes in the order they will
// appear, and then click. Boxes are checked afterwards by their text, and the archive through the
// shared connection.
QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

// Gives null when no child has that name and type. Without a type it returns a plain QWidget,
// enough to ask whether a button is enabled.
template <typename T = QWidget>
T* Hijo(QWidget* w, const char* nombre) {
  return w->findChild<T*>(QString::fromLatin1(nombre));
}

// Goes through the shared connection, so after a restore it also shows that the connection is open
// on the archive now in place.
int Documentos() { return Conexion.Escalar(QStringLiteral("select count(*) from documentos")).toInt(); }

}  // namespace

class TstMRestaurar : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void apartadoRepuestoYDescartado();
  void copiaConVolumenDanado();
  void documentosYCarpetaAparte();

 private:
  // Opens the screen and points it at the backup made by init, so tests need not choose a folder.
  // Null when the active subwindow is not this screen.
  MCopiaSeguridad* AbrirRestauracion() {
    m_principal->AccionMenu(310);
    QMdiSubWindow* sub = m_principal->Area()->activeSubWindow();
    auto* r = sub ? qobject_cast<MCopiaSeguridad*>(sub->widget()) : nullptr;
    if (r) r->PonerCarpeta(m_copia);
    return r;
  }
  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<Principal> m_principal;
  QString m_copia;
};

// The backup is made before any test changes the archive and before the main window exists. Its
// folder is kept in m_copia for the whole test.
void TstMRestaurar::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  const QString imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(GrabarParametro(1001, QStringLiteral("1")));
  // Documents 1 and 2 go to volume 0, and 3 and 4 to volume 1. Damage to volume 1 must therefore
  // cost exactly documents 3 and 4.
  for (int i = 1; i <= 4; ++i) {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                             "basedocumento) values (?, 'doc', ?)"),
                              {i, NombreVolumen(i <= 2 ? 0 : 1)}));
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(i <= 2 ? 0 : 1)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {i, Bytes(5000, quint32(i))}));
  }
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 5)")));
  const ResultadoCopiaSeguridad r =
      HacerCopiaSeguridad(Conexion.Ruta(), RutaVolumenes(), m_entorno->Carpeta() + QStringLiteral("/copias"));
  // The backup's report is printed if it fails, as no test can go on without it.
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  m_copia = r.Carpeta;
  bd::SoltarConexiones();
  m_principal = std::make_unique<Principal>();
  m_principal->show();
}

// Screens first, then the saved connections, then the environment: the reverse of how init built
// them.
void TstMRestaurar::cleanup() {
  m_principal.reset();
  bd::SoltarConexiones();
  m_entorno.reset();
}

// The count goes 3, 4, 3: document 4 is deleted, the restore brings it back, and putting the
// replaced archive back takes it away again.
void TstMRestaurar::apartadoRepuestoYDescartado() {
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 4")));
  auto* r = AbrirRestauracion();
  QVERIFY(r);
  auto* lista = Hijo<QListWidget>(r, "ListaApartados");
  QVERIFY(lista);
  QCOMPARE(lista->count(), 0);
  QVERIFY(!Hijo(r, "BDescartar")->isEnabled());
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(r, "BIniciar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QVERIFY2(cajas.Vistas().last().Texto.contains(QStringLiteral("hasta que lo descarte")),
           qPrintable(cajas.Vistas().last().Texto));
  QCOMPARE(Documentos(), 4);
  // The archive replaced by the restore, the one with three documents, is now listed as set aside.
  QCOMPARE(lista->count(), 1);

  // Put back: the archive of before again, and the restored one kept in its turn.
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(r, "BReponer"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QVERIFY2(cajas.Vistas().last().Icono == QMessageBox::Information, qPrintable(cajas.Vistas().last().Texto));
  QVERIFY(Conexion.Abierta());
  QCOMPARE(Documentos(), 3);
  // Still one entry, but another archive: the one put back has left the list and the restored one
  // has taken its place.
  QTRY_COMPARE(lista->count(), 1);

  // Discarded only after the question; "no" keeps it.
  cajas.Boton(QMessageBox::No);
  QTest::mouseClick(Hijo<QPushButton>(r, "BDescartar"), Qt::LeftButton);
  QCOMPARE(lista->count(), 1);
  // A single answer: discarding shows no message after its question.
  cajas.Boton(QMessageBox::Yes);
  QTest::mouseClick(Hijo<QPushButton>(r, "BDescartar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QCOMPARE(lista->count(), 0);
  // Asks the maintenance code as well, so an emptied list on the screen is not taken as proof by
  // itself.
  QCOMPARE(ArchivosApartados(Conexion.Ruta(), RutaVolumenes()).size(), 0);
  QCOMPARE(Documentos(), 3);
}

// Runs the same restore twice, first refusing the loss and then accepting it. Deleting document 1
// beforehand leaves three, so an untouched archive can be told from a restored one.
void TstMRestaurar::copiaConVolumenDanado() {
  const QString danado = QDir(m_copia).filePath(QStringLiteral("Imagen1.mdb"));
  QByteArray b = Leer(danado);
  // Flips one bit in the middle of the file. XOR changes the byte whatever its value was, and the
  // size stays the same, so only the contents can give the damage away.
  b[b.size() / 2] = char(b[b.size() / 2] ^ 0x40);
  QVERIFY(Escribir(danado, b));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 1")));
  auto* r = AbrirRestauracion();
  QVERIFY(r);
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Yes);  // restore
  cajas.Boton(QMessageBox::No);   // not without the damaged volume
  QTest::mouseClick(Hijo<QPushButton>(r, "BIniciar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  // The refused question is the last box shown, and it names both documents of volume 1.
  QVERIFY2(cajas.Vistas().last().Texto.contains(QStringLiteral("Documentos que se perderían: 3, 4")),
           qPrintable(cajas.Vistas().last().Texto));
  // Refusing leaves the archive in use as it was, with three documents.
  QCOMPARE(Documentos(), 3);
  // Three answers this time: the restore, the loss, and the final message.
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(r, "BIniciar"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  QVERIFY2(cajas.Vistas().last().Texto.contains(QStringLiteral("Documentos perdidos: 3, 4")),
           qPrintable(cajas.Vistas().last().Texto));
  // All four rows are back in documentos, though 3 and 4 are reported lost: the count looks at
  // that table and not at the images.
  QCOMPARE(Documentos(), 4);
}

// Document 3 is missing and document 2 has another description, so one request covers both a
// document to add and one to replace.
void TstMRestaurar::documentosYCarpetaAparte() {
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 3")));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update documentos set descripcion = 'otra' where iddocumento = 2")));
  auto* r = AbrirRestauracion();
  QVERIFY(r);
  RespuestasModales cajas;
  // The codes typed in the screen's box; document 2 exists: replaced once the user says so.
  cajas.Dialogo([](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    QVERIFY(d);
    d->setTextValue(QStringLiteral("2, 3"));
    d->accept();
  });
  cajas.Boton(QMessageBox::Yes);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Hijo<QPushButton>(r, "BDocumentos"), Qt::LeftButton);
  QCOMPARE(cajas.Pendientes(), 0);
  // The code box counts as view 0, so the question about replacing is view 1. It names only
  // document 2, since 3 is not in the archive.
  QVERIFY2(cajas.Vistas().at(1).Texto.contains(QStringLiteral("documentos 2 del archivo")),
           qPrintable(cajas.Vistas().at(1).Texto));
  QVERIFY2(cajas.Vistas().last().Icono == QMessageBox::Information, qPrintable(cajas.Vistas().last().Texto));
  // Three plus the recovered document 3 makes four; document 2 was replaced and not added twice.
  // Its description below is again the one in the backup.
  QCOMPARE(Documentos(), 4);
  QCOMPARE(Conexion.Escalar(QStringLiteral("select descripcion from documentos where iddocumento = 2")).toString(),
           QStringLiteral("doc"));

  const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/consulta");
  cajas.Boton(QMessageBox::Ok);
  // Called directly with the folder, so only the final message needs an answer.
  QVERIFY(r->RestaurarEnOtraCarpeta(carpeta));
  QCOMPARE(cajas.Pendientes(), 0);
  QVERIFY2(cajas.Vistas().last().Texto.contains(QDir::toNativeSeparators(carpeta)),
           qPrintable(cajas.Vistas().last().Texto));
  QVERIFY(QFileInfo::exists(QDir(carpeta).filePath(NombreFicheroBDD)));
}

QTEST_MAIN(TstMRestaurar)
#include "tst_mrestaurar.moc"
