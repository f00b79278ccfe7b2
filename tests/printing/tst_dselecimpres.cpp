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
#include "base/Registro.h"
#include "printing/DSelecImpres.h"
#include "printing/Impresora.h"
#include "support/Entorno.h"

namespace {

// Types the full path into the chooser's name field and accepts, as a user would; the
// chooser's own selectFile leaves a focused name field alone.
void Escribir(QFileDialog* f, const QString& ruta) {
  auto* nombre = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(nombre);
  nombre->setText(ruta);
  QMetaObject::invokeMethod(f, "accept");
}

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

// Chooses the PDF entry and accepts; the file chooser that opens gets `fichero` ("" cancels)
// and the `cajas` message boxes that follow get OK. Answered from inside the dialog, so that the
// dialog itself is never taken for one of them. Returns what the boxes showed.
QList<CajaVista> AceptarPdf(DSelecImpres& d, const QString& fichero, int cajas = 0) {
  Lista(&d)->setCurrentIndex(Lista(&d)->findData(QStringLiteral("pdf")));
  RespuestasModales respuestas;
  respuestas.Dialogo([fichero](QWidget* w) {
    auto* f = qobject_cast<QFileDialog*>(w);
    QVERIFY(f);
    if (fichero.isEmpty()) {
      f->close();
      return;
    }
    Escribir(f, fichero);
  });
  for (int i = 0; i < cajas; ++i) respuestas.Boton(QMessageBox::Ok);
  QTest::mouseClick(Boton(&d, "BAceptar"), Qt::LeftButton);
  return respuestas.Vistas().mid(1);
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
  // the field. The dialog remembers them for the whole run, so the steps go in this order.
  void copias() {
    struct Paso {
      int Entrada;       // NumCopias set by the caller; -2: not set
      QString Escrito;   // typed into the field; "=" leaves it
      QString Mostrado;  // what the field showed on opening
      int Resultado;
    };
    const Paso pasos[] = {
        {-2, QStringLiteral("="), QStringLiteral("1"), 1},
        {-2, QStringLiteral("3"), QStringLiteral("1"), 3},
        {-2, QStringLiteral("0"), QStringLiteral("3"), 1},
        {5, QStringLiteral("="), QStringLiteral("5"), 5},
        {-2, QStringLiteral("="), QStringLiteral("5"), 5},
        {-1, QStringLiteral("="), QString(), 1},
        {-2, QStringLiteral("="), QStringLiteral("1"), 1},
    };
    const QString pdf = m_entorno->Carpeta() + QStringLiteral("/copias.pdf");
    for (const Paso& p : pasos) {
      DSelecImpres d;
      d.EnabledCabecera(true, 0);
      if (p.Entrada != -2) d.NumCopias = qint16(p.Entrada);
      QString visto;
      bool visible = true;
      Abrir(d, [&](DSelecImpres& dlg) {
        visible = Copias(&dlg)->isVisible() &&
                  dlg.findChild<QLabel*>(QStringLiteral("NLeyenda"))->isVisible();
        visto = visible ? Copias(&dlg)->text() : QString();
        if (p.Escrito != QLatin1String("=")) Copias(&dlg)->setText(p.Escrito);
        AceptarPdf(dlg, pdf);
      });
      QVERIFY(!d.Cancelado);
      QCOMPARE(visible, p.Entrada != -1);
      QCOMPARE(visto, p.Mostrado);
      QCOMPARE(int(d.NumCopias), p.Resultado);
      QVERIFY(!d.GetCabecera());
    }
    QVERIFY(ImpresoraActual().Pdf);
    QCOMPARE(ImpresoraActual().FicheroPdf, pdf);
    QVERIFY(IndiceLetra >= 0);
    QCOMPARE(FamiliaLetraImpresion(), QStringLiteral("Liberation Sans"));
    // Nothing is written until something is printed.
    QVERIFY(!QFile::exists(pdf));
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
    QList<CajaVista> vistas;
    Abrir(d, [&](DSelecImpres& dlg) {
      RespuestasModales respuestas;
      respuestas.Boton(QMessageBox::Ok);
      respuestas.Boton(QMessageBox::Ok);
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
      vistas = respuestas.Vistas();
      dlg.reject();
    });
    QCOMPARE(vistas.size(), 2);
    for (const CajaVista& v : vistas) {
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
        << QStringList{
               "La lletra asignada no esta soportada per l'impressora. S'aborta l'impressió"};
    QTest::newRow("fichero no escribible")
        << "fichero"
        << QStringList{
               "Error d'impresora. S'aborta el llistat (Si us plau comuniqueu l'error "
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
    QList<CajaVista> vistas;
    Abrir(d, [&](DSelecImpres& dlg) {
      vistas = AceptarPdf(dlg, pdf, int(mensajes.size()));
      if (dlg.isVisible()) dlg.reject();
    });
    QVERIFY(d.Cancelado);
    QCOMPARE(vistas.size(), mensajes.size());
    for (int i = 0; i < mensajes.size(); ++i)
      QVERIFY2(vistas.at(i).Texto.contains(mensajes.at(i)), qPrintable(vistas.at(i).Texto));
    if (caso == QLatin1String("letra")) QCOMPARE(IndiceLetra, qint16(-1));
  }

  // No file named for the PDF entry: without printers of the system the user is told there is
  // nowhere to print; the dialog stays open for another choice.
  void pdfSinFichero() {
    if (!ImpresorasSistema().isEmpty()) QSKIP("this computer has printers of its own");
    DSelecImpres d;
    d.EnabledCabecera(true, 1);
    bool seguiaAbierto = false;
    QList<CajaVista> vistas;
    Abrir(d, [&](DSelecImpres& dlg) {
      vistas = AceptarPdf(dlg, QString(), 1);
      seguiaAbierto = dlg.isVisible();
      dlg.reject();
    });
    QVERIFY(seguiaAbierto);
    QVERIFY(d.Cancelado);
    QCOMPARE(vistas.size(), 1);
    QCOMPARE(vistas.first().Texto,
             QStringLiteral("No hi ha impressores en el seu PC. S'aborta el procès"));
  }
};

QTEST_MAIN(TstDSelecImpres)
#include "tst_dselecimpres.moc"
