// The scanner adapter against SANE's test backend (devices test:0 and test:1): the sources,
// what they offer, scans in grey and colour written as JPEG of quality 70, and the ways a scan
// ends without an image.

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

#include "platform/Escaner.h"
#include "support/Permisos.h"

using namespace escaner;

namespace {

// The luminance quantisation table of a JPEG file: it says which quality the file was written
// with.
QByteArray TablaLuminancia(const QByteArray& jpeg) {
  for (qsizetype i = 2; i + 4 < jpeg.size();) {
    if (uchar(jpeg[i]) != 0xFF) return {};
    const uchar marca = uchar(jpeg[i + 1]);
    const int longitud = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
    if (marca == 0xDB) return jpeg.mid(i + 4, 65);
    if (marca == 0xDA) return {};
    i += 2 + longitud;
  }
  return {};
}

QByteArray TablaDeCalidad(int calidad) {
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, "jpeg");
  w.setQuality(calidad);
  QImage muestra(16, 16, QImage::Format_RGB32);
  muestra.fill(Qt::gray);
  w.write(muestra);
  return TablaLuminancia(datos);
}

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstEscaner : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString Ruta(const char* nombre) const { return m_dir.filePath(QLatin1String(nombre)); }

  // Starts the scan and waits for its one completion; the flag, or -1 when none came.
  static int Escanear(Escaneo& e, const PeticionEscaneo& p) {
    QSignalSpy fin(&e, &Escaneo::Terminado);
    if (!e.Iniciar(p)) return -1;
    if (!fin.wait(60000)) return -1;
    return fin.first().first().toInt();
  }

 private slots:
  void fuentesDelBackendDePrueba() {
    QList<Fuente> fuentes;
    QCOMPARE(ListarFuentes(fuentes), Estado::Correcto);
    QCOMPARE(fuentes.size(), 2);
    QCOMPARE(fuentes.at(0).Nombre, QStringLiteral("test:0"));
    QCOMPARE(fuentes.at(1).Nombre, QStringLiteral("test:1"));
    QCOMPARE(fuentes.at(0).Fabricante, QStringLiteral("Noname"));
    QCOMPARE(fuentes.at(0).Modelo, QStringLiteral("frontend-tester"));
    QVERIFY(!fuentes.at(0).Tipo.isEmpty());
  }

  void capacidadesDelBackendDePrueba() {
    Capacidades c;
    QCOMPARE(LeerCapacidades(QStringLiteral("test:0"), c), Estado::Correcto);
    // Its resolution is a range: no list of values.
    QVERIFY(!c.ResolucionesEnLista);
    QVERIFY(c.Resoluciones.isEmpty());
    QCOMPARE(c.ResolucionMinima, 1);
    QCOMPARE(c.ResolucionMaxima, 1200);
    QVERIFY(c.TiposEnLista);
    QCOMPARE(c.TiposPixel, (QList<int>{1, 2}));
  }

  void capacidadesDeFuenteInexistente() {
    Capacidades c;
    c.TiposPixel = {7};
    QCOMPARE(LeerCapacidades(QStringLiteral("test:9"), c), Estado::NoExiste);
    QVERIFY(c.TiposPixel.isEmpty());
  }

  void tipoPixelDeModo_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<int>("tipo");
    QTest::newRow("lineart") << "Lineart" << 0;
    QTest::newRow("halftone") << "Halftone" << 0;
    QTest::newRow("binary") << "Binary" << 0;
    QTest::newRow("blanco y negro") << "Black & White" << 0;
    QTest::newRow("gray") << "Gray" << 1;
    QTest::newRow("grey") << "Greyscale" << 1;
    QTest::newRow("true gray") << "True Gray" << 1;
    QTest::newRow("color") << "Color" << 2;
    QTest::newRow("color rapido") << "24bit Color[Fast]" << 2;
    QTest::newRow("colour") << "Colour" << 2;
    QTest::newRow("color lineart") << "Color Lineart" << -1;
    QTest::newRow("color halftone") << "Color Halftone" << -1;
    QTest::newRow("infrarrojo") << "Infrared" << -1;
    QTest::newRow("vacio") << "" << -1;
  }
  void tipoPixelDeModo() {
    QFETCH(QString, modo);
    QFETCH(int, tipo);
    QCOMPARE(TipoPixelDeModo(modo), tipo);
  }

  void escaneo_data() {
    QTest::addColumn<QString>("fuente");
    QTest::addColumn<int>("tipoPixel");
    QTest::addColumn<int>("resolucion");
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<bool>("gris");
    // The test device scans 80 x 100 mm.
    QTest::newRow("gris 100") << "test:0" << 1 << 100 << QSize(314, 393) << true;
    QTest::newRow("color 100") << "test:0" << 2 << 100 << QSize(314, 393) << false;
    QTest::newRow("color 50 otra fuente") << "test:1" << 2 << 50 << QSize(157, 196) << false;
    QTest::newRow("gris 150") << "test:0" << 1 << 150 << QSize(472, 590) << true;
    // A type the source lacks (line art) keeps its own mode, grey.
    QTest::newRow("tipo que no ofrece") << "test:0" << 0 << 100 << QSize(314, 393) << true;
  }
  void escaneo() {
    QFETCH(QString, fuente);
    QFETCH(int, tipoPixel);
    QFETCH(int, resolucion);
    QFETCH(QSize, tamano);
    QFETCH(bool, gris);
    const QString fichero = Ruta("escaneo.jpg");
    QFile::remove(fichero);
    Escaneo e;
    QSignalSpy progreso(&e, &Escaneo::Progreso);
    QSignalSpy fin(&e, &Escaneo::Terminado);
    PeticionEscaneo p{fuente, resolucion, tipoPixel, fichero, 70};
    QVERIFY(e.Iniciar(p));
    QVERIFY(e.EnCurso());
    QVERIFY(fin.wait(60000));
    QCOMPARE(fin.first().first().toInt(), int(BanderaImagen));
    QVERIFY(!e.EnCurso());
    QVERIFY(e.Detalle().isEmpty());

    QImageReader lector(fichero);
    QCOMPARE(lector.format(), QByteArray("jpeg"));
    QCOMPARE(lector.size(), tamano);
    const QImage imagen = lector.read();
    QVERIFY2(!imagen.isNull(), qPrintable(lector.errorString()));
    QCOMPARE(imagen.format() == QImage::Format_Grayscale8, gris);
    QCOMPARE(qRound(imagen.dotsPerMeterX() * 0.0254), resolucion);
    const QByteArray tabla = TablaLuminancia(Leer(fichero));
    QCOMPARE(tabla, TablaDeCalidad(70));
    QVERIFY(tabla != TablaDeCalidad(75));
    // A scanned page is a document of the archive: its owner's alone.
    QCOMPARE(ModoPermisos(fichero), 0600);

    // Progress only grows and ends at the whole page; the completion comes once.
    QVERIFY(!progreso.isEmpty());
    int anterior = -1;
    for (const auto& s : progreso) {
      QVERIFY(s.first().toInt() >= anterior);
      anterior = s.first().toInt();
    }
    QCOMPARE(anterior, 100);
    QVERIFY(!fin.wait(300));
    QCOMPARE(fin.size(), 1);
  }

  // The source's own settings when none is asked: the test device's resolution default is so
  // low that the page is one dot, still a valid JPEG.
  void sinAjustesPropios() {
    const QString fichero = Ruta("propio.jpg");
    Escaneo e;
    QCOMPARE(Escanear(e, {QStringLiteral("test:0"), 0, 99, fichero, 70}), int(BanderaImagen));
    QImageReader lector(fichero);
    QVERIFY(!lector.read().isNull());
  }

  void fuenteInexistente_data() {
    QTest::addColumn<QString>("fuente");
    QTest::newRow("numero de otro dispositivo") << "test:7";
    QTest::newRow("backend inexistente") << "noexiste:0";
  }
  void fuenteInexistente() {
    QFETCH(QString, fuente);
    const QString fichero = Ruta("previo.jpg");
    {
      QFile f(fichero);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("anterior");
    }
    Escaneo e;
    QCOMPARE(Escanear(e, {fuente, 100, 1, fichero, 70}), int(BanderaNoExiste));
    QVERIFY(!e.Detalle().isEmpty());
    QCOMPARE(Leer(fichero), QByteArray("anterior"));
  }

  void peticionIncompleta() {
    Escaneo e;
    QVERIFY(!e.Iniciar({QString(), 100, 1, Ruta("x.jpg"), 70}));
    QVERIFY(!e.Iniciar({QStringLiteral("test:0"), 100, 1, QString(), 70}));
    QVERIFY(!e.EnCurso());
  }

  // A large page in colour, cancelled as soon as it started: one completion, cancelled, and the
  // file that was there before is left whole.
  void cancelarEscaneoEnCurso() {
    const QString fichero = Ruta("cancelado.jpg");
    {
      QFile f(fichero);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("anterior");
    }
    Escaneo e;
    QSignalSpy fin(&e, &Escaneo::Terminado);
    QVERIFY(e.Iniciar({QStringLiteral("test:0"), 1200, 2, fichero, 70}));
    // A second scan cannot start while one runs.
    QVERIFY(!e.Iniciar({QStringLiteral("test:1"), 100, 1, Ruta("otro.jpg"), 70}));
    e.Cancelar();
    QVERIFY(fin.wait(60000));
    QCOMPARE(fin.first().first().toInt(), int(BanderaCancelada));
    QCOMPARE(Leer(fichero), QByteArray("anterior"));
    QVERIFY(!QFile::exists(Ruta("otro.jpg")));
    QVERIFY(!fin.wait(300));
    // The device is free again. The file the scan replaces was open to others; the new one is
    // not.
    QVERIFY(QFile::setPermissions(
        fichero, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(Escanear(e, {QStringLiteral("test:0"), 50, 1, fichero, 70}), int(BanderaImagen));
    QCOMPARE(QImageReader(fichero).size(), QSize(157, 196));
    QCOMPARE(ModoPermisos(fichero), 0600);
  }

  void cancelarSinEscaneo() {
    Escaneo e;
    e.Cancelar();
    QVERIFY(!e.EnCurso());
  }

  // Destroying the scan while it runs waits for the worker; no file is left half written.
  void destruirDuranteElEscaneo() {
    QTemporaryDir dir;
    const QString fichero = dir.filePath(QStringLiteral("d.jpg"));
    {
      Escaneo e;
      QVERIFY(e.Iniciar({QStringLiteral("test:0"), 1200, 2, fichero, 70}));
    }
    const QStringList quedan = QDir(dir.path()).entryList(QDir::Files);
    QVERIFY2(quedan.isEmpty() || quedan == QStringList{QStringLiteral("d.jpg")},
             qPrintable(quedan.join(QLatin1Char(','))));
    if (!quedan.isEmpty()) QVERIFY(!QImageReader(fichero).read().isNull());
  }

  // Two devices scanned at once from two threads.
  void dosFuentesALaVez() {
    Escaneo a, b;
    QSignalSpy finA(&a, &Escaneo::Terminado), finB(&b, &Escaneo::Terminado);
    QVERIFY(a.Iniciar({QStringLiteral("test:0"), 300, 2, Ruta("a.jpg"), 70}));
    QVERIFY(b.Iniciar({QStringLiteral("test:1"), 300, 1, Ruta("b.jpg"), 70}));
    QTRY_COMPARE_WITH_TIMEOUT(finA.size() + finB.size(), 2, 60000);
    QCOMPARE(finA.first().first().toInt(), int(BanderaImagen));
    QCOMPARE(finB.first().first().toInt(), int(BanderaImagen));
    QCOMPARE(QImageReader(Ruta("a.jpg")).size(), QSize(944, 1181));
    QCOMPARE(QImageReader(Ruta("b.jpg")).read().format(), QImage::Format_Grayscale8);
  }

  // A backend writing to a pipe or socket whose reader is gone (a scan cancelled or destroyed
  // while its reader thread still feeds it) gets an error back; the process, with whatever the
  // user has not saved, goes on. It must hold whatever action the signal has by then: the
  // scanner library sets the default one back whenever it ends a scan, as done here, and a
  // thread started now writes as the backend's reader threads do.
  void tuberiaSinLector() {
#ifndef Q_OS_UNIX
    QSKIP("only Unix ends a process that writes to a pipe without a reader");
#else
    struct sigaction porDefecto {};
    struct sigaction anterior {};
    porDefecto.sa_handler = SIG_DFL;
    sigemptyset(&porDefecto.sa_mask);
    QCOMPARE(sigaction(SIGPIPE, &porDefecto, &anterior), 0);
    ssize_t escritos = 0;
    int error = 0;
    std::thread escritor([&escritos, &error] {
      int extremos[2];
      if (pipe(extremos) != 0) return;
      close(extremos[0]);
      errno = 0;
      escritos = write(extremos[1], "x", 1);
      error = errno;
      close(extremos[1]);
    });
    escritor.join();
    sigaction(SIGPIPE, &anterior, nullptr);
    QCOMPARE(escritos, ssize_t(-1));
    QCOMPARE(error, EPIPE);
#endif
  }

  void ficheroQueNoSePuedeEscribir() {
    Escaneo e;
    const QString fichero = Ruta("no-existe/escaneo.jpg");
    QCOMPARE(Escanear(e, {QStringLiteral("test:0"), 50, 1, fichero, 70}), int(BanderaFichero));
    QVERIFY(!e.Detalle().isEmpty());
    QVERIFY(!QFile::exists(fichero));
  }
};

QTEST_GUILESS_MAIN(TstEscaner)
#include "tst_escaner.moc"
