// Moving documents to a CD-ROM file, on real encrypted files: the selection screen driven with
// keys and clicks from the main window's menu, the two passes, what stops a transfer before the
// archive changes, and the promise that no image is ever lost.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/Ayuda.h"
#include "documents/Alternativos.h"
#include "ui/Mensajes.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "data/Contadores.h"
#include "base/Registro.h"
#include "data/Compactacion.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ValoresPrueba.h"
#include "support/Ficheros.h"
#include "transfer/DTrabDoc.h"
#include "transfer/Traspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Every document's BaseDocumento by code.
QMap<qint64, QString> Bases() {
  QMap<qint64, QString> bases;
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select iddocumento, basedocumento from documentos order by 1"));
  for (; c.Valida() && !c.Fin(); c.Siguiente())
    bases.insert(c.Valor(0).toLongLong(),
                 c.Valor(1).isNull() ? QStringLiteral("(null)") : c.Valor(1).toString());
  return bases;
}

// Types the full path into the file dialog's name field, as a user may.
void Escribir(QFileDialog* dialogo, const QString& ruta) {
  if (auto* nombre = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    nombre->setText(ruta);
}

QProcess* Lanzar(const QStringList& argumentos) {
  auto* p = new QProcess;
  p->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"));
  p->setArguments(argumentos);
  p->setProcessChannelMode(QProcess::SeparateChannels);
  p->start();
  return p;
}

}  // namespace

class TstTraspaso : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void abreDesdeElMenu();
  void tresDocumentosEnDosVolumenes();
  void otraVezConLosMismosCriteriosNoMueveNada();
  void sinCriteriosPorCategoriaYFecha();
  void enterCopiaElPrimerValorAlUltimo();
  void fechaIncompletaSeCompletaEnAmbos();
  void fechaErroneaConEnter();
  void valorQueNoEsNumero();
  void focoEnUnCriterioDeshabilitaLaOperacion();
  void limiteDeFilas_data();
  void limiteDeFilas();
  void documentoQueNoSePuedeCopiar_data();
  void documentoQueNoSePuedeCopiar();
  void discoLlenoAlEscribirElFichero_data();
  void discoLlenoAlEscribirElFichero();
  void destinoRechazado_data();
  void destinoRechazado();
  void nombreDeLongitudMaxima();
  void ficheroExistenteSeSustituyeTrasConfirmar();
  void cancelarElDialogo();
  void pararDuranteLaCopia();
  void filaCambiadaPorOtroPuestoAntesDeLaSegundaPasada();
  void volumenBloqueadoEnLaSegundaPasada();
  void volumenEscritoEntreLasPasadas_data();
  void volumenEscritoEntreLasPasadas();
  void documentoDeVariasPaginas();
  void soporteCarpetaIdaYVuelta();
  void soporteQueYaNoEsta();
  void soporteDeSoloLectura();
  void soporteQueSeLlenaMientrasSeEscribe();

 private:
  // The volume where the program looks for it: the image folder, or the server.
  QString Volumen(qint32 n) const { return RutaVolumenes() + NombreVolumen(n); }
  QString Salida(const QString& nombre) const { return PonerBarra(m_salida) + nombre; }
  // A document, and its image in the volume when one is given.
  void Documento(qint64 id, qint64 categoria, const QDate& fecha, const QString& descripcion,
                 const QVariant& base, const QByteArray& imagen = {});
  DTrabDoc* AbrirPantalla();
  template <typename T>
  T* Control(const QString& nombre) const {
    return m_pantalla ? m_pantalla->findChild<T*>(nombre) : nullptr;
  }
  void Teclear(const QString& campo, const QString& texto, Qt::Key tecla = Qt::Key_Return);
  void Mostrar();
  // The file dialog gets the path and is accepted, as a user typing it would.
  static void ResponderFichero(RespuestasModales& cajas, const QString& ruta);
  // Every document's image can still be found: in the file its marker names, or in its volume.
  void ComprobarImagenesLocalizables(const QMap<qint64, QByteArray>& imagenes);

  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<Principal> m_principal;
  DTrabDoc* m_pantalla = nullptr;
  QString m_imagenes, m_salida;
};

void TstTraspaso::init() {
  m_entorno = std::make_unique<EntornoPrueba>(0);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  m_salida = m_entorno->Carpeta() + QStringLiteral("/cdrom");
  QVERIFY(QDir().mkpath(m_imagenes));
  QVERIFY(QDir().mkpath(m_salida));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(Conexion.Ejecutar(QStringLiteral(
      "insert into categorias(idcategoria, nombre) values (1, 'factures'), (2, 'Albarans'), "
      "(3, 'contractes')")));
}

void TstTraspaso::cleanup() {
  m_pantalla = nullptr;
  m_principal.reset();
  m_entorno.reset();
  LimpiarErrorEjecucion();
}

void TstTraspaso::Documento(qint64 id, qint64 categoria, const QDate& fecha,
                            const QString& descripcion, const QVariant& base,
                            const QByteArray& imagen) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, basedocumento, "
                     "fechadocumento) values (?, ?, ?, ?, ?)"),
      {id, descripcion, categoria, base, fecha}));
  if (imagen.isEmpty()) return;
  bd::Conexion v;
  QCOMPARE(v.Abrir(LocalizarVolumen(RutaVolumenes() + base.toString())),
           bd::Apertura::Abierta);
  QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                     {id, ImagenGuardada(v, id, 1, imagen)}));
}

DTrabDoc* TstTraspaso::AbrirPantalla() {
  m_principal = std::make_unique<Principal>();
  m_principal->show();
  m_principal->AccionMenu(303);
  QMdiSubWindow* sub = m_principal->Area()->activeSubWindow();
  m_pantalla = sub ? qobject_cast<DTrabDoc*>(sub->widget()) : nullptr;
  return m_pantalla;
}

void TstTraspaso::Teclear(const QString& campo, const QString& texto, Qt::Key tecla) {
  auto* t = Control<QLineEdit>(campo);
  QVERIFY2(t, qPrintable(campo));
  // The offscreen platform does not give the activation back when a message box goes.
  m_principal->activateWindow();
  QTRY_VERIFY(m_principal->isActiveWindow());
  t->setFocus();
  QTRY_VERIFY(t->hasFocus());
  QTest::keyClicks(t, texto);
  if (tecla != Qt::Key_unknown) QTest::keyClick(t, tecla);
}

void TstTraspaso::Mostrar() {
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BMostrar")), Qt::LeftButton);
}

void TstTraspaso::ResponderFichero(RespuestasModales& cajas, const QString& ruta) {
  cajas.Dialogo([ruta](QWidget* w) {
    auto* dialogo = qobject_cast<QFileDialog*>(w);
    if (!dialogo) {
      w->close();
      return;
    }
    // Accepted from the event loop: a confirmation the dialog asks must be answered by the
    // next answer in the queue.
    QTimer::singleShot(0, dialogo, [dialogo, ruta] {
      Escribir(dialogo, ruta);
      static_cast<QDialog*>(dialogo)->accept();
    });
  });
}

void TstTraspaso::ComprobarImagenesLocalizables(const QMap<qint64, QByteArray>& imagenes) {
  const QMap<qint64, QString> bases = Bases();
  for (auto it = imagenes.begin(); it != imagenes.end(); ++it) {
    const QString base = bases.value(it.key());
    const QString fichero = base.startsWith(MarcaCDROM) ? Salida(base.mid(MarcaCDROM.size()))
                                                        : RutaVolumenes() + base;
    QVERIFY2(Filas(fichero).value(it.key()) == it.value(),
             qPrintable(QStringLiteral("document %1 (%2)").arg(it.key()).arg(base)));
  }
}

// ---------------------------------------------------------------------------------------------

void TstTraspaso::abreDesdeElMenu() {
  DTrabDoc* d = AbrirPantalla();
  QVERIFY(d);
  QCOMPARE(d->windowTitle(), QStringLiteral("Treure documents a CDROM: ( F1 - Ajuda ) "));
  QCOMPARE(ContextoAyudaDe(d), int(AyudaTraspaso));
  QCOMPARE(Control<QPushButton>(QStringLiteral("BOperacion"))->text(), QStringLiteral("A CDROM"));
  QVERIFY(!Control<QPushButton>(QStringLiteral("BOperacion"))->isEnabled());
  QCOMPARE(Control<QGroupBox>(QStringLiteral("FDosLimites"))->title(),
           QStringLiteral("Criteris de selecció"));
  QVERIFY(!Control<QGroupBox>(QStringLiteral("FUnicoLimite"))->isVisible());
  const QStringList leyendas = {QStringLiteral("Codi document de:"),
                                QStringLiteral("Codi categoria de:"),
                                QStringLiteral("Data document de:")};
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(Control<QLabel>(QStringLiteral("NLeyenda_%1").arg(i))->text(), leyendas.at(i));
    QVERIFY(Control<QLineEdit>(QStringLiteral("TCritFin_%1").arg(i))->isVisible());
  }
  QVERIFY(!Control<QLineEdit>(QStringLiteral("TCritPrin_3"))->isVisible());
  QVERIFY(!Control<QLabel>(QStringLiteral("LeyendaCont"))->isVisible());
  QTRY_VERIFY(Control<QLineEdit>(QStringLiteral("TCritPrin_0"))->hasFocus());
  // The window fills the main window's inner area from its top left corner.
  QMdiSubWindow* sub = m_principal->Area()->activeSubWindow();
  QCOMPARE(sub->pos(), QPoint(0, 0));
  QCOMPARE(sub->size(), m_principal->Area()->viewport()->size());
  // ESC closes it.
  QTest::keyClick(Control<QLineEdit>(QStringLiteral("TCritPrin_0")), Qt::Key_Escape);
  QTRY_COMPARE(m_principal->Area()->subWindowList().size(), 0);
}

// The section's first case: three documents stored in two volumes, one more in the range
// already on an earlier CD-ROM, one outside the range.
void TstTraspaso::tresDocumentosEnDosVolumenes() {
  QMap<qint64, QByteArray> imagenes;
  for (qint64 id : {1, 2, 3, 4}) imagenes.insert(id, Bytes(30000 + id, quint32(id)));
  Documento(1, 1, QDate(2020, 1, 5), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            imagenes[1]);
  Documento(2, 2, QDate(2020, 1, 6), QStringLiteral("dos"), QStringLiteral("Imagen0.mdb"),
            imagenes[2]);
  Documento(3, 1, QDate(2020, 1, 7), QStringLiteral("tres"), QStringLiteral("imagen1.mdb"),
            imagenes[3]);
  Documento(4, 1, QDate(2020, 1, 8), QStringLiteral("quatre"), QStringLiteral("Imagen1.mdb"),
            imagenes[4]);
  Documento(5, 1, QDate(2020, 1, 9), QStringLiteral("cinc"), QStringLiteral("$$$anterior.mdb"));

  QVERIFY(AbrirPantalla());
  Teclear(QStringLiteral("TCritPrin_0"), QStringLiteral("1"));
  QTRY_COMPARE(Control<QLineEdit>(QStringLiteral("TCritFin_0"))->selectedText(),
               QStringLiteral("1"));
  QTest::keyClicks(Control<QLineEdit>(QStringLiteral("TCritFin_0")), QStringLiteral("3"));
  QCOMPARE(Control<QLineEdit>(QStringLiteral("TCritFin_0"))->text(), QStringLiteral("3"));
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 3);
  auto* operacion = Control<QPushButton>(QStringLiteral("BOperacion"));
  QVERIFY(operacion->isEnabled());

  const QString destino = Salida(QStringLiteral("cd2020.mdb"));
  RespuestasModales cajas;
  ResponderFichero(cajas, destino);
  cajas.Boton(QMessageBox::Ok);
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(operacion, Qt::LeftButton);

  QCOMPARE(cajas.Vistas().size(), 2);
  QCOMPARE(cajas.Vistas().at(0).Clase, QStringLiteral("QFileDialog"));
  QCOMPARE(cajas.Vistas().at(0).Titulo, QStringLiteral("Escollir arxiu"));
  const CajaVista& fin = cajas.Vistas().at(1);
  QCOMPARE(fin.Titulo, QStringLiteral("Fi procès"));
  QCOMPARE(fin.Icono, QMessageBox::Information);
  QCOMPARE(fin.Texto,
           QStringLiteral("Fitxer ") + QDir::toNativeSeparators(destino) +
               QStringLiteral(" generat amb èxit. Ja pot gravar un CDROM amb aquest fitxer"));

  const auto copiadas = Filas(destino);
  QCOMPARE(copiadas.keys(), (QList<qint64>{1, 2, 3}));
  for (qint64 id : {1, 2, 3}) QCOMPARE(copiadas.value(id), imagenes.value(id));
  QCOMPARE(Filas(Volumen(0)).keys(), QList<qint64>());
  QCOMPARE(Filas(Volumen(1)).keys(), QList<qint64>{4});
  const auto bases = Bases();
  for (qint64 id : {1, 2, 3}) QCOMPARE(bases.value(id), QStringLiteral("$$$cd2020.mdb"));
  QCOMPARE(bases.value(4), QStringLiteral("Imagen1.mdb"));
  QCOMPARE(bases.value(5), QStringLiteral("$$$anterior.mdb"));
  QVERIFY(!Control<QLabel>(QStringLiteral("LeyendaCont"))->isVisible());
  QVERIFY(!Control<QLabel>(QStringLiteral("NumCont"))->isVisible());
  QCOMPARE(Control<QPushButton>(QStringLiteral("BCancelar"))->text(),
           QStringLiteral("Sortir(ESC)"));
  ComprobarImagenesLocalizables(imagenes);
}

// The same criteria again: the moved documents are no longer selected, the new file stays
// empty, the completion message is shown; shown again, the selection is empty.
void TstTraspaso::otraVezConLosMismosCriteriosNoMueveNada() {
  Documento(1, 1, QDate(2021, 2, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            Bytes(5000, 1));
  Documento(2, 1, QDate(2021, 2, 2), QStringLiteral("dos"), QStringLiteral("Imagen1.mdb"),
            Bytes(5000, 2));
  QVERIFY(AbrirPantalla());
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 2);
  RespuestasModales cajas;
  ResponderFichero(cajas, Salida(QStringLiteral("primer.mdb")));
  cajas.Boton(QMessageBox::Ok);
  ResponderFichero(cajas, Salida(QStringLiteral("segon.mdb")));
  for (int i = 0; i < 4; ++i) cajas.Boton(QMessageBox::Ok);
  auto* operacion = Control<QPushButton>(QStringLiteral("BOperacion"));
  QTest::mouseClick(operacion, Qt::LeftButton);
  QCOMPARE(Filas(Salida(QStringLiteral("primer.mdb"))).size(), 2);
  const auto despuesPrimero = Bases();

  QVERIFY(operacion->isEnabled());
  QTest::mouseClick(operacion, Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 4);
  QCOMPARE(cajas.Vistas().at(3).Titulo, QStringLiteral("Fi procès"));
  QVERIFY(QFileInfo::exists(Salida(QStringLiteral("segon.mdb"))));
  QVERIFY(Filas(Salida(QStringLiteral("segon.mdb"))).isEmpty());
  QCOMPARE(Bases(), despuesPrimero);

  Mostrar();
  QCOMPARE(cajas.Vistas().size(), 5);
  QCOMPARE(cajas.Vistas().at(4).Texto,
           QStringLiteral("No hi ha registres que coincideixin amb la selecció"));
  QCOMPARE(cajas.Vistas().at(4).Icono, QMessageBox::Critical);
  QCOMPARE(cajas.Vistas().at(4).Titulo, QStringLiteral("Error"));
  QVERIFY(!operacion->isEnabled());
  QCOMPARE(m_pantalla->Modelo()->FilasDatos(), 0);
}

// No criteria: every document not yet moved whose category exists, by category then date,
// with the grid's formats.
void TstTraspaso::sinCriteriosPorCategoriaYFecha() {
  Documento(10, 2, QDate(2019, 5, 1), QStringLiteral("albarà maig"), QStringLiteral("Imagen0.mdb"));
  Documento(11, 1, QDate(2019, 6, 1), QStringLiteral("factura juny"),
            QStringLiteral("Imagen0.mdb"));
  Documento(12, 1, QDate(2019, 4, 1), QStringLiteral("factura abril"),
            QStringLiteral("Imagen0.mdb"));
  Documento(13, 9, QDate(2019, 4, 1), QStringLiteral("sense categoria"),
            QStringLiteral("Imagen0.mdb"));
  Documento(14, 1, QDate(2019, 4, 2), QStringLiteral("ja gravat"), QStringLiteral("$$$x.mdb"));
  QVERIFY(AbrirPantalla());
  Mostrar();
  const ModeloSeleccion* m = m_pantalla->Modelo();
  QCOMPARE(m->rowCount(), 3);
  QCOMPARE(m->columnCount(), 6);
  const auto fila = [m](int r) {
    QStringList t;
    for (int c = 0; c < m->columnCount(); ++c) t.append(m->index(r, c).data().toString());
    return t;
  };
  QCOMPARE(fila(0), (QStringList{QStringLiteral("   1"), QStringLiteral("12"),
                                 QStringLiteral("01/04/2019"), QStringLiteral("1"),
                                 QStringLiteral("FACTURES"), QStringLiteral("FACTURA ABRIL")}));
  QCOMPARE(fila(1).at(1), QStringLiteral("11"));
  QCOMPARE(fila(2), (QStringList{QStringLiteral("   3"), QStringLiteral("10"),
                                 QStringLiteral("01/05/2019"), QStringLiteral("2"),
                                 QStringLiteral("ALBARANS"), QStringLiteral("ALBARÀ MAIG")}));
  QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ord"));
  QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Data Doc."));
  QCOMPARE(m->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
           int(Qt::AlignRight));
  QCOMPARE(m->index(0, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
           int(Qt::AlignLeft));
}

void TstTraspaso::enterCopiaElPrimerValorAlUltimo() {
  for (qint64 id = 20; id <= 30; ++id)
    Documento(id, 1, QDate(2022, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"));
  QVERIFY(AbrirPantalla());
  Teclear(QStringLiteral("TCritPrin_0"), QStringLiteral("25"));
  auto* fin = Control<QLineEdit>(QStringLiteral("TCritFin_0"));
  QCOMPARE(fin->text(), QStringLiteral("25"));
  QTRY_VERIFY(fin->hasFocus());
  // Enter on the last field moves on to the next criterion.
  QTest::keyClick(fin, Qt::Key_Return);
  QTRY_VERIFY(Control<QLineEdit>(QStringLiteral("TCritPrin_1"))->hasFocus());
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 1);
  QCOMPARE(m_pantalla->Modelo()->index(0, 1).data().toString(), QStringLiteral("25"));
  // Enter on the last date field moves on to the show button.
  Teclear(QStringLiteral("TCritFin_2"), QString());
  QTRY_VERIFY(Control<QPushButton>(QStringLiteral("BMostrar"))->hasFocus());
}

// Leaving the first date with only a day and a month completes it into both fields; the range
// takes in the whole last day.
void TstTraspaso::fechaIncompletaSeCompletaEnAmbos() {
  const int anyo = QDate::currentDate().year();
  Documento(1, 1, QDate(anyo, 3, 4), QStringLiteral("abans"), QStringLiteral("Imagen0.mdb"));
  Documento(2, 1, QDate(anyo, 3, 5), QStringLiteral("dins"), QStringLiteral("Imagen0.mdb"));
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral(
          "insert into documentos(iddocumento, idcategoria, basedocumento, fechadocumento) "
          "values (3, 1, 'Imagen0.mdb', ?)"),
      {QDateTime(QDate(anyo, 3, 5), QTime(17, 30))}));
  Documento(4, 1, QDate(anyo, 3, 6), QStringLiteral("despres"), QStringLiteral("Imagen0.mdb"));
  QVERIFY(AbrirPantalla());
  Teclear(QStringLiteral("TCritPrin_2"), QStringLiteral("5/3"), Qt::Key_Tab);
  const QString completa = QStringLiteral("05/03/%1").arg(anyo);
  QTRY_COMPARE(Control<QLineEdit>(QStringLiteral("TCritPrin_2"))->text(), completa);
  QCOMPARE(Control<QLineEdit>(QStringLiteral("TCritFin_2"))->text(), completa);
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 2);
  QCOMPARE(m_pantalla->Modelo()->index(0, 1).data().toString(), QStringLiteral("2"));
  QCOMPARE(m_pantalla->Modelo()->index(1, 1).data().toString(), QStringLiteral("3"));
}

void TstTraspaso::fechaErroneaConEnter() {
  QVERIFY(AbrirPantalla());
  RespuestasModales cajas;
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  Teclear(QStringLiteral("TCritPrin_2"), QStringLiteral("45/3"));
  QTRY_COMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(cajas.Vistas().at(0).Texto, QStringLiteral("Error en data (dd/mm/aaaa)"));
  QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Critical);
  QCOMPARE(Control<QLineEdit>(QStringLiteral("TCritPrin_2"))->text(), QString());
  // A bad last date left with the mouse is emptied without a word.
  Teclear(QStringLiteral("TCritFin_2"), QStringLiteral("31/2/2021"), Qt::Key_unknown);
  Control<QLineEdit>(QStringLiteral("TCritPrin_0"))->setFocus();
  QTRY_COMPARE(Control<QLineEdit>(QStringLiteral("TCritFin_2"))->text(), QString());
  QCOMPARE(cajas.Vistas().size(), 1);
}

// A minus sign alone is typed through the filter but is no number: refused with a message,
// no statement runs, the operation stays off.
void TstTraspaso::valorQueNoEsNumero() {
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"));
  QVERIFY(AbrirPantalla());
  RespuestasModales cajas;
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  Teclear(QStringLiteral("TCritPrin_1"), QStringLiteral("-a"));
  QCOMPARE(Control<QLineEdit>(QStringLiteral("TCritFin_1"))->text(), QStringLiteral("-"));
  Mostrar();
  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(cajas.Vistas().at(0).Texto, QStringLiteral("«-» no és un número"));
  QVERIFY(!Control<QPushButton>(QStringLiteral("BOperacion"))->isEnabled());
  QCOMPARE(m_pantalla->window()->focusWidget(), Control<QLineEdit>(QStringLiteral("TCritPrin_1")));
}

void TstTraspaso::focoEnUnCriterioDeshabilitaLaOperacion() {
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"));
  QVERIFY(AbrirPantalla());
  Mostrar();
  auto* operacion = Control<QPushButton>(QStringLiteral("BOperacion"));
  QVERIFY(operacion->isEnabled());
  QTest::mouseClick(Control<QLineEdit>(QStringLiteral("TCritFin_1")), Qt::LeftButton);
  QTRY_VERIFY(!operacion->isEnabled());
  Mostrar();
  QVERIFY(operacion->isEnabled());
}

void TstTraspaso::limiteDeFilas_data() {
  QTest::addColumn<int>("documentos");
  QTest::newRow("exactament 2000") << 2000;
  QTest::newRow("2001") << 2001;
}

// The grid stops at 2000 rows (with a message when more match); the transfer still takes
// every matching document.
void TstTraspaso::limiteDeFilas() {
  QFETCH(int, documentos);
  {
    QVERIFY(Conexion.IniciarTransaccion());
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QVERIFY(v.IniciarTransaccion());
    for (int id = 1; id <= documentos; ++id) {
      QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, idcategoria, "
                                               "basedocumento, fechadocumento) values (?, 1, "
                                               "'Imagen0.mdb', '2020-01-01')"),
                                {id}));
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                         {id, ImagenGuardada(v, id, 1, QByteArray::number(id))}));
    }
    QVERIFY(v.Confirmar());
    QVERIFY(Conexion.Confirmar());
  }
  QVERIFY(AbrirPantalla());
  const int limite = documentos > 2000 ? 1 : 0;
  RespuestasModales cajas;
  if (limite) cajas.Boton(QMessageBox::Ok);
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 2000);
  QCOMPARE(m_pantalla->Modelo()->index(1999, 0).data().toString(), QStringLiteral("2000"));
  QCOMPARE(cajas.Vistas().size(), limite);
  if (limite) {
    QCOMPARE(cajas.Vistas().at(0).Texto,
             QStringLiteral("Limitat la visualització del llistat a 2000 files"));
    QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Critical);
  }
  QVERIFY(Control<QPushButton>(QStringLiteral("BOperacion"))->isEnabled());

  ResponderFichero(cajas, Salida(QStringLiteral("tots.mdb")));
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), limite + 2);
  QCOMPARE(cajas.Vistas().constLast().Titulo, QStringLiteral("Fi procès"));
  QCOMPARE(Filas(Salida(QStringLiteral("tots.mdb"))).size(), documentos);
  QVERIFY(Filas(Volumen(0)).isEmpty());
  bool ok = false;
  QCOMPARE(Conexion
               .Escalar(QStringLiteral(
                            "select count(*) from documentos where basedocumento='$$$tots.mdb'"),
                        {}, &ok)
               .toInt(),
           documentos);
}

void TstTraspaso::documentoQueNoSePuedeCopiar_data() {
  QTest::addColumn<QVariant>("base");
  QTest::addColumn<bool>("conFilaEnVolumen");
  QTest::addColumn<QString>("error");
  QTest::newRow("sense imatge") << QVariant(QString()) << false
                                << QStringLiteral("El document 2 no té cap imatge desada");
  QTest::newRow("sense imatge (nul)")
      << QVariant() << false << QStringLiteral("El document 2 no té cap imatge desada");
  QTest::newRow("volum inexistent") << QVariant(QStringLiteral("Imagen7.mdb")) << false
                                    << QStringLiteral("No es troba el fitxer");
  QTest::newRow("volum sense la fila") << QVariant(QStringLiteral("Imagen1.mdb")) << false
                                       << QStringLiteral("no conté la imatge del document 2");
}

// A document that cannot be copied stops the transfer at it, with the engine's or the
// program's report and then "Error al trapassar document nº 2"; nothing in the archive has
// changed and the new file holds no row.
void TstTraspaso::documentoQueNoSePuedeCopiar() {
  QFETCH(QVariant, base);
  QFETCH(QString, error);
  QMap<qint64, QByteArray> imagenes{{1, Bytes(4000, 1)}, {3, Bytes(4000, 3)}};
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            imagenes[1]);
  Documento(2, 1, QDate(2020, 1, 2), QStringLiteral("dos"), base);
  Documento(3, 1, QDate(2020, 1, 3), QStringLiteral("tres"), QStringLiteral("Imagen0.mdb"),
            imagenes[3]);
  const auto antes = Bases();
  const QByteArray volumenAntes = Leer(Volumen(0));

  QVERIFY(AbrirPantalla());
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 3);
  RespuestasModales cajas;
  ResponderFichero(cajas, Salida(QStringLiteral("fallit.mdb")));
  for (int i = 0; i < 4; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);

  QCOMPARE(cajas.Vistas().size(), 3);
  QVERIFY2(cajas.Vistas().at(1).Texto.contains(error), qPrintable(cajas.Vistas().at(1).Texto));
  QCOMPARE(cajas.Vistas().at(2).Texto, QStringLiteral("Error al trapassar document nº 2"));
  QCOMPARE(cajas.Vistas().at(2).Icono, QMessageBox::Critical);
  QCOMPARE(cajas.Vistas().at(2).Titulo, QStringLiteral("Error"));
  QCOMPARE(Bases(), antes);
  QCOMPARE(Leer(Volumen(0)), volumenAntes);
  QVERIFY(Filas(Salida(QStringLiteral("fallit.mdb"))).isEmpty());
  QVERIFY(!Control<QLabel>(QStringLiteral("LeyendaCont"))->isVisible());
  QVERIFY(Control<QPushButton>(QStringLiteral("BMostrar"))->isEnabled());
}

void TstTraspaso::discoLlenoAlEscribirElFichero_data() {
  QTest::addColumn<int>("documentos");
  QTest::addColumn<int>("tamano");
  QTest::addColumn<int>("limite");
  QTest::addColumn<QString>("final");
  // Images that fit in the engine's cache are written when the copy is confirmed; beyond it
  // they are written while they are copied, and the document in hand is named.
  QTest::newRow("al confirmar") << 6 << 200000 << 450000 << QStringLiteral("Procès abortat");
  QTest::newRow("en copiar un document")
      << 40 << 300000 << 2000000 << QStringLiteral("Error al trapassar document nº ");
}

// The disk gives out while the new file is written: the failure is reported, the archive is
// as it was and every image is where its document says.
void TstTraspaso::discoLlenoAlEscribirElFichero() {
#ifndef Q_OS_UNIX
  QSKIP("the file size limit is a Unix resource limit");
#else
  QFETCH(int, documentos);
  QFETCH(int, tamano);
  QFETCH(int, limite);
  QFETCH(QString, final);
  QMap<qint64, QByteArray> imagenes;
  for (qint64 id = 1; id <= documentos; ++id) {
    imagenes.insert(id, Bytes(tamano, quint32(id)));
    Documento(id, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
              imagenes[id]);
  }
  const auto antes = Bases();
  const QByteArray volumenAntes = Leer(Volumen(0));
  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  const QString destino = Salida(QStringLiteral("ple.mdb"));
  cajas.Dialogo([destino, limite](QWidget* w) {
    auto* dialogo = qobject_cast<QFileDialog*>(w);
    QTimer::singleShot(0, dialogo, [dialogo, destino, limite] {
      Escribir(dialogo, destino);
      static_cast<QDialog*>(dialogo)->accept();
      // From the moment the dialog is gone: room for the empty file and a few images.
      rlimit l{};
      getrlimit(RLIMIT_FSIZE, &l);
      l.rlim_cur = rlim_t(limite);
      setrlimit(RLIMIT_FSIZE, &l);
    });
  });
  for (int i = 0; i < 4; ++i) cajas.Boton(QMessageBox::Ok);
  const auto senalAnterior = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limiteAnterior{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &limiteAnterior), 0);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  setrlimit(RLIMIT_FSIZE, &limiteAnterior);
  std::signal(SIGXFSZ, senalAnterior);

  QCOMPARE(cajas.Vistas().size(), 3);
  QVERIFY2(cajas.Vistas().at(1).Texto.contains(QStringLiteral("Error al fitxer")),
           qPrintable(cajas.Vistas().at(1).Texto));
  QVERIFY2(cajas.Vistas().at(2).Texto.startsWith(final), qPrintable(cajas.Vistas().at(2).Texto));
  QCOMPARE(cajas.Vistas().at(2).Icono, QMessageBox::Critical);
  QCOMPARE(Bases(), antes);
  QCOMPARE(Leer(Volumen(0)), volumenAntes);
  ComprobarImagenesLocalizables(imagenes);
#endif
}

void TstTraspaso::destinoRechazado_data() {
  QTest::addColumn<QString>("cual");
  QTest::addColumn<QString>("error");
  QTest::newRow("base de dades principal") << "principal"
                                           << "és la base de dades principal";
  QTest::newRow("volum existent") << "volum"
                                  << "és un volum d'imatges";
  QTest::newRow("volum futur") << "futur"
                               << "és un volum d'imatges";
  QTest::newRow("fitxer de treball") << "treball"
                                     << "és un fitxer de treball";
  QTest::newRow("nom massa llarg") << "llarg"
                                   << "té 98 caràcters";
  QTest::newRow("nom d'un CD-ROM anterior") << "en us"
                                           << "Ja hi ha documents traspassats a un fitxer de "
                                              "nom cd1.mdb (documents: 1). Dos discs";
  QTest::newRow("fitxer amb imatges") << "ple"
                                      << "ja conté imatges de documents (imatges: 1)";
}

// A file that would destroy the archive, or whose name does not fit into BaseDocumento, is
// refused before anything is created or copied.
void TstTraspaso::destinoRechazado() {
  if (EntornoPrueba::EnServidor() &&
      QByteArrayList{"base de dades principal", "volum existent", "volum futur",
                     "fitxer de treball"}
          .contains(QTest::currentDataTag()))
    QSKIP("on a server the main database and the volumes are no files a transfer could take");
  QFETCH(QString, cual);
  QFETCH(QString, error);
  const QByteArray imagen = Bytes(3000, 9);
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"), imagen);
  QString ruta;
  if (cual == QLatin1String("principal"))
    ruta = RutaBDD + NombreFicheroBDD;
  else if (cual == QLatin1String("volum"))
    ruta = Volumen(0);
  else if (cual == QLatin1String("futur"))
    ruta = PonerBarra(m_imagenes) + QStringLiteral("IMAGEN12.mdb");
  else if (cual == QLatin1String("treball"))
    ruta = PonerBarra(m_imagenes) + QStringLiteral("temp.mdb");
  else if (cual == QLatin1String("llarg"))
    ruta = Salida(QString(94, u'n') + QStringLiteral(".mdb"));
  if (cual == QLatin1String("en us")) {
    // An earlier disc of the same name, whatever the case of its letters and wherever its
    // file was written.
    Documento(2, 1, QDate(2020, 1, 1), QStringLiteral("v"), QStringLiteral("$$$CD1.MDB"));
    ruta = Salida(QStringLiteral("cd1.mdb"));
  }
  if (cual == QLatin1String("ple")) {
    ruta = Salida(QStringLiteral("ple.mdb"));
    QVERIFY(CrearVolumenImagen(ruta));
    bd::Conexion c;
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(c.Ejecutar(QStringLiteral("insert into imgpedidos values (77, 1, ?)"),
                       {Bytes(100, 7)}));
  }
  const bool existia = QFileInfo::exists(ruta);
  const QByteArray antesFichero = Leer(ruta);
  const QByteArray antesPrincipal = Leer(RutaBDD + NombreFicheroBDD);
  const QByteArray antesVolumen = Leer(Volumen(0));

  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  ResponderFichero(cajas, ruta);
  cajas.Boton(QMessageBox::Yes);  // an existing file: the dialog asks first
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);

  const CajaVista& ultima = cajas.Vistas().constLast();
  QVERIFY2(ultima.Texto.contains(error), qPrintable(ultima.Texto));
  QCOMPARE(ultima.Icono, QMessageBox::Critical);
  QCOMPARE(QFileInfo::exists(ruta), existia);
  QCOMPARE(Leer(ruta), antesFichero);
  QCOMPARE(Leer(RutaBDD + NombreFicheroBDD), antesPrincipal);
  QCOMPARE(Leer(Volumen(0)), antesVolumen);
  QCOMPARE(Bases().value(1), QStringLiteral("Imagen0.mdb"));
}

// 97 characters is the longest name the marker lets through.
void TstTraspaso::nombreDeLongitudMaxima() {
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            Bytes(3000, 1));
  const QString nombre = QString(93, u'n') + QStringLiteral(".mdb");
  QCOMPARE(nombre.size(), 97);
  QVERIFY(ComprobarDestinoTraspaso(Salida(nombre)).isEmpty());
  QVERIFY(!ComprobarDestinoTraspaso(Salida(QLatin1Char('n') + nombre)).isEmpty());
  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  ResponderFichero(cajas, Salida(nombre));
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 2);
  QCOMPARE(Bases().value(1), MarcaCDROM + nombre);
  QCOMPARE(Filas(Salida(nombre)).size(), 1);
}

void TstTraspaso::ficheroExistenteSeSustituyeTrasConfirmar() {
  const QByteArray imagen = Bytes(3000, 1);
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"), imagen);
  const QString destino = Salida(QStringLiteral("existent.mdb"));
  {
    QFile f(destino);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no soc una base de dades");
  }
  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  ResponderFichero(cajas, destino);
  cajas.Boton(QMessageBox::Yes);
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 3);
  QCOMPARE(cajas.Vistas().at(1).Clase, QStringLiteral("QMessageBox"));
  QCOMPARE(cajas.Vistas().at(2).Titulo, QStringLiteral("Fi procès"));
  QCOMPARE(Filas(destino).value(1), imagen);
}

void TstTraspaso::cancelarElDialogo() {
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            Bytes(3000, 1));
  QVERIFY(AbrirPantalla());
  Mostrar();
  const auto antes = Bases();
  RespuestasModales cajas;
  cajas.Dialogo(
      [](QWidget* w) { QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); }); });
  for (int i = 0; i < 2; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(Bases(), antes);
  QVERIFY(QDir(m_salida).entryList(QDir::Files).isEmpty());
  QVERIFY(Control<QPushButton>(QStringLiteral("BOperacion"))->isEnabled());
}

// The stop button during the copy: the transfer ends, nothing in the archive changed, the new
// file has no row, and the screen is usable again.
void TstTraspaso::pararDuranteLaCopia() {
  QMap<qint64, QByteArray> imagenes;
  // Enough work that the window gets its turn well before the copy could end.
  for (qint64 id = 1; id <= 200; ++id) {
    imagenes.insert(id, Bytes(300000, quint32(id)));
    Documento(id, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
              imagenes[id]);
  }
  const auto antes = Bases();
  QVERIFY(AbrirPantalla());
  Mostrar();
  auto* cancelar = Control<QPushButton>(QStringLiteral("BCancelar"));
  QString leyendaVista, botonVisto;
  QTimer vigia;
  vigia.setInterval(5);
  connect(&vigia, &QTimer::timeout, this, [&] {
    if (!m_pantalla->EnOperacion() ||
        m_pantalla->findChild<QLabel*>(QStringLiteral("NumCont"))->text().isEmpty())
      return;
    leyendaVista = m_pantalla->findChild<QLabel*>(QStringLiteral("LeyendaCont"))->text();
    botonVisto = cancelar->text();
    vigia.stop();
    QTest::mouseClick(cancelar, Qt::LeftButton);
  });
  vigia.start();
  RespuestasModales cajas;
  ResponderFichero(cajas, Salida(QStringLiteral("parat.mdb")));
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);

  QCOMPARE(leyendaVista, QStringLiteral("Traspasant:"));
  QCOMPARE(botonVisto, QStringLiteral("Parar(ESC)"));
  QCOMPARE(cajas.Vistas().size(), 2);
  QVERIFY2(cajas.Vistas().at(1).Texto.startsWith(QStringLiteral("Procès abortat")),
           qPrintable(cajas.Vistas().at(1).Texto));
  QCOMPARE(Bases(), antes);
  QCOMPARE(Filas(Volumen(0)).size(), 200);
  QVERIFY(Filas(Salida(QStringLiteral("parat.mdb"))).isEmpty());
  QCOMPARE(cancelar->text(), QStringLiteral("Sortir(ESC)"));
  QVERIFY(m_principal->Area()->subWindowList().size() == 1);
}

// Another workstation gives document 2 a new image between the copy and the second pass: the
// pass moves document 1, stops at 2 with the catalogue's message, and 2 and 3 keep their
// images where they are.
void TstTraspaso::filaCambiadaPorOtroPuestoAntesDeLaSegundaPasada() {
  if (EntornoPrueba::EnServidor())
    QSKIP("another workstation on the volume files, or a volume file compacted");
  QMap<qint64, QByteArray> imagenes{{1, Bytes(3000, 1)}, {2, Bytes(3000, 2)}, {3, Bytes(3000, 3)}};
  for (qint64 id : {1, 2, 3})
    Documento(id, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
              imagenes[id]);
  const QString destino = Salida(QStringLiteral("canvi.mdb"));
  QVERIFY(CrearVolumenImagen(destino));
  QList<DocumentoTraspaso> docs;
  QVERIFY(DocumentosATraspasar({}, docs));
  QCOMPARE(docs.size(), 3);
  QCOMPARE(CopiarDocumentos(docs, destino).Estado, EstadoCopia::Copiado);

  // The other workstation stores document 2's new image in volume 1 and points at it.
  const QByteArray nueva = Bytes(2500, 22);
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(1)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (2, 1, ?)"),
                       {ImagenGuardada(v, 2, 1, nueva)}));
  }
  std::unique_ptr<QProcess> otro(Lanzar({QStringLiteral("cambiar"), RutaBDD + NombreFicheroBDD,
                                         QStringLiteral("2"), QStringLiteral("Imagen1.mdb")}));
  QVERIFY(otro->waitForFinished(30000));
  QCOMPARE(otro->exitCode(), 0);

  const ResultadoApunte r = ApuntaNewBDD(docs, NombreFichero(destino));
  QVERIFY(r.Error);
  QCOMPARE(r.Movidos, 1);
  QCOMPARE(ErrorEjecucionActual().Descripcion,
           QStringLiteral("Un altre usuari esta modificant aquest mateix document, no pot "
                          "continuar el procès (2)"));
  const auto bases = Bases();
  QCOMPARE(bases.value(1), QStringLiteral("$$$canvi.mdb"));
  QCOMPARE(bases.value(2), QStringLiteral("Imagen1.mdb"));
  QCOMPARE(bases.value(3), QStringLiteral("Imagen0.mdb"));
  QCOMPARE(Filas(Volumen(0)).keys(), (QList<qint64>{2, 3}));
  imagenes[2] = nueva;
  ComprobarImagenesLocalizables(imagenes);
}

// A volume held by another workstation cannot give up its rows: the documents already point
// at the new file, which holds their images; the volume keeps rows nobody refers to.
void TstTraspaso::volumenBloqueadoEnLaSegundaPasada() {
  if (EntornoPrueba::EnServidor())
    QSKIP("another workstation on the volume files, or a volume file compacted");
  QMap<qint64, QByteArray> imagenes{{1, Bytes(3000, 1)}, {2, Bytes(3000, 2)}};
  Documento(1, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
            imagenes[1]);
  Documento(2, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen1.mdb"),
            imagenes[2]);
  const QString destino = Salida(QStringLiteral("bloqueig.mdb"));
  QVERIFY(CrearVolumenImagen(destino));
  QList<DocumentoTraspaso> docs;
  QVERIFY(DocumentosATraspasar({}, docs));
  QCOMPARE(CopiarDocumentos(docs, destino).Estado, EstadoCopia::Copiado);

  std::unique_ptr<QProcess> otro(Lanzar({QStringLiteral("retener"), Volumen(0)}));
  QVERIFY(otro->waitForReadyRead(30000));
  QCOMPARE(otro->readLine().trimmed(), QByteArray("bloqueado"));
  const ResultadoApunte r = ApuntaNewBDD(docs, NombreFichero(destino));
  otro->write("\n");
  otro->closeWriteChannel();
  QVERIFY(otro->waitForFinished(30000));

  QVERIFY(r.Error);
  QVERIFY2(ErrorEjecucionActual().Descripcion.contains(QStringLiteral("Imagen0.mdb")),
           qPrintable(ErrorEjecucionActual().Descripcion));
  QCOMPARE(Bases().value(1), QStringLiteral("$$$bloqueig.mdb"));
  QCOMPARE(Bases().value(2), QStringLiteral("$$$bloqueig.mdb"));
  QCOMPARE(Filas(Volumen(0)).keys(), QList<qint64>{1});
  QVERIFY(Filas(Volumen(1)).isEmpty());
  ComprobarImagenesLocalizables(imagenes);
}

void TstTraspaso::volumenEscritoEntreLasPasadas_data() {
  QTest::addColumn<QString>("cambio");
  QTest::addColumn<int>("movidos");
  // Another process stores another document's image: the copied rows are all still there.
  QTest::newRow("another image stored") << "otra" << 3;
  // The volume's file is replaced by its compacted copy: the rows must go from the new file.
  QTest::newRow("compacted") << "compactado" << 3;
  // ... and then document 2 is given an image of the same length in the new file.
  QTest::newRow("compacted, then a new image in place") << "compactado y cambiado" << 1;
  // Document 2's image replaced in its volume, the same length: BaseDocumento still names
  // that volume, and only the content tells the new image from the copied one.
  QTest::newRow("a new image in place") << "cambiado" << 1;
  // A document that meets the criteria saved after the copy is not in the new file: the second
  // pass moves only what the copy took, and leaves it in its volume.
  QTest::newRow("a document saved after the copy") << "documento nuevo" << 3;
}

// Between the copy and the second pass another workstation writes to a volume the copy read.
// The pass must move the documents whose copied image is still the volume's, and neither mark
// nor delete the one whose image is another now, however the volume came to change.
void TstTraspaso::volumenEscritoEntreLasPasadas() {
  QFETCH(QString, cambio);
  QFETCH(int, movidos);
  if (EntornoPrueba::EnServidor() && (cambio == QLatin1String("otra") || cambio.startsWith(QLatin1String("compactado"))))
    QSKIP("another workstation on the volume files, or a volume file compacted");
  QMap<qint64, QByteArray> imagenes{{1, Bytes(3000, 1)}, {2, Bytes(3000, 2)}, {3, Bytes(3000, 3)}};
  for (qint64 id : {1, 2, 3})
    Documento(id, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
              imagenes[id]);
  const QString destino = Salida(QStringLiteral("entre.mdb"));
  QVERIFY(CrearVolumenImagen(destino));
  QList<DocumentoTraspaso> docs;
  QVERIFY(DocumentosATraspasar({}, docs));
  QCOMPARE(CopiarDocumentos(docs, destino).Estado, EstadoCopia::Copiado);

  QList<qint64> quedan;
  if (cambio == QLatin1String("otra")) {
    std::unique_ptr<QProcess> otro(Lanzar({QStringLiteral("grabar-despues"), Volumen(0)}));
    QVERIFY(otro->waitForReadyRead(30000));
    otro->write("\n");
    otro->closeWriteChannel();
    QVERIFY(otro->waitForFinished(30000));
    QCOMPARE(otro->exitCode(), 0);
    quedan = {999};
  } else if (cambio.startsWith(QLatin1String("compactado"))) {
    const ResultadoCompactacion compactacion = CompactarFichero(Volumen(0), m_imagenes);
    QVERIFY2(compactacion.Estado == EstadoCompactacion::Compactada,
             qPrintable(compactacion.Texto));
  } else if (cambio == QLatin1String("documento nuevo")) {
    imagenes[4] = Bytes(3000, 4);
    Documento(4, 1, QDate(2020, 1, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
              imagenes[4]);
    quedan = {4};
  }
  if (cambio == QLatin1String("compactado y cambiado") || cambio == QLatin1String("cambiado")) {
    // Same length, other bytes: only the content tells them apart.
    imagenes[2] = Bytes(3000, 22);
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=2"),
                       {ImagenGuardada(v, 2, 1, imagenes[2])}));
    quedan = {2, 3};
  }

  const ResultadoApunte r = ApuntaNewBDD(docs, NombreFichero(destino));
  QCOMPARE(r.Movidos, movidos);
  QCOMPARE(r.Error, movidos != 3);
  const auto bases = Bases();
  for (qint64 id : {1, 2, 3})
    QCOMPARE(bases.value(id), id <= movidos ? QStringLiteral("$$$entre.mdb")
                                            : QStringLiteral("Imagen0.mdb"));
  if (cambio == QLatin1String("documento nuevo"))
    QCOMPARE(bases.value(4), QStringLiteral("Imagen0.mdb"));
  QCOMPARE(Filas(Volumen(0)).keys(), quedan);
  ComprobarImagenesLocalizables(imagenes);
}

// A document of three pages goes to the CD-ROM file whole, each page under its number, and is
// read back from there page by page; its volume keeps none of its rows.
void TstTraspaso::documentoDeVariasPaginas() {
  const QList<QByteArray> paginas{Bytes(21000, 71), Bytes(22000, 72), Bytes(23000, 73)};
  Documento(1, 1, QDate(2020, 1, 5), QStringLiteral("contracte"), QStringLiteral("Imagen0.mdb"));
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    // Stored out of order: the pages are told apart by their number, not by the order of rows.
    for (int i : {2, 0, 1})
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (1, ?, ?)"),
                         {i + 1, ImagenGuardada(v, 1, i + 1, paginas.at(i))}));
  }
  Documento(2, 1, QDate(2020, 1, 6), QStringLiteral("rebut"), QStringLiteral("Imagen0.mdb"),
            Bytes(9000, 74));

  QVERIFY(AbrirPantalla());
  Teclear(QStringLiteral("TCritPrin_0"), QStringLiteral("1"));
  QTest::keyClicks(Control<QLineEdit>(QStringLiteral("TCritFin_0")), QStringLiteral("2"));
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 2);
  const QString destino = Salida(QStringLiteral("pagines.mdb"));
  RespuestasModales cajas;
  ResponderFichero(cajas, destino);
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 2);
  QCOMPARE(Bases().value(1), QStringLiteral("$$$pagines.mdb"));

  QCOMPARE(ContarPaginas(QStringLiteral("1"), destino), 3);
  for (int i = 0; i < 3; ++i) {
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("1"), destino, datos, nullptr, i + 1),
             LecturaImagen::Leida);
    QCOMPARE(datos, paginas.at(i));
  }
  QCOMPARE(ContarPaginas(QStringLiteral("2"), destino), 1);
  QCOMPARE(ContarPaginas(QStringLiteral("1"), Volumen(0)), 0);
  QCOMPARE(ContarPaginas(QStringLiteral("2"), Volumen(0)), 0);
}

// A folder chosen as the medium: the file dialog opens on it with the next CDnnn.MDB name, the
// images go there and are read back from it; a second transfer is offered the next number.
// With the folder gone, the document screen asks once, naming the file and the medium, and
// "Buscar..." points at the file where it is now, which is remembered.
void TstTraspaso::soporteCarpetaIdaYVuelta() {
  const QByteArray imagen1 = Bytes(12000, 31), imagen2 = Bytes(9000, 32);
  Documento(1, 1, QDate(2022, 3, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"), imagen1);
  Documento(2, 1, QDate(2022, 3, 2), QStringLiteral("dos"), QStringLiteral("Imagen1.mdb"),
            imagen2);
  QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), PonerBarra(m_salida)));
  QVERIFY(AbrirPantalla());
  Teclear(QStringLiteral("TCritPrin_0"), QStringLiteral("1"));
  Mostrar();
  QCOMPARE(m_pantalla->Modelo()->rowCount(), 1);

  RespuestasModales cajas;
  QString carpetaDialogo, nombreDialogo;
  cajas.Dialogo([&](QWidget* w) {
    auto* dialogo = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialogo);
    carpetaDialogo = dialogo->directory().absolutePath();
    nombreDialogo = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    // The name offered is taken as it is.
    QTimer::singleShot(0, dialogo, [dialogo] { static_cast<QDialog*>(dialogo)->accept(); });
  });
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 2);
  QCOMPARE(carpetaDialogo, QDir(m_salida).absolutePath());
  QCOMPARE(nombreDialogo, QStringLiteral("CD001.MDB"));
  QCOMPARE(cajas.Vistas().at(1).Titulo, QStringLiteral("Fi procès"));
  QCOMPARE(Bases().value(1), QStringLiteral("$$$CD001.MDB"));
  QCOMPARE(Filas(Salida(QStringLiteral("CD001.MDB"))).value(1), imagen1);
  QCOMPARE(Filas(Volumen(0)).keys(), QList<qint64>());

  // Back: the document's image comes from the medium, without a question.
  {
    RespuestasModales ninguna;
    const QString ruta = DocAlternativo(QStringLiteral("$$$CD001.MDB"));
    QCOMPARE(ruta, Salida(QStringLiteral("CD001.MDB")));
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("1"), ruta, datos), LecturaImagen::Leida);
    QCOMPARE(datos, imagen1);
    QVERIFY(ninguna.Vistas().isEmpty());
  }
  QCOMPARE(NombreTraspasoSiguiente(m_salida), QStringLiteral("CD002.MDB"));

  // The folder moved away: asked once on a screen, naming the file and the medium.
  const QString otra = m_entorno->Carpeta() + QStringLiteral("/copia");
  QVERIFY(QDir().rename(m_salida, otra));
  QWidget pantalla;
  RespuestasModales preguntas;
  preguntas.Boton(QMessageBox::Ok);
  QCOMPARE(DocAlternativo(QStringLiteral("$$$CD001.MDB"), &pantalla),
           Salida(QStringLiteral("CD001.MDB")));
  QCOMPARE(preguntas.Vistas().size(), 1);
  QCOMPARE(preguntas.Vistas().first().Texto,
           QStringLiteral("Inserti el disc amb el fitxer CD001.MDB a l'unitat ") +
               PonerBarra(m_salida));
  DocAlternativo(QStringLiteral("$$$CD001.MDB"), &pantalla);
  QCOMPARE(preguntas.Vistas().size(), 1);

  // Another screen asks again; "Buscar..." finds it in its new folder.
  QWidget otraPantalla;
  // The question's own button, then the file dialog, answered as a user would.
  QString tituloDialogo;
  QTimer usuario;
  connect(&usuario, &QTimer::timeout, &usuario, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* caja = qobject_cast<QMessageBox*>(w)) {
      caja->findChild<QPushButton*>(QStringLiteral("BBuscarTraspaso"))->click();
    } else if (auto* dialogo = qobject_cast<QFileDialog*>(w)) {
      tituloDialogo = dialogo->windowTitle();
      Escribir(dialogo, otra + QStringLiteral("/CD001.MDB"));
      static_cast<QDialog*>(dialogo)->accept();
      usuario.stop();
    }
  });
  usuario.start(10);
  const QString hallada = DocAlternativo(QStringLiteral("$$$CD001.MDB"), &otraPantalla);
  usuario.stop();
  QCOMPARE(tituloDialogo, QStringLiteral("On és el fitxer CD001.MDB?"));
  QCOMPARE(hallada, QDir::toNativeSeparators(otra + QStringLiteral("/CD001.MDB")));
  QByteArray datos;
  QCOMPARE(LeerImagen(QStringLiteral("1"), hallada, datos), LecturaImagen::Leida);
  QCOMPARE(datos, imagen1);
  RespuestasModales despues;
  QCOMPARE(DocAlternativo(QStringLiteral("$$$CD001.MDB")), hallada);
  QVERIFY(despues.Vistas().isEmpty());
}

// The folder chosen as the medium is gone: the transfer says so and asks for nothing more.
void TstTraspaso::soporteQueYaNoEsta() {
  Documento(1, 1, QDate(2022, 3, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            Bytes(4000, 3));
  const QString ida = m_entorno->Carpeta() + QStringLiteral("/llapis");
  QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), PonerBarra(ida)));
  const auto antes = Bases();
  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(cajas.Vistas().first().Texto,
           QStringLiteral("La carpeta ") + PonerBarra(QDir::toNativeSeparators(ida)) +
               QStringLiteral(" ja no existeix. Torneu a connectar el suport o escolliu-ne un "
                              "altre a Utilitats > Opcions."));
  QCOMPARE(Bases(), antes);
}

// A medium mounted read-only (a locked card, a burnt disc): refused before anything is asked,
// in its own words. A small file system of the test's own stands for it; the case is skipped
// where the test may not mount one.
void TstTraspaso::soporteDeSoloLectura() {
  Documento(1, 1, QDate(2022, 3, 1), QStringLiteral("u"), QStringLiteral("Imagen0.mdb"),
            Bytes(4000, 5));
  const QString punto = m_entorno->Carpeta() + QStringLiteral("/targeta");
  QVERIFY(QDir().mkpath(punto));
  const auto montar = [](const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral("mount"), argumentos);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
  if (!montar({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
               QStringLiteral("size=1m,ro"), QStringLiteral("tmpfs"), punto}))
    QSKIP("no file system can be mounted here");
  const auto desmontar = qScopeGuard(
      [punto] { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), punto}); });
  QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), PonerBarra(punto)));
  const auto antes = Bases();
  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  QCOMPARE(cajas.Vistas().size(), 1);
  QCOMPARE(cajas.Vistas().first().Texto,
           QStringLiteral("El suport ") + PonerBarra(QDir::toNativeSeparators(punto)) +
               QStringLiteral(" és de només lectura: no s'hi pot escriure el fitxer de traspàs. "
                              "No s'ha traspassat cap document."));
  QCOMPARE(Bases(), antes);
  QVERIFY(QDir(punto).entryList(QDir::Files).isEmpty());
}

// The medium fills up while the file is written: the user hears why, the file made for the
// transfer does not stay on the medium, and every document is as before the transfer.
void TstTraspaso::soporteQueSeLlenaMientrasSeEscribe() {
  QMap<qint64, QByteArray> imagenes;
  for (qint64 id = 1; id <= 3; ++id) {
    imagenes.insert(id, Bytes(120000, quint32(id)));
    Documento(id, 1, QDate(2022, 3, 1), QStringLiteral("d"), QStringLiteral("Imagen0.mdb"),
              imagenes[id]);
  }
  const QString punto = m_entorno->Carpeta() + QStringLiteral("/memoria");
  QVERIFY(QDir().mkpath(punto));
  QProcess montaje;
  montaje.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=200k"), QStringLiteral("tmpfs"), punto});
  if (!montaje.waitForFinished(10000) || montaje.exitCode() != 0)
    QSKIP("no file system can be mounted here");
  const auto desmontar = qScopeGuard(
      [punto] { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), punto}); });
  QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), PonerBarra(punto)));
  const auto antes = Bases();
  const QByteArray volumenAntes = Leer(Volumen(0));
  QVERIFY(AbrirPantalla());
  Mostrar();
  RespuestasModales cajas;
  // The name offered on the medium is taken as it is.
  cajas.Dialogo([](QWidget* w) {
    auto* dialogo = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialogo);
    QTimer::singleShot(0, dialogo, [dialogo] { static_cast<QDialog*>(dialogo)->accept(); });
  });
  for (int i = 0; i < 3; ++i) cajas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("BOperacion")), Qt::LeftButton);
  // The engine's own words for a full medium, then the end before the archive changed.
  QCOMPARE(cajas.Vistas().size(), 3);
  QVERIFY2(cajas.Vistas().at(1).Texto.contains(QStringLiteral("full")),
           qPrintable(cajas.Vistas().at(1).Texto));
  QCOMPARE(cajas.Vistas().at(2).Texto,
           QStringLiteral("Procès abortat. No s'ha traspassat cap document."));
  QCOMPARE(Bases(), antes);
  QCOMPARE(Leer(Volumen(0)), volumenAntes);
  QVERIFY(!QFileInfo::exists(punto + QStringLiteral("/CD001.MDB")));
  ComprobarImagenesLocalizables(imagenes);
}

QTEST_MAIN(TstTraspaso)
#include "tst_traspaso.moc"
