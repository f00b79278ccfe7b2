// Nothing lost when the program is killed or fed damaged input.
//
// A second process (proc_fiabilidad) does the work and is killed with SIGKILL at a random
// moment: saving documents across a volume roll-over, transferring documents to a CD-ROM file,
// compacting a volume, backing the archive up, restoring a backup, changing the archive's key,
// moving the archive between files and a server. After every kill the
// archive's check must find no fault (orphan rows are no fault), every document the process
// reported saved must be there with its image byte for byte, a compacted file must be the
// original or the complete copy, a restore cut short must be finished by restoring again, and
// after a change of key cut short every file must open with one of the two keys and a second
// run must finish the change.
// Damaged input (broken image files, bits turned over in each database file, a volume that is
// a text file) must give a clear message, no crash, and change nothing else.
//
// KARVOLENTA_MUERTES sets the kills per scenario (a few by default, for CI; hundreds by hand),
// KARVOLENTA_SEMILLA the random seed (printed, to repeat a run). The counts are printed at the
// end.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>
#include <memory>

#include "app/MTrasladar.h"
#include "app/ModuloMain.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "documents/Adquisicion.h"
#include "documents/ImagenJpeg.h"
#include "documents/VisorDocumento.h"
#include "maintenance/CambioClave.h"
#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "support/ServidorPrueba.h"
#include "transfer/MudanzaArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

qsizetype TamanoImagen(qint64 codigo) { return 20000 + qsizetype(codigo * 7919 % 40000); }

int Muertes() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("KARVOLENTA_MUERTES", &ok);
  return ok && n > 0 ? n : 3;
}

quint32 Semilla() {
  bool ok = false;
  // The whole unsigned range: a printed seed above 2^31 must repeat its run too.
  const quint32 s = qEnvironmentVariable("KARVOLENTA_SEMILLA").toUInt(&ok);
  return ok ? s : QRandomGenerator::global()->generate();
}

QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

QByteArray Sha(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

// What one scenario's kills came to.
struct Cuenta {
  int Muertes = 0;      // the process was still working when killed
  int Terminados = 0;   // it had finished before the moment came
  int Fallos = 0;       // faults the check found after a kill
  int Huerfanas = 0;    // orphan rows found (no fault)
};
QMap<QString, Cuenta> Cuentas;

// The child process, started and killed at a random moment after it said it is ready.
class Hijo {
 public:
  Hijo(const QStringList& argumentos) {
    m_p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_fiabilidad"));
    m_p.setArguments(argumentos);
    // A child that cannot find the archive's key asks for it on its input: there it finds none
    // and says why, instead of waiting for an answer nobody gives.
    m_p.setStandardInputFile(QProcess::nullDevice());
    m_p.start();
  }
  ~Hijo() {
    if (m_p.state() != QProcess::NotRunning) {
      m_p.kill();
      m_p.waitForFinished();
    }
  }
  bool Listo() {
    while (!m_lineas.contains(QStringLiteral("listo"))) {
      if (!m_p.waitForReadyRead(20000)) {
        qWarning().noquote() << m_p.errorString() << m_p.readAllStandardError();
        return false;
      }
      Leer();
    }
    return true;
  }
  // Kills it after `ms`; true when it was still running then.
  bool MatarTras(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && m_p.state() == QProcess::Running) {
      m_p.waitForReadyRead(qMax<qint64>(1, ms - t.elapsed()));
      Leer();
    }
    const bool vivo = m_p.state() == QProcess::Running;
    m_p.kill();
    m_p.waitForFinished(10000);
    Leer();
    m_errores = QString::fromUtf8(m_p.readAllStandardError());
    return vivo;
  }
  const QStringList& Lineas() const { return m_lineas; }
  QString Errores() const { return m_errores; }
  int Codigo() const { return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1; }

 private:
  void Leer() {
    m_resto += m_p.readAllStandardOutput();
    for (qsizetype i; (i = m_resto.indexOf('\n')) >= 0;) {
      m_lineas.append(QString::fromUtf8(m_resto.left(i)));
      m_resto.remove(0, i + 1);
    }
  }
  QProcess m_p;
  QByteArray m_resto;
  QStringList m_lineas;
  QString m_errores;
};

}  // namespace

class TstFiabilidad : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();
  void guardarConCambioDeVolumen();
  void traspasoACdrom();
  void compactarVolumen();
  void copiaDeSeguridad();
  void restauracionCortada();
  void restauracionRepetida();
  void cambioDeClaveCortado();
  void ficheroDeImagenDanado_data();
  void ficheroDeImagenDanado();
  void volumenSustituidoPorTexto();
  void mudanzaCortada();

 private:
  // The check after a kill: no fault, the counts kept.
  void Comprobar(const QString& escenario);
  void Archivo(int documentos, int tamano);
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_imagenes;
  QRandomGenerator m_azar;
};

void TstFiabilidad::initTestCase() {
  const quint32 semilla = Semilla();
  m_azar.seed(semilla);
  qInfo("fiabilidad: semilla %u, %d muertes por escenario", semilla, Muertes());
}

void TstFiabilidad::init() {
  // Each scenario's archive under the run's passphrase, which its children know: the change of
  // key leaves this process holding whichever key its last kill left current.
  RestaurarFrasePrueba();
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(m_imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'a')")));
}

void TstFiabilidad::cleanup() {
  bd::SoltarConexiones();
  m_entorno.reset();
  LimpiarErrorEjecucion();
}

void TstFiabilidad::cleanupTestCase() {
  for (auto c = Cuentas.cbegin(); c != Cuentas.cend(); ++c)
    qInfo("fiabilidad: %s: %d muertes, %d terminados antes, %d fallos, %d filas huérfanas",
          qPrintable(c.key()), c->Muertes, c->Terminados, c->Fallos, c->Huerfanas);
}

void TstFiabilidad::Comprobar(const QString& escenario) {
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  Cuentas[escenario].Fallos += r.Fallos();
  Cuentas[escenario].Huerfanas += int(r.Huerfanas.size());
  if (!r.Sano()) {
    // The whole report: a failure's message is cut short.
    for (const QString& l : TextoInforme(r).split(QLatin1Char('\n')))
      if (!l.contains(QStringLiteral(": correcto"))) qWarning().noquote() << l;
  }
  QVERIFY(r.Sano());
}

// Documents with images in volumes 0 and 1, through the store the program uses.
void TstFiabilidad::Archivo(int documentos, int tamano) {
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("1")));
  for (int i = 1; i <= documentos; ++i) {
    const int k = i % 2;
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (?, 'doc', 1, ?)"),
        {i, NombreVolumen(k)}));
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(k)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                       {i, Bytes(tamano, quint32(i))}));
  }
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', ?)"),
                            {documentos + 1}));
}

void TstFiabilidad::guardarConCambioDeVolumen() {
  // A small limit: the series rolls over every few documents.
  QVERIFY(GrabarParametro(1002, QStringLiteral("150000")));
  const QString temporal = m_entorno->Carpeta() + QStringLiteral("/entrada");
  QVERIFY(QDir().mkpath(temporal));
  QSet<qint64> guardados;
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    Hijo hijo({QStringLiteral("guardar"), Conexion.Ruta(), temporal});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(50, 700)));
    QVERIFY2(vivo, qPrintable(hijo.Errores()));
    ++Cuentas[QStringLiteral("guardar")].Muertes;
    for (const QString& l : hijo.Lineas())
      if (l.startsWith(QStringLiteral("guardado "))) guardados.insert(l.mid(9).toLongLong());
    Comprobar(QStringLiteral("guardar"));
    for (const qint64 codigo : std::as_const(guardados)) {
      bool ok = false;
      const QString base = Conexion.Escalar(QStringLiteral("select basedocumento from documentos "
                                                           "where iddocumento=?"),
                                            {codigo}, &ok)
                               .toString();
      QVERIFY(ok);
      QByteArray imagen;
      QCOMPARE(LeerImagen(QString::number(codigo), LocalizarVolumen(RutaVolumenes() + base), imagen),
               LecturaImagen::Leida);
      QCOMPARE(Sha(imagen), Sha(Bytes(TamanoImagen(codigo), quint32(codigo))));
    }
  }
  // The series did roll over while the process was being killed.
  QVERIFY2(LeerParametro(1001).toInt() >= 1, qPrintable(LeerParametro(1001)));
  QVERIFY(!guardados.isEmpty());
}

void TstFiabilidad::traspasoACdrom() {
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    cleanup();
    init();
    Archivo(60, 40000);
    const QString cd = m_entorno->Carpeta() + QStringLiteral("/cd/DISCO.mdb");
    QVERIFY(QDir().mkpath(QFileInfo(cd).absolutePath()));
    Hijo hijo({QStringLiteral("traspasar"), Conexion.Ruta(), cd});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(0, 400)));
    Cuenta& cuenta = Cuentas[QStringLiteral("traspaso")];
    ++(vivo ? cuenta.Muertes : cuenta.Terminados);
    if (!vivo) QVERIFY2(hijo.Codigo() == 0, qPrintable(hijo.Errores()));
    Comprobar(QStringLiteral("traspaso"));
    // Each image is where its document says: its volume, or the CD-ROM file.
    const auto enCd = Filas(cd);
    bd::Consulta c = Conexion.Seleccionar(
        QStringLiteral("select iddocumento, basedocumento from documentos order by 1"));
    int movidos = 0;
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      const qint64 codigo = c.Valor(0).toLongLong();
      const QString base = c.Valor(1).toString();
      QByteArray imagen;
      if (base.startsWith(QStringLiteral("$$$"))) {
        ++movidos;
        imagen = enCd.value(codigo);
      } else {
        QCOMPARE(LeerImagen(QString::number(codigo), LocalizarVolumen(RutaVolumenes() + base), imagen),
                 LecturaImagen::Leida);
      }
      QCOMPARE(Sha(imagen), Sha(Bytes(40000, quint32(codigo))));
    }
    QVERIFY(c.Valida());
    if (!vivo) QCOMPARE(movidos, 60);
  }
}

void TstFiabilidad::compactarVolumen() {
  Archivo(80, 30000);
  // Free space for the compaction to drop.
  {
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento > 40")));
  }
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento > 40 and "
                                           "iddocumento % 2 = 0")));
  const auto filas = Filas(Volumen(0));
  int originales = 0, copias = 0;
  QByteArray anterior = Sha(Leer(Volumen(0)));
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    Hijo hijo({QStringLiteral("compactar"), Volumen(0), m_imagenes});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(20, 600)));
    QVERIFY2(vivo, qPrintable(hijo.Errores()));
    ++Cuentas[QStringLiteral("compactar")].Muertes;
    bd::SoltarConexiones();
    // The file is the one it was before this kill or a whole compacted copy of it.
    const QByteArray ahora = Sha(Leer(Volumen(0)));
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
    QCOMPARE(v.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    v.Cerrar();
    QCOMPARE(Filas(Volumen(0)), filas);
    ++(ahora == anterior ? originales : copias);
    anterior = ahora;
    Comprobar(QStringLiteral("compactar"));
  }
  qInfo("fiabilidad: compactar: %d veces el original, %d veces la copia entera", originales, copias);
}

void TstFiabilidad::copiaDeSeguridad() {
  Archivo(40, 60000);
  const QString copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  const QString principal = Conexion.Ruta();
  QSet<QString> vistas;  // backups already verified: each is verified once
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    Hijo hijo({QStringLiteral("copiar"), principal, copias});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(20, 800)));
    QVERIFY2(vivo, qPrintable(hijo.Errores()));
    ++Cuentas[QStringLiteral("copia")].Muertes;
    Comprobar(QStringLiteral("copia"));
    // Every backup that took its final name is whole; a cut one never took it.
    for (const QString& n : QDir(copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QString carpeta = QDir(copias).filePath(n);
      if (n.endsWith(SufijoParcial) || vistas.contains(n)) continue;
      vistas.insert(n);
      QList<EntradaManifiesto> entradas;
      QVERIFY2(LeerManifiesto(carpeta, entradas), qPrintable(carpeta));
      for (const EntradaManifiesto& e : entradas)
        QCOMPARE(HuellaFichero(QDir(carpeta).filePath(e.Fichero)), e.Sha256);
    }
  }
  // What a cut backup left is cleared by the next one: at most the last kill's folder is there.
  QVERIFY(QDir(copias).entryList({QStringLiteral("*") + SufijoParcial}, QDir::Dirs).size() <= 1);
  // The latest whole backup restores into an archive of its own that is sound.
  const QString ultima = UltimaCopia(copias);
  if (ultima.isEmpty()) QSKIP("no backup finished before the kills");
  const QString otro = m_entorno->Carpeta() + QStringLiteral("/restaurado");
  QVERIFY(QDir().mkpath(otro));
  const ResultadoRestauracion r =
      RestaurarCopia(ultima, QDir(otro).filePath(NombreFicheroBDD), PonerBarra(otro));
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
}

void TstFiabilidad::cambioDeClaveCortado() {
  Archivo(30, 60000);
  const QString principal = Conexion.Ruta();
  const QString otraFrase = QStringLiteral("una altra clau de l'oficina per a la prova");
  const bd::cifrado::Llave propia = bd::cifrado::LlaveActual();
  const bd::cifrado::Llave otra = bd::cifrado::DerivarLlave(otraFrase, propia.Sal);
  QVERIFY(propia.Valida() && otra.Valida());
  QMap<qint64, QByteArray> imagenes;
  for (int k = 0; k < 2; ++k) imagenes.insert(Filas(Volumen(k)));
  Conexion.Cerrar();
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    Hijo hijo({QStringLiteral("cambiar-clave"), principal, otraFrase});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(20, 900)));
    QVERIFY2(vivo, qPrintable(hijo.Errores()));
    ++Cuentas[QStringLiteral("clave")].Muertes;
    bd::SoltarConexiones();
    // Every file opens with one key or the other, each of them alone.
    for (const QString& f : {principal, Volumen(0), Volumen(1)})
      QVERIFY2(AbreSoloCon(f, propia) != AbreSoloCon(f, otra), qPrintable(f));
    // A second run finishes what the kill left.
    bd::cifrado::OlvidarLlaves();
    bd::cifrado::AnadirLlaveConocida(propia);
    bd::cifrado::AnadirLlaveConocida(otra);
    bd::cifrado::Llave actual;
    bool pendiente = false;
    {
      bd::Conexion p;
      QCOMPARE(p.Abrir(principal), bd::Apertura::Abierta);
      actual = p.LlaveFichero();
      pendiente = HayCambioClavePendiente(p);
    }
    bd::cifrado::PonerLlaveActual(actual);
    if (pendiente) {
      const ResultadoCambioClave r = ReanudarCambioClave(principal, RutaVolumenes());
      QVERIFY2(r.Hecho, qPrintable(r.Informe));
      actual = bd::cifrado::LlaveActual();
    }
    // Nothing lost, and the archive wholly under one key.
    QMap<qint64, QByteArray> ahora;
    for (int k = 0; k < 2; ++k) ahora.insert(Filas(Volumen(k)));
    QCOMPARE(ahora, imagenes);
    for (const QString& f : {principal, Volumen(0), Volumen(1)}) {
      bd::Conexion c;
      QCOMPARE(c.Abrir(f), bd::Apertura::Abierta);
      QVERIFY2(c.LlaveFichero() == actual, qPrintable(f));
    }
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    Comprobar(QStringLiteral("clave"));
    Conexion.Cerrar();
  }
  QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
}

// A restore killed at any point, even while it swaps the files, is finished by restoring again:
// the archive is then the backup's, sound, whatever the cut one left behind.
void TstFiabilidad::restauracionCortada() {
  Archivo(20, 60000);
  const QString copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  const QString principal = Conexion.Ruta();
  const auto codigos = [] {
    QList<qint64> r;
    bd::Consulta c = Conexion.Seleccionar(QStringLiteral("select iddocumento from documentos order by 1"));
    for (; c.Valida() && !c.Fin(); c.Siguiente()) r.append(c.Valor(0).toLongLong());
    return r;
  };
  const ResultadoCopiaSeguridad a = HacerCopiaSeguridad(principal, RutaVolumenes(), copias);
  QVERIFY2(a.Hecha, qPrintable(a.Informe));
  const QList<qint64> enA = codigos();
  // The second backup has a volume more and other documents.
  QVERIFY(CrearVolumenImagen(Volumen(2)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento <= 5")));
  for (int i = 21; i <= 30; ++i) {
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (?, 'doc', 1, ?)"),
        {i, NombreVolumen(2)}));
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(2)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                       {i, Bytes(60000, quint32(i))}));
  }
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("update contadores set contador = 31 where nomtabla = 'Documentos'")));
  const ResultadoCopiaSeguridad b = HacerCopiaSeguridad(principal, RutaVolumenes(), copias);
  QVERIFY2(b.Hecha, qPrintable(b.Informe));
  const QList<qint64> enB = codigos();
  Conexion.Cerrar();
  bd::SoltarConexiones();
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    Hijo hijo({QStringLiteral("restaurar"), principal, a.Carpeta, b.Carpeta});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(5, 600)));
    QVERIFY2(vivo, qPrintable(hijo.Errores()));
    ++Cuentas[QStringLiteral("restauracion")].Muertes;
    const bool deA = muerte % 2 == 0;
    const ResultadoRestauracion r =
        RestaurarCopia(deA ? a.Carpeta : b.Carpeta, principal, RutaVolumenes());
    if (!r.Hecha) ++Cuentas[QStringLiteral("restauracion")].Fallos;
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    QCOMPARE(codigos(), deA ? enA : enB);
    QCOMPARE(QFileInfo::exists(Volumen(2)), !deA);
    Comprobar(QStringLiteral("restauracion"));
    Conexion.Cerrar();
    bd::SoltarConexiones();
  }
  QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
}

// A restore killed at a random moment, then run again (or, now and then, undone): a sound
// archive that is the backup or the archive of before, byte for byte, never a mix; and no file
// it had set aside is ever deleted, by the killed run or the next.
void TstFiabilidad::restauracionRepetida() {
  const QString escenario = QStringLiteral("restauracion repetida");
  Archivo(20, 60000);
  const QString copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  const QString principal = Conexion.Ruta();
  const QString carpetaPrincipal = QFileInfo(principal).absolutePath();
  const auto codigos = [] {
    QList<qint64> r;
    bd::Consulta c = Conexion.Seleccionar(QStringLiteral("select iddocumento from documentos order by 1"));
    for (; c.Valida() && !c.Fin(); c.Siguiente()) r.append(c.Valor(0).toLongLong());
    return r;
  };
  const ResultadoCopiaSeguridad copia = HacerCopiaSeguridad(principal, RutaVolumenes(), copias);
  QVERIFY2(copia.Hecha, qPrintable(copia.Informe));
  const QList<qint64> enCopia = codigos();
  // The archive of before: other documents, a volume more.
  QVERIFY(CrearVolumenImagen(Volumen(2)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento <= 5")));
  for (int i = 21; i <= 30; ++i) {
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (?, 'doc', 1, ?)"),
        {i, NombreVolumen(2)}));
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(2)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                       {i, Bytes(60000, quint32(i))}));
  }
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("update contadores set contador = 31 where nomtabla = 'Documentos'")));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  // Its files, by path, and a pristine copy to start each round from.
  const auto ficheros = [&] {
    QMap<QString, QByteArray> r;
    r.insert(principal, Sha(Leer(principal)));
    for (const QString& n : QDir(RutaVolumenes()).entryList({QStringLiteral("*.mdb")}, QDir::Files))
      r.insert(RutaVolumenes() + n, Sha(Leer(RutaVolumenes() + n)));
    return r;
  };
  const QMap<QString, QByteArray> deAntes = ficheros();
  const QString pristina = m_entorno->Carpeta() + QStringLiteral("/antes");
  QVERIFY(QDir().mkpath(pristina));
  for (const QString& f : deAntes.keys())
    QVERIFY(QFile::copy(f, QDir(pristina).filePath(QFileInfo(f).fileName())));
  // Every file under the archive's folders, by content: where the files of before went.
  const auto contenidos = [&] {
    QSet<QByteArray> r;
    for (const QString& c : {carpetaPrincipal, RutaVolumenes()}) {
      QDirIterator i(c, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (i.hasNext()) r.insert(Sha(Leer(i.next())));
    }
    return r;
  };
  const auto guardados = [&] {
    for (const QByteArray& h : deAntes)
      if (!contenidos().contains(h)) return false;
    return true;
  };

  // How long a whole restore takes here, so that the kills fall within one: a round run to its
  // end first, then undone.
  int duracion = 0;
  {
    Hijo hijo({QStringLiteral("restaurar-una"), principal, copia.Carpeta});
    QVERIFY(hijo.Listo());
    QElapsedTimer reloj;
    reloj.start();
    QVERIFY(!hijo.MatarTras(120000));
    duracion = int(reloj.elapsed());
    QVERIFY2(hijo.Lineas().contains(QStringLiteral("restaurada")), qPrintable(hijo.Errores()));
    for (const QString& c : {carpetaPrincipal, RutaVolumenes()})
      for (const QString& n : QDir(c).entryList({QStringLiteral("Karvolenta-reemplazados-*")}, QDir::Dirs))
        QVERIFY(QDir(QDir(c).filePath(n)).removeRecursively());
    for (const QString& f : ficheros().keys()) QVERIFY(QFile::remove(f));
    for (const QString& f : deAntes.keys())
      QVERIFY(QFile::copy(QDir(pristina).filePath(QFileInfo(f).fileName()), f));
  }
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    {
      Hijo hijo({QStringLiteral("restaurar-una"), principal, copia.Carpeta});
      QVERIFY(hijo.Listo());
      if (hijo.MatarTras(int(m_azar.bounded(0, duracion + 1))))
        ++Cuentas[escenario].Muertes;
      else
        ++Cuentas[escenario].Terminados;
    }
    bool sano = guardados();
    if (!sano) qWarning().noquote() << "a file set aside is gone after kill" << muerte;
    // Undone now and then, when there is something to undo; run again otherwise.
    const bool deshacer = HayRestauracionInterrumpida(principal) && m_azar.bounded(4) == 0;
    const ResultadoRestauracion r = deshacer ? DeshacerRestauracion(principal, RutaVolumenes())
                                             : RestaurarCopia(copia.Carpeta, principal, RutaVolumenes());
    if (!r.Hecha) qWarning().noquote() << r.Informe;
    sano = sano && r.Hecha && !HayRestauracionInterrumpida(principal) && guardados();
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    const bool esCopia = codigos() == enCopia && !QFileInfo::exists(Volumen(2));
    Conexion.Cerrar();
    bd::SoltarConexiones();
    const bool esAntes = ficheros() == deAntes;
    if (!(deshacer ? esAntes : esCopia)) {
      qWarning().noquote() << "neither the backup nor the archive of before after kill" << muerte;
      sano = false;
    }
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    Comprobar(escenario);
    Conexion.Cerrar();
    bd::SoltarConexiones();
    if (!sano) ++Cuentas[escenario].Fallos;
    QVERIFY(sano);
    // The next round starts from the archive of before, nothing kept from this one.
    for (const QString& c : {carpetaPrincipal, RutaVolumenes()})
      for (const QString& n : QDir(c).entryList({QStringLiteral("Karvolenta-reemplazados-*")}, QDir::Dirs))
        QVERIFY(QDir(QDir(c).filePath(n)).removeRecursively());
    for (const QString& f : ficheros().keys()) QVERIFY(QFile::remove(f));
    for (const QString& f : deAntes.keys())
      QVERIFY(QFile::copy(QDir(pristina).filePath(QFileInfo(f).fileName()), f));
  }
  QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
}

// Damaged image files given to "Ins. Fitxer": a clear message, no crash, nothing taken. The
// table has one generator per format; the formats an import learns later are rows more.
void TstFiabilidad::ficheroDeImagenDanado_data() {
  QTest::addColumn<QString>("formato");
  QTest::addColumn<QString>("dano");
  QTest::addColumn<quint32>("semilla");
  for (const char* dano : {"aleatorio", "recortado", "bits"})
    for (quint32 semilla = 1; semilla <= 5; ++semilla)
      QTest::addRow("jpeg %s %u", dano, semilla) << "jpeg" << dano << semilla;
}

void TstFiabilidad::ficheroDeImagenDanado() {
  QFETCH(QString, formato);
  QFETCH(QString, dano);
  QFETCH(quint32, semilla);
  QRandomGenerator g(semilla);
  QByteArray sano;
  if (formato == QLatin1String("jpeg")) {
    QImage imagen(320, 240, QImage::Format_RGB32);
    imagen.fill(QColor::fromRgb(g.generate()));
    QBuffer b(&sano);
    b.open(QIODevice::WriteOnly);
    QVERIFY(imagen.save(&b, "JPG", 70));
  }
  QByteArray datos;
  if (dano == QLatin1String("aleatorio")) {
    datos = Bytes(qsizetype(g.bounded(1, 20000)), semilla);
  } else if (dano == QLatin1String("recortado")) {
    datos = sano.left(qsizetype(g.bounded(quint32(sano.size() - 2))));
  } else {
    datos = sano;
    for (int i = 0; i < 8; ++i) {
      const qsizetype p = qsizetype(g.bounded(quint32(datos.size())));
      datos[p] = char(datos.at(p) ^ char(1 << g.bounded(8)));
    }
  }
  const QString fichero = m_entorno->Carpeta() + QStringLiteral("/entrada.") + formato;
  const QString destino = m_entorno->Carpeta() + QStringLiteral("/destino.jpg");
  QVERIFY(Escribir(fichero, datos));
  QVERIFY(Escribir(destino, "antes"));
  const auto antes = Leer(Conexion.Ruta());

  QWidget ventana;
  VisorDocumento visor(&ventana);
  Adquisicion adquisicion(&visor);
  RespuestasModales cajas;
  cajas.Dialogo([fichero](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    QVERIFY(d);
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(fichero);
    static_cast<QDialog*>(d)->accept();
  });
  cajas.Boton(QMessageBox::Ok);
  cajas.Boton(QMessageBox::Ok);
  const ResultadoAdquisicion r = adquisicion.AdquirirDeFichero(&ventana, destino);
  if (r.Estado == EstadoAdquisicion::Correcta) {
    // Turned bits can leave a whole picture: then it is taken as it is.
    QCOMPARE(dano, QStringLiteral("bits"));
    QCOMPARE(Leer(destino), datos);
  } else {
    QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
    // The cause, naming the file, then the catalogue's "could not load the image".
    QCOMPARE(cajas.Pendientes(), 0);
    QCOMPARE(cajas.Vistas().size(), 3);
    QVERIFY2(cajas.Vistas().at(1).Texto.contains(fichero), qPrintable(cajas.Vistas().at(1).Texto));
    QCOMPARE(cajas.Vistas().at(2).Icono, QMessageBox::Critical);
    QCOMPARE(cajas.Vistas().at(2).Texto, QStringLiteral("Error al cargar la imagen"));
    QCOMPARE(Leer(destino), QByteArray("antes"));
  }
  QCOMPARE(Leer(Conexion.Ruta()), antes);
}

// A volume replaced by a text file: the check names it, its documents' images are "not
// available", a save into it fails with the reason, and nothing else changes.
void TstFiabilidad::volumenSustituidoPorTexto() {
  Archivo(10, 5000);
  bd::SoltarConexiones();
  QVERIFY(Escribir(Volumen(1), "Esto era un volumen.\n"));
  const QByteArray volumen0 = Leer(Volumen(0));
  const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY(!r.Sano());
  QVERIFY2(TextoInforme(r).contains(QStringLiteral("Imagen1.mdb: NO SE PUEDE LEER")),
           qPrintable(TextoInforme(r)));
  QCOMPARE(r.SinImagen.size(), 5);
  QByteArray imagen;
  QCOMPARE(LeerImagen(QStringLiteral("1"), Volumen(1), imagen), LecturaImagen::NoDisponible);
  QCOMPARE(LeerImagen(QStringLiteral("2"), Volumen(0), imagen), LecturaImagen::Leida);
  const QString fichero = m_entorno->Carpeta() + QStringLiteral("/nueva.jpg");
  QVERIFY(Escribir(fichero, Bytes(1000, 5)));
  QString nombre;
  QVERIFY(!GrabarImagen(QStringLiteral("11"), nombre, false, fichero));
  QVERIFY2(ErrorEjecucionActual().Descripcion.contains(QStringLiteral("Imagen1.mdb")),
           qPrintable(ErrorEjecucionActual().Descripcion));
  QCOMPARE(Leer(Volumen(1)), QByteArray("Esto era un volumen.\n"));
  QCOMPARE(Leer(Volumen(0)), volumen0);
}

// A move of the archive killed at any moment, files to a server and a server to files: until
// a move finishes no workstation finds an archive at the destination (or finds the whole one,
// when the kill came after the last step), and a new move then clears what the cut one left and
// makes a sound archive.
void TstFiabilidad::mudanzaCortada() {
  ServidorPrueba servidor;
  if (servidor.FaltanProgramas()) QSKIP("PostgreSQL is not installed");
  QVERIFY2(servidor.Valido(), qPrintable(servidor.Error()));
  Archivo(60, 60000);
  UbicacionArchivo ficheros;
  ficheros.Carpeta = QFileInfo(Conexion.Ruta()).absolutePath();
  ficheros.CarpetaVolumenes = m_imagenes;
  Conexion.Cerrar();
  bd::SoltarConexiones();
  // The server's archive the moves back to files start from.
  QVERIFY(servidor.CrearBaseDatos(QStringLiteral("origen")));
  UbicacionArchivo enServidor;
  enServidor.Servidor = servidor.Uri(QStringLiteral("origen"));
  QElapsedTimer reloj;
  reloj.start();
  const ResultadoMudanza primera = MoverArchivo(ficheros, enServidor);
  QVERIFY2(primera.Hecha, qPrintable(primera.Informe));
  // The kills fall anywhere in a move's time (a move in the child, without this process's
  // warm caches, takes somewhat longer; some kills fall after it all the same).
  const int duracion = int(qMax<qint64>(20, reloj.elapsed()));
  const auto lugar = [](const UbicacionArchivo& u) {
    return u.Servidor.isEmpty() ? u.Carpeta + u'|' + u.CarpetaVolumenes : u.Servidor;
  };
  Cuenta& cuenta = Cuentas[QStringLiteral("mudanza")];
  int enteras = 0, cortadas = 0;
  QMap<QString, int> fases;  // where each kill fell
  for (int muerte = 0; muerte < Muertes(); ++muerte) {
    const bool aServidor = muerte % 2 == 0;
    const UbicacionArchivo origen = aServidor ? ficheros : enServidor;
    UbicacionArchivo destino;
    const QString base = QStringLiteral("destino%1").arg(muerte);
    if (aServidor) {
      QVERIFY2(servidor.CrearBaseDatos(base), qPrintable(servidor.Error()));
      destino.Servidor = servidor.Uri(base);
    } else {
      destino.Carpeta = m_entorno->Carpeta() + QStringLiteral("/vuelta%1").arg(muerte);
      destino.CarpetaVolumenes = destino.Carpeta;
    }
    Hijo hijo({QStringLiteral("mudar"), lugar(origen), lugar(destino)});
    QVERIFY(hijo.Listo());
    const bool vivo = hijo.MatarTras(int(m_azar.bounded(0, duracion)));
    ++(vivo ? cuenta.Muertes : cuenta.Terminados);
    const bool hecha = hijo.Lineas().contains(QStringLiteral("hecho"));
    QString fase = QStringLiteral("antes de empezar");
    for (const QString& l : hijo.Lineas())
      if (l.startsWith(QStringLiteral("fase "))) fase = TextoFaseMudanza(FaseMudanza(l.mid(5).toInt()));
    if (hecha) fase = QStringLiteral("hecha");
    if (vivo) ++fases[fase];
    if (!vivo) QVERIFY2(hijo.Codigo() == 0, qPrintable(hijo.Errores()));

    // A server goes on with a statement of a client killed meanwhile (the last step's
    // transaction may still commit): the destination is looked at once the server is done
    // with the killed process's sessions.
    if (aServidor)
      QTRY_COMPARE_WITH_TIMEOUT(
          [&] {
            QString n;
            servidor.Ejecutar(base, QStringLiteral("select count(*) from pg_stat_activity where datname "
                                             "= current_database() and pid <> pg_backend_pid()"),
                              &n);
            return n;
          }(),
          QStringLiteral("0"), 30000);
    // What a workstation finds there now: no archive, or the whole one.
    bd::PonerServidor(destino.Servidor);
    const QString volumenes =
        destino.Servidor.isEmpty() ? PonerBarra(destino.CarpetaVolumenes) : RutaVolumenes();
    const auto abrir = [&] {
      bd::SoltarConexiones();
      if (destino.Servidor.isEmpty() && !QFileInfo::exists(destino.RutaPrincipal()))
        return bd::Apertura::NoExiste;
      return Conexion.Abrir(destino.RutaPrincipal());
    };
    const auto entera = [&](const char* cuando) {
      const InformeComprobacion r = ComprobarArchivo(Conexion, volumenes);
      const int documentos =
          Conexion.Escalar(QStringLiteral("select count(*) from documentos")).toInt();
      if (!r.Sano() || documentos != 60) {
        ++cuenta.Fallos;
        qWarning().noquote() << cuando << lugar(destino) << documentos << "documentos";
        for (const QString& l : TextoInforme(r).split(QLatin1Char('\n')))
          if (!l.contains(QStringLiteral(": correcto"))) qWarning().noquote() << l;
      }
      QVERIFY(r.Sano());
      QCOMPARE(documentos, 60);
    };
    bd::Apertura a = abrir();
    if (a == bd::Apertura::Abierta) {
      // Only after the last step, and then whole.
      ++enteras;
      entera("tras la muerte");
      Conexion.Cerrar();
    } else {
      QVERIFY2(!hecha, qPrintable(lugar(destino)));
      QCOMPARE(a, bd::Apertura::NoExiste);
      ++cortadas;
      // A new move clears what was left and finishes.
      bd::PonerServidor(QString());
      const ResultadoMudanza r = MoverArchivo(origen, destino);
      if (!r.Hecha) ++cuenta.Fallos;
      QVERIFY2(r.Hecha, qPrintable(r.Informe));
      bd::PonerServidor(destino.Servidor);
      QCOMPARE(abrir(), bd::Apertura::Abierta);
      entera("tras la nueva mudanza");
      Conexion.Cerrar();
    }
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
    bd::SoltarConexiones();
    bd::PonerServidor(QString());
  }
  qInfo("fiabilidad: mudanza: %d veces el archivo entero tras la muerte, %d veces nada que abrir "
        "(una mudanza entera, %d ms)",
        enteras, cortadas, duracion);
  for (auto f = fases.cbegin(); f != fases.cend(); ++f)
    qInfo("fiabilidad: mudanza: %d muertes en «%s»", f.value(), qPrintable(f.key()));
  // The source is as it was.
  QCOMPARE(Conexion.Abrir(ficheros.RutaPrincipal()), bd::Apertura::Abierta);
  Comprobar(QStringLiteral("mudanza"));
}

int main(int argc, char* argv[]) {
  // A run by hand with many kills outlasts the test library's watch on each function.
  if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qMax(300000, Muertes() * 10000)));
  QApplication app(argc, argv);
  TstFiabilidad prueba;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&prueba, argc, argv);
}
#include "tst_fiabilidad.moc"
