// The options screen against SANE's test backend (test:0 and test:1): what it offers with
// nothing stored, with stored choices, with a stored scanner that is gone, choosing another
// scanner, the checks before storing, and what it stores.

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "base/Carpetas.h"
#include "app/ModuloMain.h"
#include "documents/FOpciones.h"
#include "base/Registro.h"
#include "platform/Rutas.h"
#include "platform/Unidades.h"
#include "support/Entorno.h"

namespace {

// Reads the entries in index order, so comparing the result with a list checks their order as well
// as their texts.
QStringList Textos(const QComboBox* c) {
  QStringList t;
  for (int i = 0; i < c->count(); ++i) t.append(c->itemText(i));
  return t;
}

// The codes kept beside the texts. An entry without data reads as 0, which is also a valid image
// type code, so compare whole lists rather than looking for a 0.
QList<int> Datos(const QComboBox* c) {
  QList<int> d;
  for (int i = 0; i < c->count(); ++i) d.append(c->itemData(i).toInt());
  return d;
}

// Chooses the entry as a user does: the list's selection changes and it reports the choice.
void Elegir(QComboBox* c, const QString& texto) {
  // findText matches the whole text and its letter case by default, and gives -1 when the entry is
  // missing.
  const int i = c->findText(texto);
  // A failure here returns from this helper, not from the test that called it; the test is marked
  // as failed but its next lines still run.
  QVERIFY2(i >= 0, qPrintable(texto));
  c->setCurrentIndex(i);
  // setCurrentIndex does not emit activated, which Qt keeps for the user's own choices, so it is
  // emitted by hand. The index goes first so that whoever handles the signal already finds the new
  // selection.
  emit c->activated(i);
}

// The click is delivered synchronously: when this returns, the button's slot has run, including
// any modal box or dialog it opened. Answers for those must therefore be queued beforehand.
void Pulsar(FOpciones& f, const char* boton) {
  QTest::mouseClick(f.findChild<QPushButton*>(QLatin1String(boton)), Qt::LeftButton);
}

// In these tests "-1" is what a value never stored reads as, while "-2" is a stored value meaning
// none or a disabled list.
QString Leer(const char* valor) { return LeerClaveReg(QLatin1String(valor)); }

}  // namespace

// Each test stores the registry values it needs, opens a real FOpciones through Ejecutar, acts on
// its widgets by object name, and then reads back what was stored. The environment is built anew
// around each test and data row. It is created with language 0, so the expected texts are Catalan
// except in enCastellano.
class TstFOpciones : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;

  // Shows the options, lets `accion` work on them as a user would, and says whether they were
  // accepted. A dialog still open after the action is cancelled.
  static bool Ejecutar(const std::function<void(FOpciones&)>& accion) {
    FOpciones f;
    // exec blocks, so the action is queued first and runs once the dialog's own event loop starts,
    // with the dialog already shown. Capturing by reference works because this function does not
    // return until exec does.
    QTimer::singleShot(0, &f, [&] {
      accion(f);
      // A failed check inside `accion` returns from that lambda alone, so control still gets here
      // and the dialog is closed; otherwise exec would wait forever. After an accepted dialog this
      // is skipped, which keeps the Accepted result.
      if (f.isVisible()) f.reject();
    });
    return f.exec() == QDialog::Accepted;
  }
  // Gives null if no list has that object name, so a renamed widget shows up as a crash in the
  // caller, not as a failed comparison.
  static QComboBox* Lista(FOpciones& f, const char* nombre) {
    return f.findChild<QComboBox*>(QLatin1String(nombre));
  }

  // What the medium list offers: no medium first, then the removable media the system sees.
  // With nothing stored the last optical drive is proposed, else no medium.
  static int UnidadPropuesta(QStringList& unidades) {
    unidades = QStringList{QStringLiteral("(Cap)")};
    int propuesta = 0;
    for (const Soporte& s : ListarSoportes()) {
      unidades.append(s.Raiz);
      // Later optical drives overwrite earlier ones. With a USB stick and then a DVD drive the
      // list is "(Cap)", stick, DVD and the result is 2; with no optical drive it stays 0, the
      // "(Cap)" entry.
      if (s.Tipo == TipoSoporte::Optico) propuesta = int(unidades.size()) - 1;
    }
    return propuesta;
  }

 private slots:
  // QtTest calls this before each test function and each data row, so a test cannot rely on values
  // stored by an earlier one.
  void init() { m_entorno = std::make_unique<EntornoPrueba>(0); }
  void cleanup() { m_entorno.reset(); }

  void sinValoresGuardados() {
    QStringList unidades;
    // The media depend on the machine running the test, so the expected list and index are worked
    // out here instead of being written as constants.
    const int propuesta = UnidadPropuesta(unidades);
    QVERIFY(Ejecutar([&](FOpciones& f) {
      QCOMPARE(f.windowTitle(), QStringLiteral("Opcions ( F1 - Ajuda ) "));
      QCOMPARE(f.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
               QStringLiteral("Escàner per defecte:"));
      QCOMPARE(f.findChild<QPushButton*>(QStringLiteral("BCancelar"))->text(),
               QStringLiteral("Cancel.lar"));
      QComboBox* unidad = Lista(f, "DriveSec");
      QComboBox* escaner = Lista(f, "CIdScanner");
      // A device's whole name, with its model, fits the open list and shows on hovering.
      const QString completo = QStringLiteral("test:1   (Noname frontend-tester)");
      QCOMPARE(escaner->itemData(1, Qt::ToolTipRole).toString(), completo);
      QVERIFY(escaner->view()->minimumWidth() >
              escaner->view()->fontMetrics().horizontalAdvance(completo));
      QComboBox* resolucion = Lista(f, "CIdResoluciones");
      QComboBox* tipo = Lista(f, "CIdTipoImg");
      QCOMPARE(Textos(unidad), unidades);
      QCOMPARE(unidad->currentIndex(), propuesta);
      QCOMPARE(Textos(escaner), (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));
      // The scanner codes count from 1, unlike the list's indexes: test:1 is at index 1 and has
      // code 2.
      QCOMPARE(Datos(escaner), (QList<int>{1, 2}));
      QCOMPARE(escaner->currentIndex(), -1);
      // The lists are enabled even while empty. That matters below, because accepting demands a
      // choice in enabled lists, whereas disabled ones are stored as "-2".
      QVERIFY(escaner->isEnabled() && resolucion->isEnabled() && tipo->isEnabled());
      QCOMPARE(resolucion->count(), 0);
      QCOMPARE(tipo->count(), 0);
      QCOMPARE(f.CarpetaImagen(), CarpetaImagenes());
      QVERIFY(f.findChild<QLabel*>(QStringLiteral("NModelo"))->text().isEmpty());

      // Choosing a scanner asks it what it offers; nothing is selected for the user.
      Elegir(escaner, QStringLiteral("test:1"));
      QCOMPARE(f.findChild<QLabel*>(QStringLiteral("NModelo"))->text(),
               QStringLiteral("Noname frontend-tester"));
      QCOMPARE(Textos(resolucion), (QStringList{QStringLiteral("100"), QStringLiteral("150"),
                                                QStringLiteral("200"), QStringLiteral("300"),
                                                QStringLiteral("Lliure")}));
      QCOMPARE(resolucion->currentIndex(), -1);
      QCOMPARE(Textos(tipo), (QStringList{QStringLiteral("Tonalitats grissos"),
                                          QStringLiteral("True color"), QStringLiteral("Lliure")}));
      // These are the codes that get stored for the image type: 1 grey, 2 colour and 99 for the
      // free choice, which comes last.
      QCOMPARE(Datos(tipo), (QList<int>{1, 2, 99}));
      QCOMPARE(tipo->currentIndex(), -1);

      // Every list that is enabled must be filled in.
      RespuestasModales cajas;
      // The answer is queued before the click because the error box is modal: the click does not
      // return until the box has been answered.
      cajas.Boton(QMessageBox::Ok);
      Pulsar(f, "BAceptar");
      QCOMPARE(cajas.Vistas().size(), 1);
      QCOMPARE(cajas.Vistas().first().Texto, QStringLiteral("Ha d'emplenar totes les opcions actives"));
      QCOMPARE(cajas.Vistas().first().Titulo, QStringLiteral("Error"));
      QCOMPARE(cajas.Vistas().first().Icono, QMessageBox::Critical);
      // The refusal leaves the dialog open with the scanner still chosen, so the test can fill in
      // the two missing lists and accept again.
      QVERIFY(f.isVisible());
      Elegir(resolucion, QStringLiteral("200"));
      Elegir(tipo, QStringLiteral("True color"));
      Pulsar(f, "BAceptar");
    }));
    // Index 0 is the "(Cap)" entry, stored as "-2" and not as its text; any other index is stored
    // as the medium's root path.
    QCOMPARE(Leer("CDROM"), propuesta > 0 ? unidades.at(propuesta) : QStringLiteral("-2"));
    QCOMPARE(Leer("TwainDev"), QStringLiteral("test:1"));
    QCOMPARE(Leer("TwainRes"), QStringLiteral("200"));
    // The entry's code is stored, not its position: "True color" is at index 1 in this list but
    // has code 2.
    QCOMPARE(Leer("ImgTwain"), QStringLiteral("2"));
    QCOMPARE(Leer("DirImagen"), CarpetaImagenes());
  }

  // Stored choices come back selected (letter case aside) and are stored again unchanged.
  void valoresGuardados() {
    QStringList unidades;
    // Called for the list alone; the proposed index does not matter here because a medium is
    // already stored.
    UnidadPropuesta(unidades);
    const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(carpeta));
    // A folder standing for the medium: it is offered and selected as it was stored.
    const QString soporte = PonerBarra(m_entorno->Carpeta() + QStringLiteral("/soporte"));
    QVERIFY(QDir().mkpath(soporte));
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), soporte));
    // The capitals differ on purpose from the name SANE reports. The entry must still be found,
    // and accepting then stores the list's own spelling, "test:1"; "lliure" likewise becomes
    // "Lliure".
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("TEST:1")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("lliure")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("1")));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), carpeta));
    QVERIFY(Ejecutar([&](FOpciones& f) {
      QCOMPARE(Lista(f, "DriveSec")->currentText(), soporte);
      // One more than the system's media, because the stored folder is not among them and is added
      // as an entry of its own.
      QCOMPARE(Lista(f, "DriveSec")->count(), unidades.size() + 1);
      QCOMPARE(Lista(f, "CIdScanner")->currentText(), QStringLiteral("test:1"));
      QCOMPARE(Lista(f, "CIdResoluciones")->currentText(), QStringLiteral("Lliure"));
      QCOMPARE(Lista(f, "CIdTipoImg")->currentText(), QStringLiteral("Tonalitats grissos"));
      QCOMPARE(f.CarpetaImagen(), carpeta);
      Pulsar(f, "BAceptar");
    }));
    QCOMPARE(Leer("CDROM"), soporte);
    QCOMPARE(Leer("TwainDev"), QStringLiteral("test:1"));
    QCOMPARE(Leer("TwainRes"), QStringLiteral("Lliure"));
    QCOMPARE(Leer("ImgTwain"), QStringLiteral("1"));
    QCOMPARE(Leer("DirImagen"), carpeta);
  }

  // "Lliure" in both lists: the resolution's text and code 99.
  void lliure() {
    // With a scanner already stored, the dialog fills its capability lists on opening, so there is
    // no need to choose one first.
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(Ejecutar([&](FOpciones& f) {
      // Picks no medium, so the outcome does not depend on the drives of the machine running the
      // test.
      Lista(f, "DriveSec")->setCurrentIndex(0);
      Elegir(Lista(f, "CIdResoluciones"), QStringLiteral("Lliure"));
      Elegir(Lista(f, "CIdTipoImg"), QStringLiteral("Lliure"));
      QCOMPARE(f.Resolucion(), QStringLiteral("Lliure"));
      // The two getters differ: the resolution is given as the entry's text, the image type as its
      // code.
      QCOMPARE(f.TipoImagen(), QStringLiteral("99"));
      Pulsar(f, "BAceptar");
    }));
    QCOMPARE(Leer("TwainRes"), QStringLiteral("Lliure"));
    QCOMPARE(Leer("ImgTwain"), QStringLiteral("99"));
  }

  // A scanner no longer attached: nothing selected, no capabilities, and accepting asks to
  // fill in the lists.
  void escanerGuardadoQueYaNoEsta() {
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("epson2:libusb:001:004")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("300")));
    QVERIFY(Ejecutar([&](FOpciones& f) {
      QCOMPARE(Lista(f, "CIdScanner")->currentIndex(), -1);
      QCOMPARE(Lista(f, "CIdResoluciones")->count(), 0);
      QCOMPARE(Lista(f, "CIdTipoImg")->count(), 0);
      Lista(f, "DriveSec")->setCurrentIndex(0);
      RespuestasModales cajas;
      cajas.Boton(QMessageBox::Ok);
      Pulsar(f, "BAceptar");
      QCOMPARE(cajas.Vistas().size(), 1);
      QCOMPARE(cajas.Vistas().first().Texto, QStringLiteral("Ha d'emplenar totes les opcions actives"));
    }) == false);
    // Accepting was refused and Ejecutar then cancelled the dialog, so the missing scanner's name
    // stays stored.
    QCOMPARE(Leer("TwainDev"), QStringLiteral("epson2:libusb:001:004"));
  }

  // Another scanner: its lists are built again, without the stored selection.
  void otroEscanerSinSeleccion() {
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("150")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("2")));
    // The result is ignored: nothing here accepts the dialog, so Ejecutar cancels it.
    Ejecutar([&](FOpciones& f) {
      QCOMPARE(Lista(f, "CIdResoluciones")->currentText(), QStringLiteral("150"));
      QCOMPARE(Lista(f, "CIdTipoImg")->currentText(), QStringLiteral("True color"));
      Elegir(Lista(f, "CIdScanner"), QStringLiteral("test:1"));
      // test:1 also offers 150 and "True color", so an empty selection shows that the stored
      // choices were not applied again, not that they were unavailable.
      QCOMPARE(Lista(f, "CIdResoluciones")->currentIndex(), -1);
      QCOMPARE(Lista(f, "CIdTipoImg")->currentIndex(), -1);
      // Two types plus "Lliure". A larger count would mean the new scanner's entries had been
      // added to the old ones.
      QCOMPARE(Lista(f, "CIdTipoImg")->count(), 3);
    });
  }

  void carpeta_data() {
    QTest::addColumn<QString>("escrita");  // "@" stands for the test's folder
    QTest::addColumn<QString>("mensaje");  // "" when accepted
    QTest::newRow("vacia") << "" << "Entrar carpeta de bases de dades d'imatges";
    QTest::newRow("inexistente") << "@/no-existe" << "Carpeta d'imatges invalida";
    QTest::newRow("existente") << "@/imagenes" << "";
    QTest::newRow("con barra final") << "@/imagenes/" << "";
    QTest::newRow("un fichero") << "@/fichero.txt" << "";
  }
  void carpeta() {
    QFETCH(QString, escrita);
    QFETCH(QString, mensaje);
    QVERIFY(QDir().mkpath(m_entorno->Carpeta() + QStringLiteral("/imagenes")));
    QFile fichero(m_entorno->Carpeta() + QStringLiteral("/fichero.txt"));
    QVERIFY(fichero.open(QIODevice::WriteOnly));
    fichero.close();
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("100")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("1")));
    // Expanded before use because the same string is typed into the field and later compared with
    // the stored value. A final slash must be stored just as it was typed.
    escrita.replace(QLatin1Char('@'), m_entorno->Carpeta());
    RespuestasModales cajas;
    // Queued for all rows, though the accepted ones never use it; for those the test checks that
    // no box appeared.
    cajas.Boton(QMessageBox::Ok);
    const bool aceptado = Ejecutar([&](FOpciones& f) {
      Lista(f, "DriveSec")->setCurrentIndex(0);
      auto* campo = f.findChild<QLineEdit*>(QStringLiteral("TDirImagen"));
      // The field opens with a folder already in it, so it is emptied first. For the "vacia" row
      // keyClicks then types nothing and the field stays empty.
      campo->selectAll();
      campo->del();
      QTest::keyClicks(campo, escrita);
      Pulsar(f, "BAceptar");
    });
    QCOMPARE(aceptado, mensaje.isEmpty());
    if (mensaje.isEmpty()) {
      QCOMPARE(Leer("DirImagen"), escrita);
      QVERIFY(cajas.Vistas().isEmpty());
    } else {
      QCOMPARE(cajas.Vistas().size(), 1);
      QCOMPARE(cajas.Vistas().first().Texto, mensaje);
      // Still never stored, so the folder is checked before it is written.
      QCOMPARE(Leer("DirImagen"), QStringLiteral("-1"));
      QCOMPARE(Leer("TwainRes"), QStringLiteral("100"));
    }
  }

  // Covers both ways out, the cancel button after choosing a scanner and closing the window.
  // Neither may leave any of the five values stored, not even as "-2".
  void cancelarNoGuardaNada() {
    QVERIFY(!Ejecutar([&](FOpciones& f) {
      Lista(f, "DriveSec")->setCurrentIndex(0);
      Elegir(Lista(f, "CIdScanner"), QStringLiteral("test:0"));
      Pulsar(f, "BCancelar");
    }));
    QVERIFY(!Ejecutar([&](FOpciones& f) { f.close(); }));
    for (const char* v : {"CDROM", "TwainDev", "TwainRes", "ImgTwain", "DirImagen"})
      QCOMPARE(Leer(v), QStringLiteral("-1"));
  }

  // The folder browser's choice replaces the text; cancelling it keeps the text.
  void escogerCarpeta() {
    const QString elegida = m_entorno->Carpeta() + QStringLiteral("/elegida");
    QVERIFY(QDir().mkpath(elegida));
    RespuestasModales cajas;
    // The answers are used in the order they are queued: the first browser is accepted with
    // `elegida`, the second is cancelled.
    cajas.Dialogo([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      d->setDirectory(elegida);
      // accept is protected in QFileDialog but public in QDialog, so it is called through the base
      // class; being virtual, the file dialog's own version still runs.
      static_cast<QDialog*>(d)->accept();
    });
    cajas.Dialogo([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    Ejecutar([&](FOpciones& f) {
      Pulsar(f, "BEscoger");
      QCOMPARE(f.CarpetaImagen(), elegida);
      QCOMPARE(cajas.Vistas().first().Titulo, QStringLiteral("Carpeta base de dades d'imatges"));
      Pulsar(f, "BEscoger");
      // The second browser was cancelled, so the folder from the first one must remain.
      QCOMPARE(f.CarpetaImagen(), elegida);
    });
    QCOMPARE(cajas.Vistas().size(), 2);
  }

  // No medium is needed: the options are accepted with none chosen, which is stored as none;
  // a folder chosen with the button becomes the medium, its label left empty.
  void soporteOpcional() {
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("200")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("1")));
    // "-2" is read back as the first entry, closing the circle with what accepting stores for
    // "(Cap)".
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), QStringLiteral("-2")));
    RespuestasModales cajas;
    QVERIFY(Ejecutar([&](FOpciones& f) {
      QCOMPARE(Lista(f, "DriveSec")->currentIndex(), 0);
      QCOMPARE(Lista(f, "DriveSec")->currentText(), QStringLiteral("(Cap)"));
      Pulsar(f, "BAceptar");
    }));
    QVERIFY(cajas.Vistas().isEmpty());
    QCOMPARE(Leer("CDROM"), QStringLiteral("-2"));

    const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/memoria");
    QVERIFY(QDir().mkpath(carpeta));
    cajas.Dialogo([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      d->setDirectory(carpeta);
      static_cast<QDialog*>(d)->accept();
    });
    QVERIFY(Ejecutar([&](FOpciones& f) {
      auto* boton = f.findChild<QPushButton*>(QStringLiteral("BCarpetaSoporte"));
      QCOMPARE(boton->text(), QStringLiteral("Carpeta..."));
      Pulsar(f, "BCarpetaSoporte");
      // The browser gives the folder as a plain path, but the list shows it in the form PonerBarra
      // returns, and that form is also what gets stored.
      QCOMPARE(Lista(f, "DriveSec")->currentText(), PonerBarra(carpeta));
      Pulsar(f, "BAceptar");
    }));
    // `cajas` has served both dialogs. The first one showed nothing, so the single view is the
    // folder browser.
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().first().Titulo, QStringLiteral("Carpeta per als fitxers de traspàs"));
    QCOMPARE(Leer("CDROM"), PonerBarra(carpeta));
    // Empty is not the same as missing: a label never written would read as "-1", so this shows
    // that an empty one was stored.
    QCOMPARE(Leer("CDROMEtiqueta"), QString());
  }

  void enterEnLaCarpetaLlevaAAceptar() {
    Ejecutar([&](FOpciones& f) {
      f.activateWindow();
      auto* campo = f.findChild<QLineEdit*>(QStringLiteral("TDirImagen"));
      campo->setFocus();
      QTest::keyClick(campo, Qt::Key_Return);
      // focusWidget gives the child that holds the focus within the dialog, even if the window
      // system did not activate it. Return is expected to move the focus to the button; whether it
      // also accepts is not checked.
      QCOMPARE(f.focusWidget(), f.findChild<QPushButton*>(QStringLiteral("BAceptar")));
    });
  }

  // Codes 0 to 9 have a name; numbers beyond them, other text and the empty string give an empty
  // one. That includes 99, so the "Lliure" shown in the image type list does not come from
  // TradInd.
  void tradInd_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("texto");
    QTest::newRow("0") << "0" << "Blanc i Negre";
    QTest::newRow("1") << "1" << "Tonalitats grissos";
    QTest::newRow("2") << "2" << "True color";
    QTest::newRow("3") << "3" << "Color Paleta";
    QTest::newRow("4") << "4" << "CMY";
    QTest::newRow("5") << "5" << "CMYK";
    QTest::newRow("6") << "6" << "YUV";
    QTest::newRow("7") << "7" << "YUVK";
    QTest::newRow("8") << "8" << "CIEXYZ";
    QTest::newRow("9") << "9" << "LAB";
    QTest::newRow("10") << "10" << "";
    QTest::newRow("99") << "99" << "";
    QTest::newRow("texto") << "abc" << "";
    QTest::newRow("vacio") << "" << "";
  }
  void tradInd() {
    QFETCH(QString, codigo);
    QFETCH(QString, texto);
    QCOMPARE(TradInd(codigo), texto);
  }

  // A scanner that lists its values has them offered as they are and in its own order, so types
  // {2, 0} become {2, 0, 99}. One giving a range, here 50 to 2400, gets the four usual
  // resolutions, and without a list of types just 99 remains. The free choice closes each list.
  void listasDeCapacidades() {
    escaner::Capacidades conLista;
    conLista.ResolucionesEnLista = true;
    conLista.Resoluciones = {75, 150, 600};
    conLista.TiposEnLista = true;
    conLista.TiposPixel = {2, 0};
    QCOMPARE(ResolucionesOfrecidas(conLista),
             (QStringList{QStringLiteral("75"), QStringLiteral("150"), QStringLiteral("600"),
                          QStringLiteral("Lliure")}));
    QCOMPARE(TiposOfrecidos(conLista), (QList<int>{2, 0, 99}));
    escaner::Capacidades sinLista;
    sinLista.ResolucionMinima = 50;
    sinLista.ResolucionMaxima = 2400;
    QCOMPARE(ResolucionesOfrecidas(sinLista),
             (QStringList{QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"),
                          QStringLiteral("300"), QStringLiteral("Lliure")}));
    QCOMPARE(TiposOfrecidos(sinLista), QList<int>{99});
  }

  // ValorOpcion's second argument picks what is returned: 0 the text, 1 the code. With nothing
  // selected they are an empty string and "0", so code "0" alone does not prove that an entry was
  // chosen.
  void valorOpcion() {
    QComboBox c;
    CargarValoresAlt(&c, 2, {QStringLiteral("Uno"), QStringLiteral("Dos")}, {7, 9});
    QCOMPARE(c.currentIndex(), -1);
    QCOMPARE(ValorOpcion(&c, 0), QString());
    QCOMPARE(ValorOpcion(&c, 1), QStringLiteral("0"));
    // Matches without regard to case: "dos" selects "Dos", whose code is 9.
    ValorLista(&c, QStringLiteral("dos"));
    QCOMPARE(ValorOpcion(&c, 0), QStringLiteral("Dos"));
    QCOMPARE(ValorOpcion(&c, 1), QStringLiteral("9"));
    ValorLista(&c, QStringLiteral("tres"));
    // A text that is not in the list clears the earlier selection instead of keeping it.
    QCOMPARE(c.currentIndex(), -1);
    c.setEnabled(false);
    // Being disabled takes precedence over the selection, for both text and code; this is how a
    // machine without a scanner ends up with "-2" stored.
    QCOMPARE(ValorOpcion(&c, 0), QStringLiteral("-2"));
    QCOMPARE(ValorOpcion(&c, 1), QStringLiteral("-2"));
  }

  void enCastellano() {
    // Replaces the Catalan environment made by init with one in language 1, before the dialog is
    // built and takes its texts.
    m_entorno = std::make_unique<EntornoPrueba>(1);
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    Ejecutar([&](FOpciones& f) {
      QCOMPARE(f.windowTitle(), QStringLiteral("Opciones ( F1 - Ayuda ) "));
      QCOMPARE(Textos(Lista(f, "CIdTipoImg")),
               (QStringList{QStringLiteral("Tonalidades de grises"), QStringLiteral("True color"),
                            QStringLiteral("Libre")}));
      QCOMPARE(Textos(Lista(f, "CIdResoluciones")).last(), QStringLiteral("Libre"));
    });
  }
};

QTEST_MAIN(TstFOpciones)
#include "tst_fopciones.moc"
