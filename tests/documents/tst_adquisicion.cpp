// Image acquisition as the document screen uses it: a JPEG file chosen in the file dialog
// (good, not a JPEG, cut short, too tall, removed before it is copied, dialog cancelled), the
// save dialog of the export, and scans from SANE's test backend (test:0, test:1) with the
// chosen scanner, with none chosen, with one that is gone, and a scan that cannot be written.

#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QComboBox>
#include <QPointer>
#include <QtTest>

#include "app/ModuloMain.h"
#include "documents/Adquisicion.h"
#include "documents/VisorDocumento.h"
#include "base/Registro.h"
#include "documents/VigiaModales.h"
#include "support/Entorno.h"
#include "support/Permisos.h"

namespace {

// A file that cannot be opened reads as empty, the same as one with no bytes, so a test that
// compares contents needs at least one side known to hold data.
QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file first. The file is closed, and so flushed, on
// return, which lets the caller read it at once. A failed QVERIFY marks the test as failed but
// only leaves this helper; the caller goes on.
void Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(datos);
}

// Encodes a one-colour image in memory. The format argument alone decides the encoding, so a
// caller can store PNG bytes under a .jpg name.
QByteArray Imagen(const QSize& tamano, const char* formato, QColor color = Qt::darkCyan) {
  QImage img(tamano, QImage::Format_RGB32);
  img.fill(color);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter(&b, formato).write(img);
  return datos;
}

// Types the name into the dialog's name field, as a user does (selectFile leaves a field that
// has the focus alone).
void Teclear(QFileDialog* d, const QString& nombre) {
  // fileNameEdit is the object name Qt gives the name field of its own widget dialog. A native
  // platform dialog has no such child, so the check below would fail there.
  auto* campo = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(campo);
  campo->setText(nombre);
}

}  // namespace

// Runs acquisitions through their real modal windows. Each test prepares the settings and the
// answers first, because the acquisition call returns only after its windows have closed, and then
// compares the returned state, the windows seen, the file on disk and the viewer.
class TstAdquisicion : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;
  // Valid only between init and cleanup, while m_entorno holds an environment.
  QString Ruta(const QString& nombre) const {
    return m_entorno->Carpeta() + QLatin1Char('/') + nombre;
  }

  // Answers the file dialog with the file; `despues` runs once the dialog has accepted it.
  static RespuestasModales::Accion ElegirFichero(const QString& ruta, QString* titulo = nullptr,
                                                 QStringList* filtros = nullptr,
                                                 std::function<void()> despues = {}) {
    // The lambda copies the path and the pointers, not what they point to: titulo and filtros must
    // outlive the dialog. The callers' locals do, since the acquisition call ends before they go
    // out of scope.
    return [=](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      if (titulo) *titulo = d->windowTitle();
      if (filtros) *filtros = d->nameFilters();
      // An empty path stands for a user who cancels; neither the name field nor `despues` is
      // touched then.
      if (ruta.isEmpty()) {
        d->reject();
        return;
      }
      Teclear(d, ruta);
      // QFileDialog::accept is protected, while the one in QDialog is public and virtual. Calling
      // through the base class still reaches the file dialog's own checks.
      static_cast<QDialog*>(d)->accept();
      // A file dialog stays open when it refuses the name, so being hidden proves that it
      // accepted. `despues` then runs before the dialog's exec returns, that is, between the
      // choice of the file and its use by the acquisition.
      QVERIFY(!d->isVisible());
      if (despues) despues();
    };
  }

 private slots:
  // Runs before each test and each data row, so no settings or files of the environment pass from
  // one row to the next.
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QDir().mkpath(Ruta(QStringLiteral("temp")));
    // FicheroImgTemp is a global shared with the program. It has to be set again each time because
    // it lies inside the folder of the environment just created.
    FicheroImgTemp = Ruta(QStringLiteral("temp/imgtemp.jpg"));
  }
  // Runs after a failed test too. The viewer and the other locals of the test are already
  // destroyed when the environment goes.
  void cleanup() { m_entorno.reset(); }

  void ficheroBueno_data() {
    QTest::addColumn<bool>("conDestino");
    QTest::newRow("copiado al destino") << true;
    QTest::newRow("el fichero elegido") << false;
  }
  void ficheroBueno() {
    QFETCH(bool, conDestino);
    const QString elegido = Ruta(QStringLiteral("factura.jpg"));
    const QByteArray datos = Imagen(QSize(1240, 1754), "jpeg");
    Escribir(elegido, datos);
    VisorDocumento visor;
    visor.show();
    Adquisicion adquisicion(&visor);
    RespuestasModales cajas;
    QString titulo;
    QStringList filtros;
    cajas.Dialogo(ElegirFichero(elegido, &titulo, &filtros));
    // With no destination the result must name the chosen file itself; with one, it must name the
    // copy.
    const QString destino = conDestino ? FicheroImgTemp : QString();
    const ResultadoAdquisicion r = adquisicion.AdquirirDeFichero(nullptr, destino);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    // The file dialog is the only window: a good file brings no message.
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().first().Clase, QStringLiteral("QFileDialog"));
    QCOMPARE(titulo, QStringLiteral("Escollir arxiu"));
    QCOMPARE(filtros, QStringList{QStringLiteral("Fitxer gràfic (*.jpg)")});
    QCOMPARE(r.Ruta, conDestino ? FicheroImgTemp : elegido);
    // Equal bytes mean the file was copied as it is, not decoded and encoded again.
    QCOMPARE(Leer(r.Ruta), datos);
    // The copy is the temporary image: its owner's alone.
    if (conDestino) QCOMPARE(ModoPermisos(FicheroImgTemp), 0600);
    QCOMPARE(visor.RutaImagen(), r.Ruta);
    QCOMPARE(visor.TamanoImagen(), QSize(1240, 1754));
    // The next dialog opens where this file was taken from.
    QCOMPARE(adquisicion.CarpetaInicial(), m_entorno->Carpeta());
  }

  // Each refusal: the cause, then (101, 46); the viewer and the destination keep what they had.
  void ficheroRechazado_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("causa");
    QTest::newRow("png con nombre jpg") << "png" << "481: El fitxer %1 no és una imatge JPEG";
    QTest::newRow("jpeg truncado") << "truncado" << "481: La imatge del fitxer %1 està incompleta o malmesa";
    QTest::newRow("demasiado alta") << "alta" << "6: Desbordament: la imatge és massa alta per mostrar-la (300 x 8000 punts)";
    QTest::newRow("borrado tras elegirlo") << "borrado" << "53: No es troba el fitxer %1";
  }
  void ficheroRechazado() {
    QFETCH(QString, caso);
    QFETCH(QString, causa);
    const QString elegido = Ruta(QStringLiteral("documento.jpg"));
    if (caso == QLatin1String("png")) {
      Escribir(elegido, Imagen(QSize(800, 600), "png"));
    } else if (caso == QLatin1String("truncado")) {
      // Dropping the last 40 bytes keeps the header at the front, so the file is still recognised
      // as an 800 x 600 JPEG and only its image data ends early.
      const QByteArray jpeg = Imagen(QSize(800, 600), "jpeg");
      Escribir(elegido, jpeg.left(jpeg.size() - 40));
    } else if (caso == QLatin1String("alta")) {
      Escribir(elegido, Imagen(QSize(300, 8000), "jpeg"));
    } else {
      // The file is good when it is chosen; the callback given to the dialog removes it
      // afterwards.
      Escribir(elegido, Imagen(QSize(800, 600), "jpeg"));
    }
    const QString anterior = Ruta(QStringLiteral("anterior.jpg"));
    // Differs in size and colour from the candidate files, so a replaced destination or a changed
    // viewer shows up in the checks at the end.
    Escribir(anterior, Imagen(QSize(640, 480), "jpeg", Qt::red));
    Escribir(FicheroImgTemp, Leer(anterior));
    VisorDocumento visor;
    visor.show();
    // The viewer shows the very file that is the destination, as when an earlier acquisition is
    // being replaced.
    QVERIFY(visor.CargarImagen(FicheroImgTemp));

    Adquisicion adquisicion(&visor);
    RespuestasModales cajas;
    cajas.Dialogo(ElegirFichero(elegido, nullptr, nullptr, [&] {
      if (caso == QLatin1String("borrado")) QFile::remove(elegido);
    }));
    // One answer for the cause and one for the general error that follows it.
    cajas.Boton(QMessageBox::Ok);
    cajas.Boton(QMessageBox::Ok);
    const ResultadoAdquisicion r = adquisicion.AdquirirDeFichero(nullptr, FicheroImgTemp);
    QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
    QVERIFY(r.Ruta.isEmpty());
    QCOMPARE(cajas.Vistas().size(), 3);
    // Window 0 is the file dialog, 1 the cause and 2 the general error. The text for the image
    // that is too tall has no %1, so arg returns it unchanged, with a warning from Qt in the log.
    QCOMPARE(cajas.Vistas().at(1).Texto, causa.arg(elegido));
    QCOMPARE(cajas.Vistas().at(2).Texto, QStringLiteral("Error al carregar l'imatge"));
    QCOMPARE(cajas.Vistas().at(2).Titulo, QStringLiteral("Error"));
    QCOMPARE(cajas.Vistas().at(2).Icono, QMessageBox::Critical);
    QCOMPARE(Leer(FicheroImgTemp), Leer(anterior));
    QCOMPARE(visor.RutaImagen(), FicheroImgTemp);
    QCOMPARE(visor.TamanoImagen(), QSize(640, 480));
  }

  // Cancelling has its own state, distinct from a failure, yet the user still gets a message: two
  // windows, the dialog and the error box.
  void dialogoCancelado() {
    VisorDocumento visor;
    Adquisicion adquisicion(&visor);
    RespuestasModales cajas;
    cajas.Dialogo(ElegirFichero(QString()));
    cajas.Boton(QMessageBox::Ok);
    const ResultadoAdquisicion r = adquisicion.AdquirirDeFichero(nullptr, FicheroImgTemp);
    QCOMPARE(r.Estado, EstadoAdquisicion::Cancelada);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(cajas.Vistas().at(1).Texto, QStringLiteral("Error a l'obrir l'arxiu"));
    QCOMPARE(cajas.Vistas().at(1).Titulo, QStringLiteral("Error"));
    // init creates only the folder, so a file here could come only from this call.
    QVERIFY(!QFile::exists(FicheroImgTemp));
  }

  // The save dialog of the export adds the extension to a bare name.
  void dialogoDeGuardar() {
    RespuestasModales cajas;
    // Noted while the dialog is open and checked afterwards, to show that the last argument of
    // ElegirArchivo asked for a save dialog.
    bool guardar = false;
    cajas.Dialogo([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      guardar = d->acceptMode() == QFileDialog::AcceptSave;
      Teclear(d, QStringLiteral("copia"));
      static_cast<QDialog*>(d)->accept();
    });
    QString ruta;
    QVERIFY(ElegirArchivo(nullptr, ruta, m_entorno->Carpeta(), true));
    QVERIFY(guardar);
    QCOMPARE(ruta, Ruta(QStringLiteral("copia.jpg")));
  }

  // Type 2 must give colour and type 1 grey. Both sizes match an area of 80 x 100 mm cut down to
  // whole pixels: 80 / 25.4 x 100 = 314.96 gives 314, and 100 / 25.4 x 150 = 590.55 gives 590.
  void escanear_data() {
    QTest::addColumn<QString>("resolucion");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<bool>("gris");
    QTest::newRow("color a 100") << "100" << "2" << QSize(314, 393) << false;
    QTest::newRow("grises a 150") << "150" << "1" << QSize(472, 590) << true;
  }
  void escanear() {
    QFETCH(QString, resolucion);
    QFETCH(QString, tipo);
    QFETCH(QSize, tamano);
    QFETCH(bool, gris);
    // Written in capitals, unlike the test:0 of the other tests: the scanner must be found
    // whatever the case, and the last check wants the stored name left as it was.
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("TEST:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), resolucion));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), tipo));
    VisorDocumento visor;
    visor.show();
    Adquisicion adquisicion(&visor);
    // Has to exist before the call, since it records windows as they are shown. With no AlEscaneo
    // set, the progress dialog runs to its own end.
    VigiaModales vigia;
    const ResultadoAdquisicion r = adquisicion.AdquirirDeEscaner(nullptr);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    QCOMPARE(r.Ruta, FicheroImgTemp);
    QCOMPARE(ModoPermisos(FicheroImgTemp), 0600);
    QCOMPARE(vigia.Vistas.size(), 1);
    QVERIFY(vigia.VistoEscaneo());
    QCOMPARE(vigia.Vistas.first().Titulo, QStringLiteral("Adquirir"));
    QImageReader lector(FicheroImgTemp);
    QCOMPARE(lector.format(), QByteArray("jpeg"));
    QCOMPARE(lector.size(), tamano);
    // Qt decodes a JPEG with a single component as Grayscale8, so this tells a true grey file from
    // a colour one that merely looks grey.
    QCOMPARE(lector.read().format() == QImage::Format_Grayscale8, gris);
    QCOMPARE(visor.RutaImagen(), FicheroImgTemp);
    QCOMPARE(visor.TamanoImagen(), tamano);
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainDev")), QStringLiteral("TEST:0"));
  }

  // "Lliure" leaves the scanner's own settings: those of its last scan. A resolution alone
  // changes the resolution only.
  void lliureDejaLosAjustesDelEscaner() {
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:1")));
    VisorDocumento visor;
    Adquisicion adquisicion(&visor);
    VigiaModales vigia;
    // The order of the steps matters, as each relies on what the scanner kept from the one before.
    // Step 1 sets 150 and colour, step 2 changes nothing, step 3 goes to 100 and stays in colour,
    // and step 4 keeps 100 and turns grey.
    const struct {
      const char* resolucion;
      const char* tipo;
      QSize tamano;
      bool gris;
    } pasos[] = {{"150", "2", QSize(472, 590), false},
                 {"Lliure", "99", QSize(472, 590), false},
                 {"100", "99", QSize(314, 393), false},
                 {"Lliure", "1", QSize(314, 393), true}};
    for (const auto& p : pasos) {
      QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QLatin1String(p.resolucion)));
      QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QLatin1String(p.tipo)));
      QCOMPARE(adquisicion.AdquirirDeEscaner(nullptr).Estado, EstadoAdquisicion::Correcta);
      // Every step writes to the same file, so it is read before the next scan replaces it.
      const QImage img = QImageReader(FicheroImgTemp).read();
      QCOMPARE(img.size(), p.tamano);
      QCOMPARE(img.format() == QImage::Format_Grayscale8, p.gris);
    }
  }

  // Several scanners and none chosen: the options open, and the scanner chosen there scans at
  // once.
  void variosEscaneresSinElegir() {
    VisorDocumento visor;
    Adquisicion adquisicion(&visor);
    VigiaModales vigia;
    // Called once the options are on screen. No TwainDev has been stored in this environment,
    // which is what makes them open.
    vigia.AlOpciones = [](QWidget* w) {
      auto elegir = [w](const char* lista, const QString& texto) {
        auto* c = w->findChild<QComboBox*>(QLatin1String(lista));
        c->setCurrentIndex(c->findText(texto));
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // it is emitted by hand for whatever listens to it.
        emit c->activated(c->currentIndex());
      };
      w->findChild<QComboBox*>(QStringLiteral("DriveSec"))->setCurrentIndex(0);
      elegir("CIdScanner", QStringLiteral("test:1"));
      elegir("CIdResoluciones", QStringLiteral("100"));
      elegir("CIdTipoImg", QStringLiteral("True color"));
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
    };
    const ResultadoAdquisicion r = adquisicion.AdquirirDeEscaner(nullptr);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    // The order is the message, which the watcher answers with OK, then the options and then the
    // scan, all within one call.
    QCOMPARE(vigia.Vistas.size(), 3);
    QCOMPARE(vigia.Vistas.at(0).Texto,
             QStringLiteral("Primer escollir l'escàner a la pantalla d'opcions"));
    QCOMPARE(vigia.Vistas.at(0).Titulo, QStringLiteral("Atenció"));
    QCOMPARE(vigia.Vistas.at(0).Icono, QMessageBox::Critical);
    QCOMPARE(vigia.Vistas.at(1).Clase, QStringLiteral("FOpciones"));
    QCOMPARE(vigia.Vistas.at(2).Clase, QStringLiteral("DialogoEscaneo"));
    QCOMPARE(LeerClaveReg(QStringLiteral("TwainDev")), QStringLiteral("test:1"));
    // The size of a scan at 100, so the resolution picked in the options applied to this same
    // scan.
    QCOMPARE(QImageReader(FicheroImgTemp).size(), QSize(314, 393));
  }

  // The refusals before any scan starts, each with its message; nothing is written.
  void escaneoRechazado_data() {
    // A twainDev of -1 is not written: the test leaves the key unset, which brings a message and
    // the options before the refusal. The other two values are stored as they stand and are
    // refused with a single message.
    QTest::addColumn<QString>("twainDev");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("opciones cerradas sin escaner")
        << "-1" << "No ha escollit l'escàner. S'aborta el procés";
    QTest::newRow("escaner que ya no esta")
        << "hp:libusb:002:003" << "Escollir l'escàner al menú utilitats -> Opcions. S'aborta el procés";
    QTest::newRow("sin escaner en las opciones")
        << "-2" << "Escollir l'escàner al menú utilitats -> Opcions. S'aborta el procés";
  }
  void escaneoRechazado() {
    QFETCH(QString, twainDev);
    QFETCH(QString, mensaje);
    if (twainDev != QLatin1String("-1")) QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), twainDev));
    // Any bytes will do, since the file is only compared and never decoded.
    Escribir(FicheroImgTemp, "anterior");
    VisorDocumento visor;
    Adquisicion adquisicion(&visor);
    RespuestasModales cajas;
    // The answers are queued in the order of the windows: the message, the options closed without
    // accepting, and then the refusal added below for all rows.
    if (twainDev == QLatin1String("-1")) {
      cajas.Boton(QMessageBox::Ok);
      cajas.Dialogo([](QWidget* w) { w->close(); });
    }
    cajas.Boton(QMessageBox::Ok);
    const ResultadoAdquisicion r = adquisicion.AdquirirDeEscaner(nullptr);
    QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
    // No answer left over means that every expected window did appear.
    QCOMPARE(cajas.Pendientes(), 0);
    QCOMPARE(cajas.Vistas().last().Texto, mensaje);
    QCOMPARE(cajas.Vistas().last().Titulo, QStringLiteral("Error"));
    QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Critical);
    QCOMPARE(Leer(FicheroImgTemp), QByteArray("anterior"));
    QVERIFY(!visor.HayImagen());
  }

  // A scan whose image cannot be written: (101, 35) and why.
  void escaneoQueFalla() {
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("100")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("1")));
    // The folder is never created, so the image cannot be written there although the scanner
    // itself works. The path replaces the default destination for this call.
    const QString destino = Ruta(QStringLiteral("no-existe/imgtemp.jpg"));
    VisorDocumento visor;
    Adquisicion adquisicion(&visor);
    VigiaModales vigia;
    const ResultadoAdquisicion r = adquisicion.AdquirirDeEscaner(nullptr, destino);
    QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
    // The progress dialog comes first and the error after it: the failure shows up only once the
    // scan has started.
    QCOMPARE(vigia.Vistas.size(), 2);
    QVERIFY(vigia.VistoEscaneo());
    QCOMPARE(vigia.Vistas.at(1).Texto,
             QStringLiteral("Problema amb l'escanejat de l'imatge\n"
                            "No s'ha pogut escriure la imatge al fitxer %1.")
                 .arg(destino));
    QCOMPARE(vigia.Vistas.at(1).Titulo, QStringLiteral("Error"));
    QVERIFY(!visor.HayImagen());
  }
};

// Creates the QApplication before any test runs; the viewer, the dialogs and the event filter of
// VigiaModales need it. The moc file is included after it because the Q_OBJECT class is declared
// in a .cpp file.
QTEST_MAIN(TstAdquisicion)
#include "tst_adquisicion.moc"
