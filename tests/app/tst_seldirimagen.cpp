// The folder chooser in its two modes, the folder browser's neighbour routines and the drive
// list.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "base/Carpetas.h"
#include "app/ModuloMain.h"
#include "app/SelDirImagen.h"
#include "base/Registro.h"
#include "platform/Rutas.h"
#include "platform/Unidades.h"
#include "support/Entorno.h"

// Opens the folder chooser for real, types and clicks in it as a user would, and then reads which
// folder reached the settings: mode 0 writes "DirBDD" and mode 1 "DirImagen". Ejecutar() runs the
// dialog and Escribir() fills its field and presses a button; the tests pass their steps as a
// lambda that runs inside the dialog's event loop. Each test creates its own EntornoPrueba first,
// so settings start out unset. The last tests leave the dialog aside and check the settings store,
// the images folder, the drive list and the trailing separator.
class TstSelDirImagen : public QObject {
  Q_OBJECT

  // Shows the chooser in the mode, lets `accion` work on it as a user, and returns whether it
  // was cancelled.
  bool Ejecutar(qint16 modo, const std::function<void(SelDirImagen&)>& accion) {
    SelDirImagen s;
    s.TipoMensaje(modo);
    // Queued before exec(), which blocks until the dialog closes; the timer fires once its event
    // loop runs. The steps therefore have to end by closing the dialog, or exec() does not return.
    QTimer::singleShot(0, &s, [&] { accion(s); });
    s.exec();
    return s.Cancelar();
  }
  static void Escribir(SelDirImagen& s, const QString& texto, const char* boton) {
    auto* campo = s.findChild<QLineEdit*>(QStringLiteral("TDirImagen"));
    // With the proposal selected, the first key typed replaces it; otherwise the text would be
    // added to the proposed path.
    campo->selectAll();
    QTest::keyClicks(campo, texto);
    QTest::mouseClick(s.findChild<QPushButton*>(QLatin1String(boton)), Qt::LeftButton);
  }

 private slots:
  void carpetaPrincipal_data() {
    QTest::addColumn<QString>("escrita");   // relative to the test folder; "=" keeps the proposal
    QTest::addColumn<QString>("guardada");  // likewise; "datos" is the default data folder
    QTest::newRow("propuesta aceptada") << "=" << "datos";
    QTest::newRow("carpeta existente") << "existente" << "existente";
    // A folder that does not exist is neither created nor refused: the dialog accepts and stores
    // the default data folder.
    QTest::newRow("carpeta inexistente") << "no-existe" << "datos";
    QTest::newRow("vacia") << "" << "datos";
  }
  void carpetaPrincipal() {
    QFETCH(QString, escrita);
    QFETCH(QString, guardada);
    // Language 0 is Catalan, hence the Catalan captions expected below; the tests that pass 1
    // expect Spanish.
    EntornoPrueba entorno{0};
    QDir().mkpath(entorno.Carpeta() + QStringLiteral("/existente"));
    QString propuesta, titulo, explicacion;
    // The dialog is local to Ejecutar() and gone when it returns, so its texts are copied out here
    // and compared afterwards.
    const bool cancelado = Ejecutar(0, [&](SelDirImagen& s) {
      propuesta = s.Carpeta();
      titulo = s.windowTitle();
      explicacion = s.findChild<QLabel*>(QStringLiteral("NFrame"))->text();
      Escribir(s, escrita == QLatin1String("=") ? propuesta
                  : escrita.isEmpty()           ? QString()
                                                : entorno.Carpeta() + QLatin1Char('/') + escrita,
               "BAceptar");
    });
    QVERIFY(!cancelado);
    QCOMPARE(propuesta, PonerBarra(CarpetaDatos()));
    QCOMPARE(titulo, QStringLiteral("Escollir la localització base de dades principal ( F1 - Ajuda ) "));
    QCOMPARE(explicacion, QStringLiteral("Ha de seleccionar la carpeta on es troba o es crearà la base de dades principal."));
    // The stored value ends in a separator even though the path was typed without one: "existente"
    // is expected as the test folder plus "/existente/".
    const QString esperada = guardada == QLatin1String("datos")
                                 ? PonerBarra(CarpetaDatos())
                                 : PonerBarra(entorno.Carpeta() + QLatin1Char('/') + guardada);
    QCOMPARE(LeerClaveReg(QStringLiteral("DirBDD")), esperada);
  }

  void carpetaImagenes() {
    EntornoPrueba entorno{1};
    const QString minusculas = entorno.Carpeta() + QStringLiteral("/imagenes");
    QDir().mkpath(minusculas);
    QString titulo, etiqueta;
    QVERIFY(!Ejecutar(1, [&](SelDirImagen& s) {
      titulo = s.windowTitle();
      etiqueta = s.findChild<QLabel*>(QStringLiteral("NTextBox"))->text();
      Escribir(s, minusculas, "BAceptar");
    }));
    QCOMPARE(titulo, QStringLiteral("Escoger localitzación Base de datos de imagenes ( F1 - Ayuda ) "));
    QCOMPARE(etiqueta, QStringLiteral("Carpeta de imagenes"));
    // This file system tells letter case apart: capitals would name another folder.
    QCOMPARE(LeerClaveReg(QStringLiteral("DirImagen")), PonerBarra(minusculas));
    // A folder that does not exist: the default data folder instead.
    QVERIFY(!Ejecutar(1, [&](SelDirImagen& s) {
      // The second opening proposes what the first one stored.
      QCOMPARE(s.Carpeta(), PonerBarra(minusculas));
      Escribir(s, entorno.Carpeta() + QStringLiteral("/no-existe"), "BAceptar");
    }));
    QCOMPARE(LeerClaveReg(QStringLiteral("DirImagen")), PonerBarra(CarpetaDatos()));
  }

  void cancelarNoCambiaNada_data() {
    QTest::addColumn<int>("modo");
    QTest::newRow("principal") << 0;
    QTest::newRow("imagenes") << 1;
  }
  void cancelarNoCambiaNada() {
    QFETCH(int, modo);
    EntornoPrueba entorno{0};
    QVERIFY(Ejecutar(qint16(modo), [&](SelDirImagen& s) {
      // The folder typed exists and would be accepted, so the button alone decides that nothing is
      // stored.
      Escribir(s, entorno.Carpeta(), "BCancelar");
    }));
    // Both settings are checked in both modes: a cancel must not write the other mode's folder
    // either.
    QCOMPARE(LeerClaveReg(QStringLiteral("DirBDD")), QStringLiteral("-1"));
    QCOMPARE(LeerClaveReg(QStringLiteral("DirImagen")), QStringLiteral("-1"));
    // Closing by the frame is a cancel too.
    QVERIFY(Ejecutar(qint16(modo), [](SelDirImagen& s) { s.close(); }));
  }

  // A path longer than the settings keep: the error is shown, the chooser stays open and
  // nothing is stored.
  void carpetaDemasiadoLarga() {
    EntornoPrueba entorno{1};
    QString larga = entorno.Carpeta();
    while (larga.size() <= LongitudMaximaValorRegistro) larga += QStringLiteral("/subcarpeta");
    // The long folder has to exist. A missing one would be replaced by the default data folder,
    // which is the case tested above, and the length error would not appear.
    QVERIFY(QDir().mkpath(larga));
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    bool seguiaAbierto = false;
    QVERIFY(Ejecutar(0, [&](SelDirImagen& s) {
      Escribir(s, larga, "BAceptar");
      QTRY_COMPARE(respuestas.Vistas().size(), 1);
      // Noted before reject() closes the dialog, and verified once exec() has returned.
      seguiaAbierto = s.isVisible();
      s.reject();
    }));
    QVERIFY(seguiaAbierto);
    // 101 is the longest value the settings keep, so the message tells the user the limit.
    QVERIFY(respuestas.Vistas().first().Texto.contains(QStringLiteral("101")));
    QCOMPARE(LeerClaveReg(QStringLiteral("DirBDD")), QStringLiteral("-1"));
  }

  // The dialog has one field: one Enter accepts it with the folder typed.
  void enterAcepta() {
    EntornoPrueba entorno{1};
    const QString carpeta = entorno.Carpeta() + QStringLiteral("/amb-enter");
    QVERIFY(QDir().mkpath(carpeta));
    QVERIFY(!Ejecutar(0, [&](SelDirImagen& s) {
      // Keyboard focus needs an active window, so the dialog is activated before its field takes
      // the focus.
      s.activateWindow();
      auto* campo = s.findChild<QLineEdit*>(QStringLiteral("TDirImagen"));
      campo->setFocus();
      campo->selectAll();
      QTest::keyClicks(campo, carpeta);
      QTest::keyClick(campo, Qt::Key_Return);
      // If Enter did not accept, this closes the dialog as a cancel, so the test fails instead of
      // waiting forever.
      if (s.isVisible()) s.reject();
    }));
    QCOMPARE(LeerClaveReg(QStringLiteral("DirBDD")), PonerBarra(carpeta));
  }

  void settingsMissingReadMinusOne() {
    EntornoPrueba entorno{1};
    // A missing setting reads as "-1", not as an empty string; the cancel tests rely on this to
    // tell that nothing was stored.
    for (const char* v : {"Idioma", "DirBDD", "DirImagen", "TwainDev", "TwainRes", "ImgTwain", "CDROM"})
      QCOMPARE(LeerClaveReg(QLatin1String(v)), QStringLiteral("-1"));
    // Backslashes must come back exactly as written, including the one at the end.
    QVERIFY(GrabarClaveReg(QStringLiteral("DirBDD"), QStringLiteral("C:\\DOCS\\")));
    QCOMPARE(LeerClaveReg(QStringLiteral("DirBDD")), QStringLiteral("C:\\DOCS\\"));
    // The limit from both sides: 101 characters are kept and 102 refused. The different letters
    // show that the refused write left the earlier value whole and did not store a shortened one.
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), QString(101, QLatin1Char('x'))));
    QVERIFY(!GrabarClaveReg(QStringLiteral("CDROM"), QString(102, QLatin1Char('y'))));
    QCOMPARE(LeerClaveReg(QStringLiteral("CDROM")), QString(101, QLatin1Char('x')));
  }

  void carpetaImagenesSeCrea() {
    EntornoPrueba entorno{1};
    const QString nueva = PonerBarra(entorno.Carpeta() + QStringLiteral("/volumenes"));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), nueva));
    // The test does not create the folder; this call does, so the existence check has to follow
    // it.
    QCOMPARE(CarpetaImagenes(), nueva);
    QVERIFY(ExisteCarpeta(nueva));
  }

  void listaDeUnidades() {
    qint16 cuenta = 0;
    QStringList unidades;
    const qint16 optica = ListarUnidades(cuenta, unidades);
    QVERIFY(optica >= 0 && optica <= cuenta);
    QVERIFY(cuenta >= 1);
    // Drives are numbered from 1 and entry 0 is not one of them: with 2 drives the list has 3
    // entries, and the loop below looks at 1 and 2.
    QCOMPARE(unidades.size(), cuenta + 1);
    for (int i = 1; i <= cuenta; ++i) QVERIFY(unidades.at(i).endsWith(QDir::separator()));
  }

  void ponerBarra_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("resultado");
    // An empty path stays empty; adding a separator would turn it into the root folder. A path
    // that already ends in one is left alone, so applying PonerBarra twice does no harm.
    QTest::newRow("vacio") << "" << "";
    QTest::newRow("sin barra") << "/srv/a" << "/srv/a/";
    QTest::newRow("con barra") << "/srv/a/" << "/srv/a/";
  }
  void ponerBarra() {
    QFETCH(QString, texto);
    QFETCH(QString, resultado);
    QCOMPARE(PonerBarra(texto), resultado);
  }
};

QTEST_MAIN(TstSelDirImagen)
#include "tst_seldirimagen.moc"
