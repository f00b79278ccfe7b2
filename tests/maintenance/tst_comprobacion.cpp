// The archive's check on real encrypted files: what it finds of each kind of fault, what it
// counts as sound, that it changes nothing, and the removal of orphan rows under the main
// database's lock, also against another workstation's lock and a save that makes a row its own.
// Run again with the archive on a database server (tests/CMakeLists.txt), where the cases of
// files alone are skipped.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/ValoresPrueba.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

void Fila(int volumen, qint64 id, qint64 imagen, const QByteArray& datos) {
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(volumen)), bd::Apertura::Abierta);
  QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, ?, ?)"),
                     {id, imagen, ImagenGuardada(v, id, imagen, datos)}));
}

void Documento(qint64 id, const QString& base) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, basedocumento) "
                     "values (?, 'doc', 1, ?)"),
      {id, base}));
}

// The SHA-256 of every file of the folder, to see that nothing changed.
QMap<QString, QByteArray> Huellas(const QString& carpeta) {
  QMap<QString, QByteArray> r;
  for (const QString& n : QDir(carpeta).entryList(QDir::Files))
    r.insert(n, QCryptographicHash::hash(Leer(QDir(carpeta).filePath(n)), QCryptographicHash::Sha256));
  return r;
}

enum Caso {
  Sano,
  HuerfanaSinDocumento,
  ImagenCambiadaDeVolumen,
  DocumentoSinFila,
  VolumenPerdido,
  BaseQueNoEsVolumen,
  ContadorAtrasado,
  VolumenDeTexto,
  PaginasSinLaPrimera,
  VolumenAMedioCrear,
};

}  // namespace

class TstComprobacion : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void hallazgos_data();
  void hallazgos();
  void informeEnLosDosIdiomas();
  void bitsCambiadosEnCadaFichero_data();
  void bitsCambiadosEnCadaFichero();
  void paradaAMitad();
  void borrarHuerfanasRespetaLoQueSeHaceSuyo();
  void borrarHuerfanasConBloqueoAjeno();

 private:
  // Documents in two volumes, two on a CD-ROM file, one without an image, and the counter past
  // them.
  void ArchivoBase();
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_imagenes;
};

void TstComprobacion::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(m_imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(GrabarParametro(1001, QStringLiteral("1")));
}

void TstComprobacion::cleanup() {
  bd::SoltarConexiones();
  m_entorno.reset();
  LimpiarErrorEjecucion();
}

void TstComprobacion::ArchivoBase() {
  Documento(1, QStringLiteral("Imagen0.mdb"));
  Fila(0, 1, 1, Bytes(3000, 1));
  Documento(2, QStringLiteral("imagen1.mdb"));  // the spelling of the first volume, any case
  Fila(1, 2, 1, Bytes(5000, 2));
  Documento(3, QStringLiteral("$$$DISC1.MDB"));
  Documento(4, QStringLiteral("$$$disc1.mdb"));
  Documento(5, QString());  // no image
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 11)")));
}

void TstComprobacion::hallazgos_data() {
  QTest::addColumn<int>("caso");
  QTest::addColumn<bool>("sano");
  QTest::addColumn<int>("fallos");
  QTest::addColumn<int>("huerfanas");
  QTest::addColumn<qint64>("bytesHuerfanos");
  QTest::addColumn<QString>("enInforme");
  QTest::newRow("sano") << int(Sano) << true << 0 << 0 << qint64(0)
                        << QStringLiteral("El archivo es correcto.");
  QTest::newRow("fila sin documento") << int(HuerfanaSinDocumento) << true << 0 << 1
                                      << qint64(700) << QStringLiteral("Imagen0.mdb: 1 filas");
  QTest::newRow("imagen cambiada a otro volumen")
      << int(ImagenCambiadaDeVolumen) << true << 0 << 1 << qint64(3000)
      << QStringLiteral("Imagen0.mdb: 1 filas");
  QTest::newRow("documento sin su fila")
      << int(DocumentoSinFila) << false << 1 << 0 << qint64(0)
      << QStringLiteral("Documento 6: el volumen Imagen1.mdb no tiene su imagen");
  QTest::newRow("volumen perdido") << int(VolumenPerdido) << false << 2 << 0 << qint64(0)
                                   << QStringLiteral("Imagen7.mdb: NO SE ENCUENTRA");
  QTest::newRow("base que no es un volumen")
      << int(BaseQueNoEsVolumen) << false << 1 << 0 << qint64(0)
      << QStringLiteral("«notas.txt» no es ningún volumen");
  QTest::newRow("contador bajo") << int(ContadorAtrasado) << false << 1 << 0 << qint64(0)
                                 << QStringLiteral("Contador de Documentos: está en 4");
  QTest::newRow("volumen de texto") << int(VolumenDeTexto) << false << 2 << 0 << qint64(0)
                                    << QStringLiteral("Imagen1.mdb: NO SE PUEDE LEER");
  QTest::newRow("páginas sin la primera")
      << int(PaginasSinLaPrimera) << false << 1 << 0 << qint64(0)
      << QStringLiteral("Documento 6: el volumen Imagen0.mdb no tiene su imagen");
  // A roll-over cut after the file was made: above the current volume, named by nobody.
  QTest::newRow("volumen a medio crear") << int(VolumenAMedioCrear) << true << 0 << 0 << qint64(0)
                                         << QStringLiteral("Imagen2.mdb: volumen a medio crear");
}

void TstComprobacion::hallazgos() {
  QFETCH(int, caso);
  QFETCH(bool, sano);
  QFETCH(int, fallos);
  QFETCH(int, huerfanas);
  QFETCH(qint64, bytesHuerfanos);
  QFETCH(QString, enInforme);
  if (EntornoPrueba::EnServidor() && (caso == VolumenDeTexto || caso == VolumenAMedioCrear))
    QSKIP("a volume on the server is a table, not a file");
  ArchivoBase();
  // A document of three pages resolves by its first; its other pages are no orphans.
  Documento(10, QStringLiteral("Imagen0.mdb"));
  for (int pagina = 1; pagina <= 3; ++pagina) Fila(0, 10, pagina, Bytes(400, 10 + pagina));
  switch (Caso(caso)) {
    case Sano: break;
    case HuerfanaSinDocumento: Fila(0, 99, 1, Bytes(700, 99)); break;
    case ImagenCambiadaDeVolumen:
      // A new image of document 1 went into volume 1; the old row stays behind.
      Fila(1, 1, 1, Bytes(3100, 11));
      QVERIFY(Conexion.Ejecutar(QStringLiteral("update documentos set basedocumento='Imagen1.mdb' "
                                               "where iddocumento=1")));
      break;
    case DocumentoSinFila: Documento(6, QStringLiteral("Imagen1.mdb")); break;
    case VolumenPerdido: Documento(6, QStringLiteral("Imagen7.mdb")); break;
    case BaseQueNoEsVolumen: Documento(6, QStringLiteral("notas.txt")); break;
    case ContadorAtrasado:
      QVERIFY(Conexion.Ejecutar(QStringLiteral("update contadores set contador=4")));
      break;
    case VolumenDeTexto:
      bd::SoltarConexiones();
      QVERIFY(Escribir(Volumen(1), "esto no es un volumen\n"));
      break;
    case PaginasSinLaPrimera:
      Documento(6, QStringLiteral("Imagen0.mdb"));
      Fila(0, 6, 2, Bytes(500, 62));
      break;
    case VolumenAMedioCrear:
      QVERIFY(Escribir(RutaVolumenes() + QStringLiteral("Imagen2.mdb"), QByteArray()));
      QVERIFY(Escribir(RutaVolumenes() + QStringLiteral("Imagen3.mdb"), Bytes(700, 3)));
      break;
  }
  const auto antes = Huellas(m_imagenes);
  QList<int> avances;
  const InformeComprobacion r =
      ComprobarArchivo(Conexion, RutaVolumenes(), [&](int porcentaje, const QString&) {
        avances.append(porcentaje);
        return true;
      });
  const QString texto = TextoInforme(r);
  QVERIFY2(r.Completa, qPrintable(texto));
  QCOMPARE(r.Sano(), sano);
  QCOMPARE(r.Fallos(), fallos);
  QCOMPARE(r.Huerfanas.size(), huerfanas);
  QCOMPARE(r.BytesHuerfanos, bytesHuerfanos);
  QVERIFY2(texto.contains(enInforme), qPrintable(texto));
  // The CD-ROM file is named once, with both documents, whatever the letter case.
  QCOMPARE(r.Traspasos.size(), 1);
  QCOMPARE(r.Traspasos.first().Documentos, 2);
  QCOMPARE(r.Documentos, caso == Sano || caso == HuerfanaSinDocumento ||
                                 caso == ImagenCambiadaDeVolumen || caso == ContadorAtrasado ||
                                 caso == VolumenDeTexto || caso == VolumenAMedioCrear
                             ? 6
                             : 7);
  // Progress only moves forward and ends at 100.
  QVERIFY(!avances.isEmpty());
  QCOMPARE(avances.last(), 100);
  QVERIFY(std::is_sorted(avances.cbegin(), avances.cend()));
  // The check only reads.
  QCOMPARE(Huellas(m_imagenes), antes);
}

void TstComprobacion::informeEnLosDosIdiomas() {
  ArchivoBase();
  Fila(0, 99, 1, Bytes(700, 99));
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY(TextoInforme(r).contains(QStringLiteral("Filas de imagen que ningún documento nombra: 1 (700 bytes)")));
  QVERIFY(TextoInforme(r).contains(QStringLiteral("Fichero de CD-ROM DISC1.MDB: 2 documentos")));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  const QString catalan = TextoInforme(r);
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  QVERIFY2(catalan.contains(QStringLiteral("Files d'imatge que cap document no nomena: 1 (700 bytes)")),
           qPrintable(catalan));
  QVERIFY(catalan.contains(QStringLiteral("L'arxiu és correcte.")));
}

// A bit turned over anywhere in a file is found by the check as a damaged or unreadable file,
// nothing is changed by looking, and no image read from a damaged volume is handed on wrong.
void TstComprobacion::bitsCambiadosEnCadaFichero_data() {
  QTest::addColumn<int>("fichero");  // -1 the main database, else a volume
  QTest::addColumn<quint32>("semilla");
  for (quint32 semilla = 1; semilla <= 4; ++semilla) {
    QTest::addRow("principal %u", semilla) << -1 << semilla;
    QTest::addRow("volumen 0 %u", semilla) << 0 << semilla;
    QTest::addRow("volumen 1 %u", semilla) << 1 << semilla;
  }
}

void TstComprobacion::bitsCambiadosEnCadaFichero() {
  QFETCH(int, fichero);
  QFETCH(quint32, semilla);
  if (EntornoPrueba::EnServidor()) QSKIP("the server keeps its own pages");
  ArchivoBase();
  // Rows enough that every file has several pages; none is free, so every page is read.
  for (int i = 20; i < 40; ++i) {
    Documento(i, NombreVolumen(i % 2));
    Fila(i % 2, i, 1, Bytes(9000, quint32(i)));
  }
  const QString ruta = fichero < 0 ? Conexion.Ruta() : Volumen(fichero);
  const QString principal = Conexion.Ruta();
  Conexion.Cerrar();
  bd::SoltarConexiones();
  QByteArray datos = Leer(ruta);
  QVERIFY(datos.size() > 4096);
  QRandomGenerator g(semilla);
  const qsizetype posicion = qsizetype(g.bounded(quint32(datos.size())));
  datos[posicion] = char(datos.at(posicion) ^ char(1 << g.bounded(8)));
  QVERIFY(Escribir(ruta, datos));
  const auto antes = Huellas(m_imagenes);
  const QByteArray principalAntes = Leer(principal);

  bd::Conexion c;
  const bd::Apertura a = c.Abrir(principal);
  InformeComprobacion r;
  if (a == bd::Apertura::Abierta) {
    r = ComprobarArchivo(c, RutaVolumenes());
    c.Cerrar();
    QVERIFY2(!r.Sano(), qPrintable(TextoInforme(r) + QStringLiteral(" byte %1").arg(posicion)));
    bool visto = false;
    for (const FicheroComprobado& f : r.Ficheros)
      if (QFileInfo(f.Ruta).fileName() == QFileInfo(ruta).fileName())
        visto = f.Resultado != FicheroComprobado::Correcto;
    QVERIFY2(visto || !r.Completa, qPrintable(TextoInforme(r)));
  } else {
    // The main database's first page turned over: it no longer opens, which is the message.
    QCOMPARE(fichero, -1);
    QCOMPARE(a, bd::Apertura::NoEsBaseDatos);
  }
  QCOMPARE(Huellas(m_imagenes), antes);
  QCOMPARE(Leer(principal), principalAntes);
  if (fichero >= 0) {
    for (int i = 20; i < 40; ++i) {
      if (i % 2 != fichero) continue;
      QByteArray imagen;
      const LecturaImagen l = LeerImagen(QString::number(i), Volumen(fichero), imagen);
      if (l == LecturaImagen::Leida) QCOMPARE(imagen, Bytes(9000, quint32(i)));
    }
  }
  if (fichero >= 0) QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
}

void TstComprobacion::paradaAMitad() {
  ArchivoBase();
  int llamadas = 0;
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes(),
                                                 [&](int, const QString&) { return ++llamadas < 3; });
  QVERIFY(r.Parada);
  QVERIFY(!r.Completa);
  QVERIFY(!r.Sano());
  QVERIFY(TextoInforme(r).contains(QStringLiteral("Comprobación parada")));
}

void TstComprobacion::borrarHuerfanasRespetaLoQueSeHaceSuyo() {
  ArchivoBase();
  Fila(0, 99, 1, Bytes(700, 99));
  Fila(0, 98, 1, Bytes(800, 98));
  Fila(1, 1, 1, Bytes(900, 97));  // a copy of document 1's image in a volume it does not name
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  QCOMPARE(r.Huerfanas.size(), 3);
  // Between the check and the removal, a save makes the row of 98 its document's image.
  Documento(98, QStringLiteral("Imagen0.mdb"));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update contadores set contador=99")));
  const ResultadoLimpieza l = BorrarFilasHuerfanas(Conexion, RutaVolumenes(), r.Huerfanas);
  QVERIFY2(l.Fallo.isEmpty(), qPrintable(l.Fallo));
  QCOMPARE(l.Filas, 2);
  QCOMPARE(l.Bytes, 1600);
  QCOMPARE(Filas(Volumen(0)).value(98), Bytes(800, 98));
  QVERIFY(!Filas(Volumen(0)).contains(99));
  QCOMPARE(Filas(Volumen(0)).value(1), Bytes(3000, 1));
  QVERIFY(!Filas(Volumen(1)).contains(1));
  const InformeComprobacion despues = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY(despues.Sano());
  QVERIFY(despues.Huerfanas.isEmpty());
}

void TstComprobacion::borrarHuerfanasConBloqueoAjeno() {
  if (EntornoPrueba::EnServidor()) QSKIP("the other workstation here is one of files");
  ArchivoBase();
  Fila(0, 99, 1, Bytes(700, 99));
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  QCOMPARE(r.Huerfanas.size(), 1);
  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_traspaso"),
             {QStringLiteral("retener"), Conexion.Ruta()});
  QVERIFY(otro.waitForReadyRead(10000));
  QCOMPARE(otro.readLine().trimmed(), QByteArray("bloqueado"));
  const ResultadoLimpieza l = BorrarFilasHuerfanas(Conexion, RutaVolumenes(), r.Huerfanas);
  otro.write("\n");
  otro.closeWriteChannel();
  QVERIFY(otro.waitForFinished(10000));
  QVERIFY(l.Ocupado);
  QCOMPARE(l.Filas, 0);
  QVERIFY(Filas(Volumen(0)).contains(99));
  QVERIFY(!Conexion.EnTransaccion());
  // Once the other workstation lets go, the removal goes through.
  const ResultadoLimpieza otraVez = BorrarFilasHuerfanas(Conexion, RutaVolumenes(), r.Huerfanas);
  QCOMPARE(otraVez.Filas, 1);
}

QTEST_MAIN(TstComprobacion)
#include "tst_comprobacion.moc"
