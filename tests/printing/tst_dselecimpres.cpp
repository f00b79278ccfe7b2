// The printer dialog as a user drives it: the list with the PDF entry, the copies it remembers,
// the header box, cancelling, and the ways accepting fails (no file named, a file that cannot
// be written, the printing font missing).

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/Ayuda.h"
#include "app/ModuloMain.h"
#include "platform/Registro.h"
#include "printing/DSelecImpres.h"
#include "printing/Impresora.h"
#include "support/Entorno.h"

namespace {

QComboBox* Lista(QWidget* d) { return d->findChild<QComboBox*>(QStringLiteral("CImpresora")); }
QLineEdit* Copias(QWidget* d) { return d->findChild<QLineEdit*>(QStringLiteral("TNumCopias")); }
QPushButton* Boton(QWidget* d, const char* nombre) {
  return d->findChild<QPushButton*>(QLatin1String(nombre));
}

// Shows the dialog and lets `accion` act on it as a user while it is open.
void Abrir(DSelecImpres& d, const std::function<void(DSelecImpres&)>& accion) {
  QTimer::singleShot(0, &d, [&] { accion(d); });
  d.exec();
}

// Chooses the PDF entry and accepts; the file chooser that opens gets `fichero` ("" cancels).
void AceptarPdf(DSelecImpres& d, const QString& fichero) {
  Lista(&d)->setCurrentIndex(Lista(&d)->findData(QStringLiteral("pdf")));
  RespuestasModales eleccion;
  eleccion.Dialogo([fichero](QWidget* w) {
    auto* f = qobject_cast<QFileDialog*>(w);
    QVERIFY(f);
    if (fichero.isEmpty()) {
      f->close();
      return;
    }
    f->selectFile(fichero);
    QMetaObject::invokeMethod(f, "accept");
  });
  QTest::mouseClick(Boton(&d, "BAceptar"), Qt::LeftButton);
}

}  // namespace

class TstDSelecImpres : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    PonerImpresoraActual({true, QString(), QString(), true});
    IndiceLetra = -1;
  }
  void cleanup() { m_entorno.reset(); }

  // The captions, the PDF entry marked as the current printer on a computer without others,
  // the help page.
  void aspecto() {
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    QString titulo, actual;
    bool cabecera = false;
    Abrir(d, [&](DSelecImpres& dlg) {
      titulo = dlg.windowTitle();
      actual = Lista(&dlg)->currentText();
      cabecera = dlg.findChild<QCheckBox*>(QStringLiteral("ChCabecera"))->isChecked();
      QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
               QStringLiteral("IMPRESSORA ACTUAL"));
      QCOMPARE(ContextoAyudaDe(&dlg), int(AyudaSeleccionImpresora));
      QCOMPARE(Lista(&dlg)->count(), ImpresorasSistema().size() + 1);
      dlg.reject();
    });
    QCOMPARE(titulo, QStringLiteral("Selecció de impressora ( F1 - Ajuda ) "));
    QCOMPARE(actual, QStringLiteral("PDF (desar en un fitxer)(Predeterminada)"));
    QVERIFY(cabecera);
    QVERIFY(d.Cancelado);
  }

  // The copies: one the first time, the previous number afterwards; 0 counts as one; -1 hides
  // the field.
  void copias_data() {
    QTest::addColumn<int>("entrada");   // NumCopias set by the caller; -2: not set
    QTest::addColumn<QString>("escrito");  // typed into the field; "=" leaves it
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<int>("resultado");
    QTest::newRow("primera vez") << -2 << "=" << "1" << 1;
    QTest::newRow("tres") << -2 << "3" << "1" << 3;
    QTest::newRow("cero") << -2 << "0" << "1" << 1;
    QTest::newRow("del llamador") << 5 << "=" << "5" << 5;
    QTest::newRow("oculto") << -1 << "=" << "" << 1;
  }
  void copias() {
    QFETCH(int, entrada);
    QFETCH(QString, escrito);
    QFETCH(QString, mostrado);
    QFETCH(int, resultado);
    const QString pdf = m_entorno->Carpeta() + QStringLiteral("/copias.pdf");
    DSelecImpres d;
    d.EnabledCabecera(true, 0);
    if (entrada != -2) d.NumCopias = qint16(entrada);
    QString visto;
    bool visible = true;
    Abrir(d, [&](DSelecImpres& dlg) {
      visible = Copias(&dlg)->isVisible() &&
                dlg.findChild<QLabel*>(QStringLiteral("NLeyenda"))->isVisible();
      visto = visible ? Copias(&dlg)->text() : QString();
      if (escrito != QLatin1String("=")) Copias(&dlg)->setText(escrito);
      AceptarPdf(dlg, pdf);
    });
    QVERIFY(!d.Cancelado);
    QCOMPARE(visible, entrada != -1);
    QCOMPARE(visto, mostrado);
    QCOMPARE(int(d.NumCopias), resultado);
    QVERIFY(!d.GetCabecera());
    QVERIFY(ImpresoraActual().Pdf);
    QCOMPARE(ImpresoraActual().FicheroPdf, pdf);
    QVERIFY(IndiceLetra >= 0);
    QCOMPARE(FamiliaLetraImpresion(), QStringLiteral("Liberation Sans"));

    // The next dialog shows the copies of this one.
    DSelecImpres siguiente;
    QString despues;
    Abrir(siguiente, [&](DSelecImpres& dlg) {
      despues = Copias(&dlg)->text();
      dlg.reject();
    });
    QCOMPARE(despues, QString::number(resultado));
  }

  void cabecera() {
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    Abrir(d, [](DSelecImpres& dlg) {
      QTest::mouseClick(dlg.findChild<QCheckBox*>(QStringLiteral("ChCabecera")), Qt::LeftButton);
      AceptarPdf(dlg, QDir::tempPath() + QStringLiteral("/karvolenta-cabecera.pdf"));
    });
    QVERIFY(!d.Cancelado);
    QVERIFY(!d.GetCabecera());  // unticked by the click
    // Hidden: false whatever it held.
    DSelecImpres oculta;
    oculta.EnabledCabecera(false, 1);
    bool visible = true;
    Abrir(oculta, [&](DSelecImpres& dlg) {
      visible = dlg.findChild<QCheckBox*>(QStringLiteral("ChCabecera"))->isVisible();
      AceptarPdf(dlg, QDir::tempPath() + QStringLiteral("/karvolenta-cabecera.pdf"));
    });
    QVERIFY(!visible);
    QVERIFY(!oculta.Cancelado);
    QVERIFY(!oculta.GetCabecera());
  }

  void cancelar_data() {
    QTest::addColumn<QString>("como");
    QTest::newRow("boton") << "boton";
    QTest::newRow("escape") << "escape";
    QTest::newRow("cerrar") << "cerrar";
  }
  void cancelar() {
    QFETCH(QString, como);
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    Abrir(d, [&](DSelecImpres& dlg) {
      if (como == QLatin1String("boton"))
        QTest::mouseClick(Boton(&dlg, "BCancelar"), Qt::LeftButton);
      else if (como == QLatin1String("escape"))
        QTest::keyClick(Lista(&dlg), Qt::Key_Escape);
      else
        dlg.close();
    });
    QVERIFY(d.Cancelado);
  }

  // Keys: Enter on the list goes to the copies; a negative number on Enter is refused; more
  // copies than the count holds are refused on accepting.
  void teclas() {
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    respuestas.Boton(QMessageBox::Ok);
    Abrir(d, [&](DSelecImpres& dlg) {
      QApplication::setActiveWindow(&dlg);
      Lista(&dlg)->setFocus();
      QTest::keyClick(Lista(&dlg), Qt::Key_Return);
      QTRY_VERIFY(Copias(&dlg)->hasFocus());
      Copias(&dlg)->setText(QStringLiteral("-3"));
      QTest::keyClick(Copias(&dlg), Qt::Key_Return);
      QCOMPARE(Copias(&dlg)->text(), QStringLiteral("1"));
      Copias(&dlg)->setText(QStringLiteral("40000"));
      QTest::mouseClick(Boton(&dlg, "BAceptar"), Qt::LeftButton);
      QVERIFY(dlg.isVisible());  // still open for another number
      QCOMPARE(Copias(&dlg)->text(), QStringLiteral("1"));
      dlg.reject();
    });
    QCOMPARE(respuestas.Vistas().size(), 2);
    for (const CajaVista& v : respuestas.Vistas()) {
      QCOMPARE(v.Texto, QStringLiteral("Número de copies incorrecte"));
      QCOMPARE(v.Titulo, QStringLiteral("Error"));
      QCOMPARE(v.Icono, QMessageBox::Critical);
    }
    QVERIFY(d.Cancelado);
  }

  // Accepting that cannot end in a print: the dialog says why and the result is cancelled.
  void aceptarSinPoderImprimir_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QStringList>("mensajes");
    QTest::newRow("letra que falta")
        << "letra"
        << QStringList{"La lletra asignada no esta soportada per l'impressora. S'aborta l'impressió"};
    QTest::newRow("fichero no escribible")
        << "fichero"
        << QStringList{"Error d'impresora. S'aborta el llistat (Si us plau comuniqueu l'error "
                       "seguent al programador)",
                       "No existeix la carpeta"};
  }
  void aceptarSinPoderImprimir() {
    QFETCH(QString, caso);
    QFETCH(QStringList, mensajes);
    QString pdf = m_entorno->Carpeta() + QStringLiteral("/bien.pdf");
    if (caso == QLatin1String("letra"))
      QVERIFY(GrabarClaveReg(QStringLiteral("LetraImpresion"), QStringLiteral("Letra Que No Hay")));
    if (caso == QLatin1String("fichero")) {
      // A folder path that is a file: not even root writes there.
      QFile f(m_entorno->Carpeta() + QStringLiteral("/un-fichero"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      pdf = f.fileName() + QStringLiteral("/dentro.pdf");
    }
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    RespuestasModales respuestas;
    for (int i = 0; i < mensajes.size(); ++i) respuestas.Boton(QMessageBox::Ok);
    Abrir(d, [&](DSelecImpres& dlg) {
      Lista(&dlg)->setCurrentIndex(Lista(&dlg)->findData(QStringLiteral("pdf")));
      // The chooser refuses a file in a folder that is not there; this path is given as the
      // user typed it into a chooser that lets anything through.
      RespuestasModales eleccion;
      eleccion.Dialogo([&](QWidget* w) {
        auto* f = qobject_cast<QFileDialog*>(w);
        f->setOption(QFileDialog::DontConfirmOverwrite);
        f->selectFile(pdf);
        QMetaObject::invokeMethod(f, "accept");
      });
      QTest::mouseClick(Boton(&dlg, "BAceptar"), Qt::LeftButton);
      if (dlg.isVisible()) dlg.reject();
    });
    QVERIFY(d.Cancelado);
    QCOMPARE(respuestas.Vistas().size(), mensajes.size());
    for (int i = 0; i < mensajes.size(); ++i)
      QVERIFY2(respuestas.Vistas().at(i).Texto.startsWith(mensajes.at(i)),
               qPrintable(respuestas.Vistas().at(i).Texto));
    if (caso == QLatin1String("letra")) QCOMPARE(IndiceLetra, qint16(-1));
  }

  // No file named for the PDF entry: without printers of the system the user is told there is
  // nowhere to print; the dialog stays open for another choice.
  void pdfSinFichero() {
    if (!ImpresorasSistema().isEmpty()) QSKIP("this computer has printers of its own");
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    bool seguiaAbierto = false;
    Abrir(d, [&](DSelecImpres& dlg) {
      AceptarPdf(dlg, QString());
      seguiaAbierto = dlg.isVisible();
      dlg.reject();
    });
    QVERIFY(seguiaAbierto);
    QVERIFY(d.Cancelado);
    QCOMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().first().Texto,
             QStringLiteral("No hi ha impressores en el seu PC. S'aborta el procès"));
  }
};

QTEST_MAIN(TstDSelecImpres)
#include "tst_dselecimpres.moc"
