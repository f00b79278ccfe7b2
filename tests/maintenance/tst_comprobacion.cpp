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
#include "app/CopiaOrdenes.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "data/HuellasImagenes.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/ValoresPrueba.h"
#include "support/Ficheros.h"
#include "transfer/Traspaso.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

// A page as this build stores it: the row in its volume and its hash in the main database;
// without the hash, as an archive made before hashes has it.
void Fila(int volumen, qint64 id, qint64 imagen, const QByteArray& datos, bool huella = true) {
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(volumen)), bd::Apertura::Abierta);
  QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, ?, ?)"),
                     {id, imagen, ImagenGuardada(v, id, imagen, datos)}));
  if (huella) QVERIFY(GrabarHuella(Conexion, id, imagen, HuellaDe(datos)));
}

// The files' page size (platform/db/Conexion.cpp states it when a file is opened).
constexpr qint64 PaginaFichero = 16384;

// Turns one bit over in the middle of page `pagina` (from 1) of the file.
void VoltearBit(const QString& ruta, qint64 pagina) {
  QByteArray datos = Leer(ruta);
  const qint64 posicion = (pagina - 1) * PaginaFichero + PaginaFichero / 2;
  QVERIFY(posicion < datos.size());
  datos[posicion] = char(datos.at(posicion) ^ 0x10);
  QVERIFY(Escribir(ruta, datos));
}

qint64 PaginasFichero(const QString& ruta) { return QFileInfo(ruta).size() / PaginaFichero; }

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

// The faults an administrator found, each named by document and page.
enum Fallo {
  BitEnImagen,
  VolumenTruncado,
  VolumenQueFalta,
  VolumenAjeno,
  VolumenAntiguoAjeno,
  VolumenDeOtraClave,
  MarcaEnBlanco,
  MarcaConCarpeta,
  MarcaDeVolumen,
  MarcaDePrincipal,
  MarcaLarga,
  MarcaBuena,
  PaginaAlterada,
  PaginaQueFalta,
};

// A viewer that keeps what it was told to show.
class VisorPrueba : public VisorImagen {
 public:
  bool CargarImagen(const QString&) override { return true; }
  void TextoImagen(const QString& texto) override { Texto = texto; }
  QString Texto;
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
  void fallosPorDocumento_data();
  void fallosPorDocumento();
  void paginaDanadaDeVolumen();
  void paginaDanadaDePrincipal();
  void huellasDesconocidas();
  void identidadDeArchivoAntiguo();
  void compactacionYTraspasoConservanLoSabido();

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
  Fila(0, 99, 1, Bytes(700, 99), false);
  Fila(0, 98, 1, Bytes(800, 98), false);
  // a copy of document 1's image in a volume it does not name
  Fila(1, 1, 1, Bytes(900, 97), false);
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

void TstComprobacion::fallosPorDocumento_data() {
  QTest::addColumn<int>("caso");
  QTest::addColumn<bool>("soloFicheros");
  QTest::addColumn<QStringList>("enInforme");
  QTest::addColumn<QList<qint64>>("protegidas");  // rows no document names, never offered
  QTest::addColumn<int>("salida");                // the exit status of --check
  // The engine reads a bit turned over inside an image as another image, without an error:
  // the page's hash tells it, and the pages' seals that it is damage.
  QTest::newRow("bit en una imagen")
      << int(BitEnImagen) << true
      << QStringList{QStringLiteral("Documento 20, página 1: DAÑADA en el volumen Imagen1.mdb"),
                     QStringLiteral("del fichero no superan la comprobación del cifrado")}
      << QList<qint64>{} << 1;
  QTest::newRow("volumen truncado")
      << int(VolumenTruncado) << true
      << QStringList{QStringLiteral("Imagen1.mdb: NO SE PUEDE LEER"),
                     QStringLiteral("Documento 2: el volumen Imagen1.mdb no se encuentra"),
                     QStringLiteral("Documento 20: el volumen Imagen1.mdb no se encuentra")}
      << QList<qint64>{} << 1;
  QTest::newRow("volumen que falta")
      << int(VolumenQueFalta) << true
      << QStringList{QStringLiteral("Imagen1.mdb: NO SE ENCUENTRA"),
                     QStringLiteral("Documento 2: el volumen Imagen1.mdb no se encuentra"),
                     QStringLiteral("Documento 20: el volumen Imagen1.mdb no se encuentra")}
      << QList<qint64>{} << 1;
  // The same password, as every archive under the old shared key: only the identity tells.
  QTest::newRow("volumen de otro archivo con la misma contraseña")
      << int(VolumenAjeno) << true
      << QStringList{QStringLiteral("Imagen1.mdb: DE OTRO ARCHIVO"),
                     QStringLiteral("Documento 2, página 1: el volumen Imagen1.mdb es DE OTRO "
                                    "ARCHIVO"),
                     QStringLiteral("Documento 20, página 1: el volumen Imagen1.mdb es DE OTRO "
                                    "ARCHIVO")}
      << QList<qint64>{} << 1;
  // An older archive's volume, without an identity, put in place of one this archive marked.
  QTest::newRow("volumen sin identidad de otro archivo")
      << int(VolumenAntiguoAjeno) << true
      << QStringList{QStringLiteral("Imagen1.mdb: no lleva la identidad del archivo, que el resto"),
                     QStringLiteral("Documento 2, página 1: ALTERADA en el volumen Imagen1.mdb"),
                     QStringLiteral("Documento 20: el volumen Imagen1.mdb no tiene su imagen")}
      << QList<qint64>{77} << 1;
  QTest::newRow("volumen de otra clave")
      << int(VolumenDeOtraClave) << true
      << QStringList{QStringLiteral("Imagen1.mdb: NO SE PUEDE LEER"),
                     QStringLiteral("Documento 2: el volumen Imagen1.mdb no se encuentra")}
      << QList<qint64>{} << 1;
  QTest::newRow("marca en blanco")
      << int(MarcaEnBlanco) << false
      << QStringList{QStringLiteral("Documento 6: la marca «$$$» no nombra ningún fichero")}
      << QList<qint64>{6} << 1;
  QTest::newRow("marca con carpeta")
      << int(MarcaConCarpeta) << false
      << QStringList{QStringLiteral("Documento 6: la marca «$$$../discos/D.mdb» no nombra")}
      << QList<qint64>{6} << 1;
  QTest::newRow("marca de un volumen")
      << int(MarcaDeVolumen) << false
      << QStringList{QStringLiteral("Documento 6: la marca «$$$Imagen5.mdb» no nombra")}
      << QList<qint64>{6} << 1;
  QTest::newRow("marca de la base principal")
      << int(MarcaDePrincipal) << false
      << QStringList{QStringLiteral("Documento 6: la marca «$$$bddkarvolenta.MDB» no nombra")}
      << QList<qint64>{6} << 1;
  // The server holds BaseDocumento to its declared size.
  QTest::newRow("marca demasiado larga")
      << int(MarcaLarga) << true << QStringList{QStringLiteral("Documento 6: la marca «$$$xxx")}
      << QList<qint64>{6} << 1;
  QTest::newRow("marca buena") << int(MarcaBuena) << false
                               << QStringList{QStringLiteral("El archivo es correcto.")}
                               << QList<qint64>{6} << 0;
  QTest::newRow("página alterada")
      << int(PaginaAlterada) << false
      << QStringList{QStringLiteral("Documento 1, página 1: ALTERADA en el volumen Imagen0.mdb")}
      << QList<qint64>{} << 1;
  QTest::newRow("página que falta")
      << int(PaginaQueFalta) << false
      << QStringList{QStringLiteral("Documento 10, página 3: NO SE ENCUENTRA en el volumen "
                                    "Imagen0.mdb")}
      << QList<qint64>{} << 1;
}

void TstComprobacion::fallosPorDocumento() {
  QFETCH(int, caso);
  QFETCH(bool, soloFicheros);
  QFETCH(QStringList, enInforme);
  QFETCH(QList<qint64>, protegidas);
  QFETCH(int, salida);
  if (EntornoPrueba::EnServidor() && soloFicheros) QSKIP("a volume on the server is a table");
  ArchivoBase();
  Documento(10, QStringLiteral("Imagen0.mdb"));
  for (int pagina = 1; pagina <= 3; ++pagina) Fila(0, 10, pagina, Bytes(400, 10 + pagina));
  // A page of several of the volume's pages, written last: the file's last page is its own.
  Documento(20, QStringLiteral("Imagen1.mdb"));
  Fila(1, 20, 1, Bytes(100000, 20));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update contadores set contador=21")));
  const QString marcas[] = {QStringLiteral("$$$"), QStringLiteral("$$$../discos/D.mdb"),
                            QStringLiteral("$$$Imagen5.mdb"), QStringLiteral("$$$bddkarvolenta.MDB"),
                            QStringLiteral("$$$") + QString(98, QLatin1Char('x')),
                            QStringLiteral("$$$DISC2.MDB")};
  switch (Fallo(caso)) {
    case BitEnImagen:
      bd::SoltarConexiones();
      VoltearBit(Volumen(1), PaginasFichero(Volumen(1)));
      break;
    case VolumenTruncado: {
      bd::SoltarConexiones();
      QFile f(Volumen(1));
      QVERIFY(f.resize(f.size() - PaginaFichero));
      break;
    }
    case VolumenQueFalta:
      bd::SoltarConexiones();
      QVERIFY(QFile::remove(Volumen(1)));
      break;
    case VolumenAntiguoAjeno: {
      QVERIFY(CrearVolumenImagen(Volumen(1), QString()));
      bd::Conexion v;
      QCOMPARE(v.Abrir(Volumen(1)), bd::Apertura::Abierta);
      for (const qint64 id : {2, 77})
        QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                           {id, Bytes(700, quint32(id))}));
      break;
    }
    case VolumenAjeno: {
      // Another archive's volume, made by this build under the same password, with rows for
      // the same codes: it opens, and its rows look like this archive's pages.
      QVERIFY(CrearVolumenImagen(Volumen(1), QString::fromLatin1(bd::cifrado::SalNueva().toHex())));
      bd::Conexion v;
      QCOMPARE(v.Abrir(Volumen(1)), bd::Apertura::Abierta);
      for (const qint64 id : {2, 20, 77})
        QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                           {id, Bytes(700, quint32(id))}));
      v.Cerrar();
      // The document screen does not show its pages as this archive's.
      QByteArray datos;
      QCOMPARE(LeerImagen(QStringLiteral("2"), Volumen(1), datos), LecturaImagen::Ajena);
      QVERIFY(datos.isEmpty());
      VisorPrueba visor;
      QVERIFY(!LoadImagen(QStringLiteral("2"), Volumen(1), false, &visor));
      QCOMPARE(visor.Texto, Traduccion.SustMen(308, 42));
      break;
    }
    case VolumenDeOtraClave: {
      bd::SoltarConexiones();
      QVERIFY(QFile::remove(Volumen(1)));
      bd::Conexion v;
      QCOMPARE(v.Crear(Volumen(1), bd::cifrado::DerivarLlave(QStringLiteral("otra frase"),
                                                              bd::cifrado::SalNueva())),
               bd::Apertura::Abierta);
      QVERIFY(v.Ejecutar(QStringLiteral("create table imgpedidos (iddocumento integer, idimagen "
                                        "integer, datos blob)")));
      break;
    }
    case MarcaEnBlanco:
    case MarcaConCarpeta:
    case MarcaDeVolumen:
    case MarcaDePrincipal:
    case MarcaLarga:
    case MarcaBuena:
      // The images left behind in a volume by a transfer cut short: its marker protects them.
      Documento(6, marcas[caso - MarcaEnBlanco]);
      Fila(0, 6, 1, Bytes(600, 6));
      break;
    case PaginaAlterada: {
      bd::Conexion v;
      QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
      QVERIFY(v.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=1"),
                         {ImagenGuardada(v, 1, 1, Bytes(3000, 555))}));
      break;
    }
    case PaginaQueFalta: {
      bd::Conexion v;
      QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
      QVERIFY(v.Ejecutar(
          QStringLiteral("delete from imgpedidos where iddocumento=10 and idimagen=3")));
      break;
    }
  }
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  const QString texto = TextoInforme(r);
  QVERIFY2(r.Completa, qPrintable(texto));
  QVERIFY2(r.Sano() == (salida == 0), qPrintable(texto));
  for (const QString& linea : enInforme) QVERIFY2(texto.contains(linea), qPrintable(texto));
  // Only the documents the fault touches are named.
  const QList<qint64> tocados = caso == VolumenQueFalta || caso == VolumenAjeno ||
                                        caso == VolumenAntiguoAjeno ||
                                        caso == VolumenDeOtraClave || caso == VolumenTruncado
                                    ? QList<qint64>{2, 20}
                                : caso == BitEnImagen                            ? QList<qint64>{20}
                                : caso == PaginaAlterada                         ? QList<qint64>{1}
                                : caso == PaginaQueFalta                         ? QList<qint64>{10}
                                : caso == MarcaBuena                             ? QList<qint64>{}
                                                                                 : QList<qint64>{6};
  QSet<qint64> nombrados;
  for (const PaginaConFallo& p : r.Paginas) nombrados.insert(p.IdDocumento);
  for (const DocumentoSinImagen& d : r.SinImagen) nombrados.insert(d.IdDocumento);
  QCOMPARE(nombrados, QSet<qint64>(tocados.cbegin(), tocados.cend()));
  for (const FilaHuerfana& h : r.Huerfanas)
    QVERIFY2(!protegidas.contains(h.IdDocumento) && h.IdDocumento != 77, qPrintable(texto));
  QCOMPARE(r.FilasProtegidas, qint64(protegidas.size()));
  if (EntornoPrueba::EnServidor()) return;
  // The command line says the same, and its exit status tells a sound archive from a faulty one.
  QCOMPARE(ComprobarDesdeOrdenes(), salida);
}

// A bit turned over in each page of a volume in turn: every document whose page the document
// screen can no longer read is named, with its page, and no other.
void TstComprobacion::paginaDanadaDeVolumen() {
  if (EntornoPrueba::EnServidor()) QSKIP("the server keeps its own pages");
  for (int i = 100; i < 260; ++i) {
    Documento(i, QStringLiteral("Imagen0.mdb"));
    Fila(0, i, 1, Bytes(1500, quint32(i)));
  }
  bd::SoltarConexiones();
  const QByteArray sano = Leer(Volumen(0));
  const qint64 paginas = PaginasFichero(Volumen(0));
  QVERIFY(paginas > 10);
  int conDocumentos = 0;
  for (qint64 p = 2; p <= paginas; ++p) {
    QVERIFY(Escribir(Volumen(0), sano));
    VoltearBit(Volumen(0), p);
    bd::SoltarConexiones();
    QSet<qint64> ilegibles;
    for (int i = 100; i < 260; ++i) {
      QByteArray datos;
      if (LeerImagen(QString::number(i), Volumen(0), datos) != LecturaImagen::Leida)
        ilegibles.insert(i);
    }
    bd::SoltarConexiones();
    const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
    const QString texto = TextoInforme(r);
    QVERIFY2(!r.Sano(), qPrintable(QStringLiteral("page %1\n").arg(p) + texto));
    QSet<qint64> nombrados;
    for (const PaginaConFallo& f : r.Paginas) {
      QCOMPARE(f.Causa, PaginaConFallo::Danada);
      nombrados.insert(f.IdDocumento);
      QVERIFY(texto.contains(QStringLiteral("Documento %1, página 1: DAÑADA").arg(f.IdDocumento)));
    }
    QVERIFY2(ilegibles.isEmpty() || nombrados == ilegibles,
             qPrintable(QStringLiteral("page %1\n").arg(p) + texto));
    // What the screen still reads is sound; a page the screen reads is named only when the
    // table's own scan lost it (its leaf is damaged but the index still leads elsewhere).
    QVERIFY(r.Huerfanas.isEmpty());
    if (!ilegibles.isEmpty()) ++conDocumentos;
  }
  QVERIFY(conDocumentos > 0);
  QVERIFY(Escribir(Volumen(0), sano));
}

// A bit turned over in each page of the main database in turn: the documents whose records
// cannot be read are named by their pages in the volumes, the codes the engine cannot read
// are listed, and no row of theirs is offered for removal.
void TstComprobacion::paginaDanadaDePrincipal() {
  if (EntornoPrueba::EnServidor()) QSKIP("the server keeps its own pages");
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 700)")));
  for (int i = 1; i < 700; ++i) {
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (?, ?, 1, 'Imagen0.mdb')"),
        {i, QString(140, QChar(u'a' + i % 26))}));
  }
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QVERIFY(v.IniciarTransaccion());
    for (int i = 1; i < 700; ++i)
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                         {i, Bytes(64, quint32(i))}));
    QVERIFY(v.Confirmar());
  }
  const QString ruta = Conexion.Ruta();
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const QByteArray sano = Leer(ruta);
  const qint64 paginas = PaginasFichero(ruta);
  int rastreadas = 0;
  for (qint64 p = 2; p <= paginas; ++p) {
    QVERIFY(Escribir(ruta, sano));
    QFile::remove(ruta + QStringLiteral("-journal"));
    VoltearBit(ruta, p);
    bd::Conexion c;
    if (c.Abrir(ruta) != bd::Apertura::Abierta) continue;
    // Each record looked up on a connection of its own: a failed read leaves nothing behind
    // for the next.
    QSet<qint64> ilegibles;
    for (int i = 1; i < 700; ++i) {
      bool ok = false;
      c.Escalar(QStringLiteral("select basedocumento from documentos where iddocumento=?"), {i},
                &ok);
      if (ok) continue;
      bd::Conexion sola;
      sola.Abrir(ruta);
      sola.Escalar(QStringLiteral("select basedocumento from documentos where iddocumento=?"),
                   {i}, &ok);
      if (!ok) ilegibles.insert(i);
    }
    c.Cerrar();
    QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
    const InformeComprobacion r = ComprobarArchivo(c, RutaVolumenes());
    const QString texto = TextoInforme(r);
    QVERIFY2(!r.Sano(), qPrintable(QStringLiteral("page %1\n").arg(p) + texto));
    QSet<qint64> nombrados;
    for (const RegistroIlegible& d : r.DocumentosIlegibles) {
      nombrados.insert(d.IdDocumento);
      QVERIFY(texto.contains(
          QStringLiteral("Documento %1: su registro no se puede leer").arg(d.IdDocumento)));
    }
    // Every document named is one whose record the engine cannot find; one it cannot find by
    // its code but whose record a scan of the table still read (a key kept in the damaged
    // page's parent) is not named, and lies outside the codes said to be unreadable.
    QVERIFY2(ilegibles.contains(nombrados), qPrintable(texto));
    for (const qint64 i : ilegibles) {
      if (nombrados.contains(i)) continue;
      for (const TramoIlegible& t : r.RegistrosIlegibles)
        QVERIFY2(i < t.Desde || i > t.Hasta, qPrintable(QString::number(i) + texto));
    }
    QVERIFY(ilegibles.size() - nombrados.size() <= 2);
    // A record that cannot be read may be any row's: nothing is offered for removal.
    QVERIFY2(r.Huerfanas.isEmpty(), qPrintable(texto));
    if (!ilegibles.isEmpty()) {
      ++rastreadas;
      QVERIFY(texto.contains(QStringLiteral("no se pueden leer los registros de los códigos")));
      QVERIFY(texto.contains(QStringLiteral("Códigos que faltan en Documentos hasta el contador 700")));
    }
    c.Cerrar();
  }
  QVERIFY(rastreadas > 0);
  QVERIFY(Escribir(ruta, sano));
  QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
}

// An archive made before hashes: its pages are not yet known; the check, asked to, records
// what it read sound, once, and from then on tells an altered page.
void TstComprobacion::huellasDesconocidas() {
  Documento(1, QStringLiteral("Imagen0.mdb"));
  Fila(0, 1, 1, Bytes(3000, 1), false);
  Documento(2, QStringLiteral("Imagen0.mdb"));
  Fila(0, 2, 1, Bytes(3000, 2), false);
  Fila(0, 2, 2, Bytes(3000, 3), false);
  const InformeComprobacion mirada = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY(mirada.Sano());
  QCOMPARE(mirada.SinHuella, 3);
  QCOMPARE(mirada.HuellasNuevas, 0);
  QVERIFY(TextoInforme(mirada).contains(QStringLiteral("Páginas sin huella guardada, aún no "
                                                        "conocidas: 3")));
  const InformeComprobacion primera = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
  QVERIFY(primera.Sano());
  QCOMPARE(primera.HuellasNuevas, 3);
  QVERIFY(TextoInforme(primera).contains(QStringLiteral("con su huella ahora guardada: 3")));
  const InformeComprobacion segunda = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
  QCOMPARE(segunda.HuellasNuevas, 0);
  QCOMPARE(segunda.SinHuella, 0);
  QCOMPARE(segunda.PaginasLeidas, 3);
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=2 and "
                                      "idimagen=2"),
                       {ImagenGuardada(v, 2, 2, Bytes(3000, 4))}));
  }
  const InformeComprobacion tercera = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
  QVERIFY(!tercera.Sano());
  QCOMPARE(tercera.Paginas.size(), 1);
  QCOMPARE(tercera.Paginas.first().IdDocumento, 2);
  QCOMPARE(tercera.Paginas.first().Pagina, 2);
  QCOMPARE(tercera.Paginas.first().Causa, PaginaConFallo::Alterada);
  // A save records the hash of what it stores, and a deleted document's hashes go with it.
  const QString fichero = m_entorno->Carpeta() + QStringLiteral("/pagina.jpg");
  QVERIFY(Escribir(fichero, Bytes(2500, 9)));
  QString nombre;
  QVERIFY(Conexion.Bloquear());
  QVERIFY(GrabarPaginas(QStringLiteral("2"), nombre, false, {fichero}));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update documentos set basedocumento=? where "
                                           "iddocumento=2"),
                            {nombre}));
  QVERIFY(Conexion.Confirmar());
  const InformeComprobacion cuarta = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
  QVERIFY2(cuarta.Sano(), qPrintable(TextoInforme(cuarta)));
  QCOMPARE(cuarta.HuellasNuevas, 0);
}

// An archive made before identities gets one at its start, and its volumes with it; a volume
// made afterwards carries it from its making, and another archive's keeps its own.
void TstComprobacion::identidadDeArchivoAntiguo() {
  if (EntornoPrueba::EnServidor()) QSKIP("a server's volumes are its own tables");
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from pargenerales where idpar in (1004, 1005)")));
  bd::SoltarConexiones();
  // Its volumes as an older build made them, without an identity.
  for (const int k : {0, 1}) {
    QVERIFY(QFile::remove(Volumen(k)));
    QVERIFY(CrearVolumenImagen(Volumen(k), QString()));
  }
  const QString otra = QString::fromLatin1(bd::cifrado::SalNueva().toHex());
  QVERIFY(CrearVolumenImagen(Volumen(2), otra));
  const auto identidad = [](int k) {
    bd::Conexion v;
    v.Abrir(Volumen(k));
    return LeerIdentidadVolumen(v);
  };
  QCOMPARE(identidad(1), QString());
  QVERIFY(PrepararIdentidad(Conexion, RutaVolumenes()));
  const QString propia = LeerIdentidadArchivo(Conexion);
  QCOMPARE(propia.size(), 32);
  QCOMPARE(identidad(0), propia);
  QCOMPARE(identidad(1), propia);
  QCOMPARE(identidad(2), otra);
  QCOMPARE(LeerParametro(ParVolumenesMarcados), QStringLiteral("1"));
  // A second start finds it done and changes nothing.
  QVERIFY(PrepararIdentidad(Conexion, RutaVolumenes()));
  QCOMPARE(LeerIdentidadArchivo(Conexion), propia);
  QVERIFY(CrearVolumenImagen(Volumen(3)));
  QCOMPARE(identidad(3), propia);
}

// A compaction leaves a volume's bytes and its identity as they were, and a transfer to a
// CD-ROM file moves the pages without touching their hashes: the check knows them all after.
void TstComprobacion::compactacionYTraspasoConservanLoSabido() {
  if (EntornoPrueba::EnServidor()) QSKIP("the server compacts its own tables");
  ArchivoBase();
  for (int i = 30; i < 40; ++i) {
    Documento(i, QStringLiteral("Imagen0.mdb"));
    Fila(0, i, 1, Bytes(20000, quint32(i)));
  }
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update contadores set contador=40")));
  bd::SoltarConexiones();
  const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/trabajo");
  QVERIFY(QDir().mkpath(carpeta));
  QCOMPARE(CompactarFichero(Volumen(0), carpeta).Estado, EstadoCompactacion::Compactada);
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QCOMPARE(LeerIdentidadVolumen(v), LeerIdentidadArchivo(Conexion));
  }
  InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY2(r.Sano(), qPrintable(TextoInforme(r)));
  QCOMPARE(r.SinHuella, 0);

  // Documents 30 to 39 to a transfer file, which carries the archive's identity.
  QList<DocumentoTraspaso> documentos;
  QVERIFY(DocumentosATraspasar({}, documentos));
  documentos.removeIf([](const DocumentoTraspaso& d) { return d.IdDocumento < 30; });
  const QString disco = m_entorno->Carpeta() + QStringLiteral("/DISCO3.mdb");
  QVERIFY(CrearVolumenImagen(disco));
  QCOMPARE(CopiarDocumentos(documentos, disco).Estado, EstadoCopia::Copiado);
  QVERIFY(!ApuntaNewBDD(documentos, NombreFichero(disco)).Error);
  {
    bd::Conexion d;
    QCOMPARE(d.Abrir(disco), bd::Apertura::Abierta);
    QCOMPARE(LeerIdentidadVolumen(d), LeerIdentidadArchivo(Conexion));
  }
  QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from HuellasImagenes where "
                                           "IdDocumento between 30 and 39"))
               .toLongLong(),
           10);
  r = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY2(r.Sano(), qPrintable(TextoInforme(r)));
  QVERIFY(TextoInforme(r).contains(QStringLiteral("Fichero de CD-ROM DISCO3.mdb: 10 documentos")));
}

QTEST_MAIN(TstComprobacion)
#include "tst_comprobacion.moc"
