// Start-up as a user meets it: first start from empty settings, and the ways it can fail.

#include <QComboBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "base/Carpetas.h"
#include "app/Mnemonicos.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "app/SelDirImagen.h"
#include "data/EsquemaBDD.h"
#include "app/FIdioma.h"
#include "base/Registro.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Permisos.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Chooses a language in the chooser the way a user does, after checking its first state.
RespuestasModales::Accion ElegirIdiomaEnDialogo(const QString& idioma, QString* preseleccionado) {
  return [=](QWidget* w) {
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("CIdioma"));
    QVERIFY(combo);
    *preseleccionado = combo->currentText();
    combo->setCurrentIndex(combo->findText(idioma));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
  };
}

// Answers the folder chooser with the folder typed, or cancels it (empty folder).
RespuestasModales::Accion ResponderCarpeta(const QString& carpeta, QString* propuesta = nullptr,
                                           QString* titulo = nullptr) {
  return [=](QWidget* w) {
    auto* campo = w->findChild<QLineEdit*>(QStringLiteral("TDirImagen"));
    QVERIFY(campo);
    if (propuesta) *propuesta = campo->text();
    if (titulo) *titulo = w->windowTitle();
    if (carpeta.isEmpty()) {
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BCancelar")), Qt::LeftButton);
      return;
    }
    campo->setText(carpeta);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
  };
}

void CerrarPrincipal() {
  if (Principal* p = Principal::Instancia()) {
    p->close();
    delete p;
  }
}

QByteArray Huella(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class TstArranque : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    CerrarPrincipal();
    Conexion.Cerrar();
  }

  void primerArranque_data() {
    QTest::addColumn<QString>("idioma");
    QTest::addColumn<QString>("guardado");
    QTest::addColumn<QString>("menuDocumentos");
    QTest::addColumn<QString>("tituloCarpeta");
    QTest::newRow("castellano") << "Castellano" << "1" << "Documentos"
                                << "Escoger la localitzación base de datos principal ( F1 - Ayuda ) ";
    QTest::newRow("catalan") << "Catalán" << "0" << "Documents"
                             << "Escollir la localització base de dades principal ( F1 - Ajuda ) ";
  }
  void primerArranque() {
    QFETCH(QString, idioma);
    QFETCH(QString, guardado);
    QFETCH(QString, menuDocumentos);
    QFETCH(QString, tituloCarpeta);
    EntornoPrueba entorno;
    // A new user: not even the per-user data folder exists yet.
    qputenv("XDG_DATA_HOME", QFile::encodeName(entorno.Carpeta() + QStringLiteral("/nuevo/share")));
    QCOMPARE(LeerClaveReg(QStringLiteral("Idioma")), QStringLiteral("-1"));

    RespuestasModales respuestas;
    QString preseleccionado, propuesta, titulo, imagenes;
    respuestas.Dialogo(ElegirIdiomaEnDialogo(idioma, &preseleccionado));
    respuestas.Dialogo(ResponderCarpeta(PonerBarra(CarpetaDatos()), &propuesta, &titulo));
    // A new archive starts its series of image volumes at once: no question comes before the
    // image folder is asked for.
    const QString carpetaImagenes = entorno.Carpeta() + QStringLiteral("/imagenes");
    QDir().mkpath(carpetaImagenes);
    respuestas.Dialogo(ResponderCarpeta(carpetaImagenes));
    respuestas.Boton(QMessageBox::Ok);  // the series is initialised
    // No scanner chosen yet: the options come last; the user leaves them for later.
    respuestas.Dialogo([](QWidget* w) { w->close(); });

    QVERIFY(Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(preseleccionado, QStringLiteral("Castellano"));
    QCOMPARE(propuesta, PonerBarra(CarpetaDatos()));
    QCOMPARE(titulo, tituloCarpeta);
    QCOMPARE(respuestas.Vistas().at(0).Clase, QStringLiteral("FIdioma"));
    QCOMPARE(respuestas.Vistas().at(1).Clase, QStringLiteral("SelDirImagen"));
    QCOMPARE(respuestas.Vistas().at(2).Clase, QStringLiteral("SelDirImagen"));
    QCOMPARE(respuestas.Vistas().at(3).Icono, QMessageBox::Information);
    QCOMPARE(respuestas.Vistas().at(4).Clase, QStringLiteral("FOpciones"));

    QCOMPARE(LeerClaveReg(QStringLiteral("Idioma")), guardado);
    QCOMPARE(LeerClaveReg(QStringLiteral("DirBDD")), PonerBarra(CarpetaDatos()));
    QCOMPARE(RutaTemp, PonerBarra(PonerBarra(CarpetaDatos()) + QStringLiteral("temp")));
    QVERIFY(ExisteCarpeta(RutaTemp));
    // Documents pass through it deciphered.
    QCOMPARE(ModoPermisos(RutaTemp), 0700);
    QCOMPARE(FicheroImgTemp, RutaTemp + QStringLiteral("imgtemp.jpg"));

    // The folder made for it and the database itself are the user's alone.
    QCOMPARE(ModoPermisos(CarpetaDatos()), 0700);
    QCOMPARE(ModoPermisos(PonerBarra(CarpetaDatos()) + NombreFicheroBDD), 0600);
    // The database is where the user said, readable on a connection of its own.
    bd::Conexion c;
    QCOMPARE(c.Abrir(PonerBarra(CarpetaDatos()) + NombreFicheroBDD), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("select valor from pargenerales where idpar=1002")).toString(),
             QStringLiteral("512000000"));
    QCOMPARE(c.Escalar(QStringLiteral("select valor from pargenerales where idpar=1000")).toString(),
             QStringLiteral("1"));

    Principal* p = Principal::Instancia();
    QVERIFY(p && p->isVisible());
    QCOMPARE(p->windowTitle(), QStringLiteral("KARVOLENTA 1.01"));
    QCOMPARE(SinMnemonico(p->menuBar()->actions().first()->text()), menuDocumentos);
    QVERIFY(Conexion.Abierta());
    p->close();
    QVERIFY(!Conexion.Abierta());
  }

  // Cancelling the folder chooser at the first start: the message, and no window.
  void carpetaCancelada() {
    EntornoPrueba entorno;
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0"));
    RespuestasModales respuestas;
    respuestas.Dialogo(ResponderCarpeta(QString()));
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    const CajaVista& caja = respuestas.Vistas().at(1);
    QCOMPARE(caja.Texto, QStringLiteral("Error intern no s'ha pogut obrir la base de dades.S'aborta l'aplicació"));
    QCOMPARE(caja.Titulo, QStringLiteral("Error"));
    QCOMPARE(caja.Icono, QMessageBox::Critical);
    QVERIFY(!Principal::Instancia());
    QVERIFY(!Conexion.Abierta());
  }

  // The data folder holds what a move into files left when it was killed: the start says so,
  // clears it, and finds no archive there (the folder chooser comes up as for any folder
  // without one); a finished archive's files beside it are never touched.
  void mudanzaCortadaEnLaCarpeta_data() {
    QTest::addColumn<bool>("conArchivo");
    QTest::newRow("sin archivo") << false;
    QTest::newRow("junto a un archivo acabado") << true;
  }
  void mudanzaCortadaEnLaCarpeta() {
    QFETCH(bool, conArchivo);
    EntornoPrueba entorno;
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0"));
    const QString dir = entorno.Carpeta() + QStringLiteral("/movida");
    QVERIFY(QDir().mkpath(dir));
    GrabarClaveReg(QStringLiteral("DirBDD"), dir + QStringLiteral("/"));
    GrabarClaveReg(QStringLiteral("DirImagen"), dir + QStringLiteral("/"));
    const QString principal = dir + QStringLiteral("/") + NombreFicheroBDD;
    if (conArchivo) {
      QVERIFY(CrearBDD(principal));
      bd::Conexion c;
      QCOMPARE(c.Abrir(principal), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
      QVERIFY(c.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'FACTURES')")));
    }
    const QStringList restos{principal + QStringLiteral(".mudanza"),
                             dir + QStringLiteral("/Imagen0.mdb.mudanza")};
    for (const QString& f : restos) {
      QFile r(f);
      QVERIFY(r.open(QIODevice::WriteOnly));
      r.write("a medias");
    }
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    if (!conArchivo) {
      respuestas.Dialogo(ResponderCarpeta(QString()));
      respuestas.Boton(QMessageBox::Ok);
    }
    QCOMPARE(Main(), conArchivo);
    QCOMPARE(respuestas.Pendientes(), 0);
    const CajaVista& caja = respuestas.Vistas().at(0);
    QCOMPARE(caja.Icono, QMessageBox::Information);
    QVERIFY2(caja.Texto.contains(QStringLiteral("lo que dejó un traslado que no se terminó")),
             qPrintable(caja.Texto));
    QVERIFY2(caja.Texto.contains(QDir::toNativeSeparators(principal)), qPrintable(caja.Texto));
    for (const QString& f : restos) QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
    // The start goes on with the finished archive, as it was.
    if (conArchivo)
      QCOMPARE(Conexion.Escalar(QStringLiteral("select nombre from categorias")).toString(),
               QStringLiteral("FACTURES"));
  }

  // A main database that cannot be opened: both messages, the program ends, the file is left
  // exactly as it was.
  void baseDeDatosQueNoSeAbre_data() {
    QTest::addColumn<QByteArray>("clave");
    QTest::addColumn<QByteArray>("contenido");
    QTest::newRow("otra clave") << QByteArray("otra") << QByteArray();
    QTest::newRow("no es base de datos") << QByteArray() << QByteArray(4096, 'x');
  }
  void baseDeDatosQueNoSeAbre() {
    QFETCH(QByteArray, clave);
    QFETCH(QByteArray, contenido);
    EntornoPrueba entorno;
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    const QString dir = entorno.Carpeta() + QStringLiteral("/bdd");
    QDir().mkpath(dir);
    const QString ruta = dir + QStringLiteral("/") + NombreFicheroBDD;
    if (!clave.isEmpty()) {
      PonerFrasePrueba(clave);
      QVERIFY(CrearBDD(ruta));
      RestaurarFrasePrueba();
    } else {
      QFile f(ruta);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(contenido);
    }
    const QByteArray antes = Huella(ruta);
    GrabarClaveReg(QStringLiteral("DirBDD"), dir);  // without the trailing separator
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    const QString aviso = QStringLiteral(
        "Error al comenzar la aplicación. Apunte el siguiente error y informe al servicio técnico");
    QCOMPARE(respuestas.Vistas().at(0).Texto, aviso);
    QCOMPARE(respuestas.Vistas().at(0).Titulo, aviso);
    QCOMPARE(respuestas.Vistas().at(1).Titulo, QStringLiteral("Error"));
    QVERIFY(respuestas.Vistas().at(1).Texto.contains(QStringLiteral(": ")));
    QVERIFY(!Principal::Instancia());
    QCOMPARE(Huella(ruta), antes);
  }

  // A database already in the chosen folder is used as it is. A language setting the program
  // does not know (the settings edited by hand) is no language: the chooser comes back, as on
  // the first start, instead of a program without a word of text.
  void baseExistenteEIdiomaDesconocido_data() {
    QTest::addColumn<QString>("idioma");
    QTest::newRow("otro numero") << "5";
    QTest::newRow("fuera de 16 bits") << "70000";
    QTest::newRow("negativo") << "-2";
    QTest::newRow("decimal") << "0.5";
    QTest::newRow("letras") << "catala";
    QTest::newRow("vacio") << "";
  }
  void baseExistenteEIdiomaDesconocido() {
    QFETCH(QString, idioma);
    EntornoPrueba entorno;
    GrabarClaveReg(QStringLiteral("Idioma"), idioma);
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0"));
    const QString dir = entorno.Carpeta() + QStringLiteral("/compartida");
    QDir().mkpath(dir);
    QVERIFY(CrearBDD(dir + QStringLiteral("/") + NombreFicheroBDD));
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(dir + QStringLiteral("/") + NombreFicheroBDD), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
      QVERIFY(c.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'FACTURES')")));
    }
    RespuestasModales respuestas;
    QString preseleccionado;
    respuestas.Dialogo(ElegirIdiomaEnDialogo(QStringLiteral("Catalán"), &preseleccionado));
    respuestas.Dialogo(ResponderCarpeta(dir));
    QVERIFY(Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(respuestas.Vistas().at(0).Clase, QStringLiteral("FIdioma"));
    QCOMPARE(preseleccionado, QStringLiteral("Castellano"));
    QCOMPARE(LeerClaveReg(QStringLiteral("Idioma")), QStringLiteral("0"));
    QCOMPARE(Conexion.Escalar(QStringLiteral("select nombre from categorias")).toString(),
             QStringLiteral("FACTURES"));
    QCOMPARE(SinMnemonico(Principal::Instancia()->menuBar()->actions().first()->text()),
             QStringLiteral("Documents"));
    QCOMPARE(Traduccion.SustMen(0, 3), QStringLiteral("Error"));
    QCOMPARE(Traduccion.SustMen(0, 10), QStringLiteral("Fi Procès"));
  }

  // An archive an older version made has no indexes for the document query: the start-up
  // makes them. When they cannot be made (another workstation holds the write lock) the
  // program starts as usual, without a word, and the next start makes them.
  void arranqueConArchivoAntiguo() {
    EntornoPrueba entorno;
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0"));
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0"));
    const QString dir = entorno.Carpeta() + QStringLiteral("/antiguo");
    QVERIFY(QDir().mkpath(dir));
    const QString ruta = dir + QStringLiteral("/") + NombreFicheroBDD;
    QVERIFY(CrearBDD(ruta));
    {
      bd::Conexion antigua;
      QCOMPARE(antigua.Abrir(ruta), bd::Apertura::Abierta);
      QVERIFY(antigua.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
      for (const QString& i : NombresIndices())
        QVERIFY(antigua.Ejecutar(QStringLiteral("drop index ") + i));
    }
    GrabarClaveReg(QStringLiteral("DirBDD"), dir);
    const auto indices = [] {
      return Conexion
          .Escalar(QStringLiteral("select count(*) from sqlite_master where type='index' and "
                                  "name in ('DocumentosCategoriaFecha','DocumentosFecha')"))
          .toInt();
    };
    for (const bool bloqueado : {true, false}) {
      bd::Conexion otroPuesto;
      if (bloqueado) {
        QCOMPARE(otroPuesto.Abrir(ruta), bd::Apertura::Abierta);
        QVERIFY(otroPuesto.Bloquear());
      }
      RespuestasModales respuestas;
      QVERIFY(Main());
      QVERIFY(Principal::Instancia());
      QCOMPARE(respuestas.Vistas().size(), 0);
      QVERIFY(Conexion.Errores().isEmpty());
      QCOMPARE(indices(), bloqueado ? 0 : 2);
      QCOMPARE(Conexion.Escalar(QStringLiteral("PRAGMA cache_size")).toLongLong(), -64 * 1024);
      CerrarPrincipal();
      Conexion.Cerrar();
      otroPuesto.Deshacer();
    }
  }

  // What a run that crashed or was killed left deciphered in the temporary folder goes at the
  // next start; while another copy of the program runs on the same folder (started on other
  // settings, or where the handing over to the first cannot be used) its files stay.
  void restosDeUnaEjecucionAnterior_data() {
    QTest::addColumn<bool>("otroEnMarcha");
    QTest::newRow("ninguno en marcha") << false;
    QTest::newRow("otro en marcha") << true;
  }
  void restosDeUnaEjecucionAnterior() {
    QFETCH(bool, otroEnMarcha);
    EntornoPrueba entorno(0);
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0"));
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0"));
    QVERIFY(entorno.CrearBaseDatos());
    QVERIFY(
        Conexion.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
    Conexion.Cerrar();
    const QString temp = PonerBarra(PonerBarra(CarpetaDatos()) + QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp));
    // The other program's start emptied the folder of what was left before it: the files are
    // its own.
    QProcess otro;
    if (otroEnMarcha) {
      otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_carpetatemporal"),
                 {temp});
      QVERIFY(otro.waitForStarted());
      QVERIFY(otro.waitForReadyRead(30000));
      QCOMPARE(otro.readLine().trimmed(), QByteArray("reservada"));
    }
    QVERIFY(QDir().mkpath(temp + QStringLiteral("paginas-x1y2z3")));
    const QString pagina = temp + QStringLiteral("paginas-x1y2z3/guardada-1.img");
    const QString imagen = temp + QStringLiteral("imgtemp.jpg");
    for (const QString& f : {pagina, imagen}) {
      QFile resto(f);
      QVERIFY(resto.open(QIODevice::WriteOnly));
      QVERIFY(resto.write("una pagina descifrada") > 0);
    }

    RespuestasModales respuestas;
    QVERIFY(Main());
    QVERIFY(Principal::Instancia());
    QCOMPARE(RutaTemp, temp);
    QCOMPARE(ModoPermisos(temp), 0700);
    QCOMPARE(QFileInfo::exists(pagina), otroEnMarcha);
    QCOMPARE(QFileInfo::exists(imagen), otroEnMarcha);
    CerrarPrincipal();
    Conexion.Cerrar();
    if (otroEnMarcha) {
      otro.write("fin\n");
      QVERIFY(otro.waitForFinished(30000));
    }
  }

  // The temporary folder is its owner's alone, also when an earlier version left it open to
  // others; the image shown last, a deciphered copy of a document, goes when the program ends.
  void imagenTemporalAlTerminar() {
#ifndef Q_OS_UNIX
    QSKIP("owner, group and others are Unix permissions");
#else
    EntornoPrueba entorno(0);
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0"));
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0"));
    const QString temp = PonerBarra(PonerBarra(CarpetaDatos()) + QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther));
    QVERIFY(entorno.CrearBaseDatos());
    QVERIFY(
        Conexion.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
    const QString imagenes = entorno.Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(imagenes));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
    const QString volumen = PonerBarra(imagenes) + NombreVolumen(0);
    QVERIFY(CrearVolumenImagen(volumen));
    const QByteArray imagen(20000, 'k');
    const QString entrada = entorno.Carpeta() + QStringLiteral("/entrada.jpg");
    {
      QFile f(entrada);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(imagen), imagen.size());
    }
    QString nombre;
    QVERIFY(GrabarImagen(QStringLiteral("7"), nombre, true, entrada));
    Conexion.Cerrar();

    QProcess programa;
    programa.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_arranque"),
                   {volumen, QStringLiteral("7")});
    QVERIFY(programa.waitForStarted());
    QDeadlineTimer plazo(60000);
    while (!programa.canReadLine() && programa.state() != QProcess::NotRunning &&
           !plazo.hasExpired())
      programa.waitForReadyRead(1000);
    QCOMPARE(programa.readLine().trimmed(), QByteArray("mostrada"));
    const QString fichero = temp + QStringLiteral("imgtemp.jpg");
    QCOMPARE(ModoPermisos(temp), 0700);
    QCOMPARE(ModoPermisos(fichero), 0600);
    QFile mostrada(fichero);
    QVERIFY(mostrada.open(QIODevice::ReadOnly));
    QCOMPARE(mostrada.readAll(), imagen);
    mostrada.close();

    programa.write("fin\n");
    QVERIFY(programa.waitForFinished(60000));
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    QVERIFY2(programa.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1: %2")
                            .arg(programa.exitCode())
                            .arg(QString::fromUtf8(programa.readAllStandardError()))));
    QVERIFY(!QFileInfo::exists(fichero));
    QCOMPARE(ModoPermisos(temp), 0700);
#endif
  }
};

QTEST_MAIN(TstArranque)
#include "tst_arranque.moc"
