// Restores as an administrator meets them, on real encrypted files and a second process:
// a restore cut at each of its renames and then run again or undone (the journal, the check's
// verdict on a mixed archive, the files set aside never deleted), a restore refused while another
// program has the archive open (files and server) and let through once it is gone or has
// crashed, the change of key and the compaction refused the same way, a backup with a damaged
// volume, documents restored by code, a restore into a folder of its own, and a full disk or a
// read-only archive folder; a document kept with its PDF original, restored whole and by its
// code.

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "app/RestauracionArranque.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "data/TextosDocumentos.h"
#include "data/EsquemaBDD.h"
#include "documents/ImportacionPaginas.h"
#include "maintenance/CambioClave.h"
#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "support/PdfPrueba.h"
#include "support/ServidorPrueba.h"
#include "support/ValoresPrueba.h"
#include "volumes/LectorPagina.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

void Documento(qint64 id, int volumen, const QByteArray& imagen) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, basedocumento) "
                     "values (?, 'doc', 1, ?)"),
      {id, NombreVolumen(volumen)}));
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(volumen)), bd::Apertura::Abierta);
  QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                     {id, ImagenGuardada(v, id, 1, imagen)}));
}

QByteArray Sha(const QString& ruta) {
  return QCryptographicHash::hash(Leer(ruta), QCryptographicHash::Sha256);
}

QList<qint64> Codigos(bd::Conexion& c = Conexion) {
  QList<qint64> r;
  bd::Consulta q = c.Seleccionar(QStringLiteral("select iddocumento from documentos order by 1"));
  for (; q.Valida() && !q.Fin(); q.Siguiente()) r.append(q.Valor(0).toLongLong());
  return r;
}

// Every file under the folder (sub-folders included) by content: what a file set aside became.
QMultiMap<QByteArray, QString> Contenidos(const QStringList& carpetas) {
  QMultiMap<QByteArray, QString> r;
  for (const QString& c : carpetas) {
    QDirIterator i(c, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (i.hasNext()) {
      const QString f = i.next();
      r.insert(Sha(f), f);
    }
  }
  return r;
}

// A PDF of `paginas` text pages, as an office program writes one.
bool Pdf(const QString& ruta, int paginas) {
  return PdfPrueba(ruta, paginas, QStringLiteral("Contracte %1"));
}

// The document's original (its first) as stored in the volume, header taken off; and its
// pages, each drawn from it. Empty when the original or a page cannot be had.
QByteArray OriginalLeido(qint64 id, const QString& volumen, int paginas) {
  OlvidarOriginales();
  QByteArray fila, bytes;
  DatosOriginal datos;
  if (LeerImagen(QString::number(id), volumen, fila, nullptr, -1) != LecturaImagen::Leida ||
      !AbrirOriginal(fila, &datos, &bytes))
    return {};
  if (ContarPaginas(QString::number(id), volumen) != paginas) return {};
  for (int n = 1; n <= paginas; ++n) {
    QByteArray pagina;
    if (LeerImagen(QString::number(id), volumen, pagina, nullptr, n) != LecturaImagen::Leida)
      return {};
    LectorPagina lector(pagina);
    if (!lector.EsOriginal() || lector.Referencia().Pagina != n ||
        lector.LeerResolucion(30).isNull() || lector.Estado() != EstadoPagina::Correcta)
      return {};
  }
  return bytes;
}

struct Salida {
  int Codigo = -1;
  QString Texto, Errores;
};

Salida Programa(const QStringList& argumentos) {
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"), argumentos);
  Salida s;
  if (!p.waitForFinished(60000)) return s;
  s.Codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.Texto = QString::fromUtf8(p.readAllStandardOutput());
  s.Errores = QString::fromUtf8(p.readAllStandardError());
  return s;
}

// The second process of these tests (proc_restauracion).
class Otro {
 public:
  explicit Otro(const QStringList& argumentos) {
    m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_restauracion"), argumentos);
  }
  ~Otro() {
    if (m_p.state() != QProcess::NotRunning) {
      m_p.kill();
      m_p.waitForFinished();
    }
  }
  QByteArray Linea(int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!m_p.canReadLine() && m_p.state() != QProcess::NotRunning && t.elapsed() < ms)
      m_p.waitForReadyRead(100);
    return m_p.readLine().trimmed();
  }
  bool Terminar() {
    m_p.write("fin\n");
    m_p.closeWriteChannel();
    return m_p.waitForFinished(10000);
  }
  void Matar() {
    m_p.kill();
    m_p.waitForFinished(10000);
  }
  // The exit code, -1 when it did not end normally.
  int Esperar() {
    m_p.waitForFinished(60000);
    return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1;
  }

 private:
  QProcess m_p;
};

// A small file system of its own, mounted where the test says, to be filled or made read-only.
class Disco {
 public:
  bool Montar(const QString& carpeta, qint64 bytes) {
    m_carpeta = carpeta;
    QDir().mkpath(carpeta);
    m_montado = Orden({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), carpeta});
    return m_montado;
  }
  bool SoloLectura() { return Orden({QStringLiteral("-o"), QStringLiteral("remount,ro"), m_carpeta}); }
  ~Disco() {
    if (m_montado) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_carpeta});
  }

 private:
  static bool Orden(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral("mount"), argumentos);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  QString m_carpeta;
  bool m_montado = false;
};

}  // namespace

class TstRestauracion : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void cortadaYRepetida_data();
  void cortadaYRepetida();
  void deshacerCortado();
  void terminarAlArrancar();
  void conOtroProgramaAbierto();
  void conElProgramaAbiertoEnOtroProceso();
  void cambioDeClaveYCompactacionConOtroAbierto();
  void conOtroPuestoEnServidor();
  void copiaConVolumenDanado();
  void documentosPorCodigo();
  void enUnaCarpetaAparte();
  void apartadosDescartarYReponer();
  void discoLlenoOSoloLectura_data();
  void discoLlenoOSoloLectura();
  void documentoConOriginalPdf();

 private:
  // The live archive after the backup: document 2 gone, document 7 in a new volume 2. Its files
  // by path, with their content, as they are before a restore.
  void CambiarTrasLaCopia();
  QMap<QString, QByteArray> FicherosArchivo() const;
  void EsElArchivoDeAntes();
  void EsLaCopia();

  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_principal, m_imagenes, m_copias, m_copia;
  QMap<QString, QByteArray> m_antes;  // the live archive's files before the restore
};

void TstRestauracion::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_principal = Conexion.Ruta();
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  m_copias = m_entorno->Carpeta() + QStringLiteral("/copias");
  QVERIFY(QDir().mkpath(m_imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(CrearVolumenImagen(Volumen(1)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(GrabarParametro(1001, QStringLiteral("1")));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'a')")));
  for (int i = 1; i <= 6; ++i) Documento(i, i <= 3 ? 0 : 1, Bytes(20000 + i, quint32(i)));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 7)")));
  // Document 2's page has its recognised text.
  QVERIFY(TablasTextos(Conexion));
  QVERIFY(Conexion.IniciarTransaccion());
  TextoPagina texto;
  texto.Texto = QStringLiteral("factura de la llum");
  QVERIFY(EncolarTexto(Conexion, 2) && EscribirTextosPropios(Conexion, 2, {texto}) && Conexion.Confirmar());
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_copias);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  m_copia = r.Carpeta;
}

void TstRestauracion::cleanup() {
  PonerAntesDeRenombrar({});
  RetirarPresencia();
  Conexion.Cerrar();
  bd::SoltarConexiones();
  m_entorno.reset();
  LimpiarErrorEjecucion();
}

void TstRestauracion::CambiarTrasLaCopia() {
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 2")));
  QVERIFY(CrearVolumenImagen(Volumen(2)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  Documento(7, 2, Bytes(30007, 7));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update contadores set contador = 8 where nomtabla = 'Documentos'")));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  m_antes = FicherosArchivo();
  QCOMPARE(m_antes.size(), 4);
}

QMap<QString, QByteArray> TstRestauracion::FicherosArchivo() const {
  QMap<QString, QByteArray> r;
  if (QFileInfo::exists(m_principal)) r.insert(m_principal, Sha(m_principal));
  for (const QString& n : QDir(m_imagenes).entryList({QStringLiteral("*.mdb")}, QDir::Files))
    r.insert(QDir(m_imagenes).filePath(n), Sha(QDir(m_imagenes).filePath(n)));
  return r;
}

// Byte for byte the files of before, nothing of the restore left beside them.
void TstRestauracion::EsElArchivoDeAntes() {
  QCOMPARE(FicherosArchivo(), m_antes);
  QVERIFY(!HayRestauracionInterrumpida(m_principal));
  for (const QString& c : {QFileInfo(m_principal).absolutePath(), m_imagenes}) {
    QCOMPARE(QDir(c).entryList({QStringLiteral("*.restaurando")}, QDir::Files), QStringList());
    QCOMPARE(QDir(c).entryList({QStringLiteral("Karvolenta-reemplazados-*")}, QDir::Dirs), QStringList());
  }
}

// The backup's archive, sound, with the replaced files kept whole in one folder beside them.
void TstRestauracion::EsLaCopia() {
  QVERIFY(!HayRestauracionInterrumpida(m_principal));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  QVERIFY(!QFileInfo::exists(Volumen(2)));
  const InformeComprobacion informe = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY2(informe.Sano(), qPrintable(TextoInforme(informe)));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const QList<ArchivoApartado> apartados = ArchivosApartados(m_principal, RutaVolumenes());
  QCOMPARE(apartados.size(), 1);
  const QMultiMap<QByteArray, QString> guardados = Contenidos(apartados.first().Carpetas);
  for (auto f = m_antes.cbegin(); f != m_antes.cend(); ++f)
    QVERIFY2(guardados.contains(f.value()), qPrintable(f.key()));
}

// Cut at each rename (and once not at all), then run again or undone: the backup or the archive
// of before, never a mix, and no file set aside ever lost.
// Restoring another backup undoes the cut one first.
void TstRestauracion::cortadaYRepetida_data() {
  QTest::addColumn<int>("corte");
  QTest::addColumn<QString>("luego");
  for (int n = 1; n <= 8; ++n)
    for (const char* luego : {"repetida", "deshecha", "otra copia"})
      QTest::addRow("corte %d, %s", n, luego) << n << QString::fromLatin1(luego);
}

void TstRestauracion::cortadaYRepetida() {
  QFETCH(int, corte);
  QFETCH(QString, luego);
  CambiarTrasLaCopia();
  // A backup of the archive as it is before the restore: byte for byte its files.
  const ResultadoCopiaSeguridad deAntes =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_entorno->Carpeta() + QStringLiteral("/otras"));
  QVERIFY2(deAntes.Hecha, qPrintable(deAntes.Informe));
  bd::SoltarConexiones();
  QCOMPARE(FicherosArchivo(), m_antes);
  Otro hijo({QStringLiteral("cortar"), QString::number(corte), m_copia, m_principal});
  const QByteArray linea = hijo.Linea();
  const int codigo = hijo.Esperar();
  // Seven renames: three files set aside and their copies put in place, the newer volume aside.
  const bool cortada = corte <= 7;
  if (cortada) {
    QCOMPARE(codigo, 9);
    QVERIFY(HayRestauracionInterrumpida(m_principal));
    // Whatever the moment, every file of before is somewhere, whole.
    const QMultiMap<QByteArray, QString> ahora =
        Contenidos({QFileInfo(m_principal).absolutePath(), m_imagenes});
    for (auto f = m_antes.cbegin(); f != m_antes.cend(); ++f) QVERIFY2(ahora.contains(f.value()), qPrintable(f.key()));
    // The mixed archive is no sound archive for the check, whichever of its files are in place.
    const Salida s = Programa({QStringLiteral("--check")});
    QCOMPARE(s.Codigo, 3);
    QVERIFY2(s.Texto.contains(QStringLiteral("Restauración interrumpida")), qPrintable(s.Texto));
    if (Conexion.Abrir(m_principal) == bd::Apertura::Abierta) {
      const InformeComprobacion informe = ComprobarArchivo(Conexion, RutaVolumenes());
      QVERIFY(informe.RestauracionInterrumpida);
      QVERIFY(!informe.Sano());
      QVERIFY2(TextoInforme(informe).contains(QStringLiteral("Restauración interrumpida")),
               qPrintable(TextoInforme(informe)));
    }
    Conexion.Cerrar();
    bd::SoltarConexiones();
  } else {
    QCOMPARE(linea, QByteArray("sin-cortar hecha"));
    QCOMPARE(codigo, 0);
  }
  if (luego == QLatin1String("otra copia")) {
    const ResultadoRestauracion r = RestaurarCopia(deAntes.Carpeta, m_principal, RutaVolumenes());
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QVERIFY(!HayRestauracionInterrumpida(m_principal));
    QCOMPARE(FicherosArchivo(), m_antes);
    // What each restore replaced is kept: nothing of either archive went.
    const QList<ArchivoApartado> apartados = ArchivosApartados(m_principal, RutaVolumenes());
    QCOMPARE(apartados.size(), cortada ? 1 : 2);
    QStringList carpetas;
    for (const ArchivoApartado& a : apartados) carpetas += a.Carpetas;
    const QMultiMap<QByteArray, QString> guardados = Contenidos(carpetas);
    for (auto f = m_antes.cbegin(); f != m_antes.cend(); ++f) QVERIFY2(guardados.contains(f.value()), qPrintable(f.key()));
  } else if (luego == QLatin1String("deshecha") && cortada) {
    const ResultadoRestauracion r = DeshacerRestauracion(m_principal, RutaVolumenes());
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    EsElArchivoDeAntes();
  } else {
    if (cortada) {
      const ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
      QVERIFY2(r.Hecha, qPrintable(r.Informe));
    }
    EsLaCopia();
  }
}

// An undo cut at each of its renames is undone again to the end.
void TstRestauracion::deshacerCortado() {
  CambiarTrasLaCopia();
  for (int n = 1; n <= 8; ++n) {
    {
      Otro hijo({QStringLiteral("cortar"), QStringLiteral("7"), m_copia, m_principal});
      QCOMPARE(hijo.Esperar(), 9);
    }
    Otro hijo({QStringLiteral("deshacer-cortando"), QString::number(n), m_principal});
    const QByteArray linea = hijo.Linea();
    const int codigo = hijo.Esperar();
    if (codigo == 9) {
      QVERIFY(HayRestauracionInterrumpida(m_principal));
      const ResultadoRestauracion r = DeshacerRestauracion(m_principal, RutaVolumenes());
      QVERIFY2(r.Hecha, qPrintable(r.Informe));
    } else {
      QCOMPARE(linea, QByteArray("sin-cortar hecha"));
    }
    EsElArchivoDeAntes();
  }
}

// The next start finds the journal and asks: finish or undo; the command line the same, and the
// check's exit code says so.
void TstRestauracion::terminarAlArrancar() {
  CambiarTrasLaCopia();
  {
    Otro hijo({QStringLiteral("cortar"), QStringLiteral("4"), m_copia, m_principal});
    QCOMPARE(hijo.Esperar(), 9);
  }
  Salida s = Programa({QStringLiteral("--check")});
  QCOMPARE(s.Codigo, 3);
  QVERIFY2(s.Texto.contains(QStringLiteral("Restauración interrumpida")), qPrintable(s.Texto));
  s = Programa({QStringLiteral("--undo-restore")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  EsElArchivoDeAntes();
  {
    Otro hijo({QStringLiteral("cortar"), QStringLiteral("5"), m_copia, m_principal});
    QCOMPARE(hijo.Esperar(), 9);
  }
  s = Programa({QStringLiteral("--restore"), m_copia});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  EsLaCopia();
  s = Programa({QStringLiteral("--check")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));

  // At the start: the box with both choices; finishing it opens the restored archive.
  const ArchivoApartado apartado = ArchivosApartados(m_principal, RutaVolumenes()).value(0);
  QVERIFY(DescartarApartado(apartado, m_principal));
  m_antes = FicherosArchivo();
  {
    Otro hijo({QStringLiteral("cortar"), QStringLiteral("3"), m_copia, m_principal});
    QCOMPARE(hijo.Esperar(), 9);
  }
  // The first box is answered with its "finish" button, the one telling the outcome with OK.
  QList<CajaVista> vistas;
  bool conAmbas = false;
  QTimer reloj;
  QPointer<QWidget> ultima;
  connect(&reloj, &QTimer::timeout, this, [&] {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caja || caja == ultima || !caja->isVisible()) return;
    ultima = caja;
    vistas.append({caja->windowTitle(), caja->text(), caja->icon(), QString()});
    auto* terminar = caja->findChild<QAbstractButton*>(QStringLiteral("BTerminar"));
    if (terminar) {
      conAmbas = caja->findChild<QAbstractButton*>(QStringLiteral("BDeshacer")) != nullptr;
      terminar->click();
    } else if (QAbstractButton* ok = caja->button(QMessageBox::Ok)) {
      ok->click();
    }
  });
  reloj.start(20);
  QVERIFY(AtenderRestauracionInterrumpida(m_principal, RutaVolumenes()));
  reloj.stop();
  QCOMPARE(vistas.size(), 2);
  QVERIFY(conAmbas);
  QCOMPARE(vistas.at(0).Titulo, QStringLiteral("Restauración interrumpida"));
  QVERIFY2(vistas.at(0).Texto.contains(QDir::toNativeSeparators(m_copia)), qPrintable(vistas.at(0).Texto));
  QCOMPARE(vistas.at(1).Icono, QMessageBox::Information);
  EsLaCopia();
}

// Another program with the archive open: refused, nothing touched; let through once it has
// closed, and once it has crashed.
void TstRestauracion::conOtroProgramaAbierto() {
  CambiarTrasLaCopia();
  for (const bool matar : {false, true}) {
    Otro otro({QStringLiteral("presente"), m_principal});
    QCOMPARE(otro.Linea(), QByteArray("listo"));
    const ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
    QVERIFY(!r.Hecha);
    QVERIFY(r.OtrosPuestos);
    QVERIFY2(r.Informe.contains(QStringLiteral("Otros puestos de trabajo tienen el archivo abierto")),
             qPrintable(r.Informe));
    EsElArchivoDeAntes();
    const Salida s = Programa({QStringLiteral("--restore"), m_copia});
    QCOMPARE(s.Codigo, 1);
    QVERIFY2(s.Errores.contains(QStringLiteral("Otros puestos de trabajo")), qPrintable(s.Errores));
    EsElArchivoDeAntes();
    // This process's own presence is not another workstation's.
    QCOMPARE(AnunciarPresencia(m_principal), EstadoPresencia::Tomada);
    QCOMPARE(ArchivoExclusivo(m_principal).Estado(), EstadoPresencia::Ocupada);
    if (matar) otro.Matar(); else QVERIFY(otro.Terminar());
    {
      ArchivoExclusivo solo(m_principal);
      QCOMPARE(solo.Estado(), EstadoPresencia::Tomada);
      // Meanwhile no other program may start on the archive.
      Otro tarde({QStringLiteral("presente"), m_principal});
      QCOMPARE(tarde.Esperar(), 3);
    }
    // Shared again: another program may come.
    Otro luego({QStringLiteral("presente"), m_principal});
    QCOMPARE(luego.Linea(), QByteArray("listo"));
    QVERIFY(luego.Terminar());
  }
  const ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  EsLaCopia();
}

// The program itself, started on the archive, announces itself: the restore waits for it.
void TstRestauracion::conElProgramaAbiertoEnOtroProceso() {
  CambiarTrasLaCopia();
  // The program's start (proc_arranque runs it and shows document 1).
  QProcess programa;
  programa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  programa.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_arranque"),
                 {Volumen(0), QStringLiteral("1")});
  QVERIFY(programa.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(programa.canReadLine() || programa.state() != QProcess::Running, 30000);
  QCOMPARE(programa.readLine().trimmed(), QByteArray("mostrada"));
  QCOMPARE(ArchivoExclusivo(m_principal).Estado(), EstadoPresencia::Ocupada);
  const ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
  QVERIFY(!r.Hecha);
  QVERIFY(r.OtrosPuestos);
  QVERIFY(!HayRestauracionInterrumpida(m_principal));
  QCOMPARE(ArchivosApartados(m_principal, RutaVolumenes()).size(), 0);
  QCOMPARE(programa.state(), QProcess::Running);
  // It dies without closing anything: the system lets its presence go with it.
  programa.kill();
  QVERIFY(programa.waitForFinished());
  const ResultadoRestauracion luego = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
  QVERIFY2(luego.Hecha, qPrintable(luego.Informe));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  Conexion.Cerrar();
  bd::SoltarConexiones();

  // While a restore (here, this process) has the archive to itself, a start says so and ends.
  ArchivoExclusivo solo(m_principal);
  QCOMPARE(solo.Estado(), EstadoPresencia::Tomada);
  QProcess tarde;
  tarde.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_arranque"),
              {Volumen(0), QStringLiteral("1")});
  QVERIFY(tarde.waitForFinished(30000));
  QCOMPARE(tarde.exitCode(), 4);
  const QString errores = QString::fromUtf8(tarde.readAllStandardError());
  QVERIFY2(errores.contains(QStringLiteral("tiene ahora el archivo para él solo")), qPrintable(errores));
  // So do the scheduled jobs that read the whole archive.
  for (const QStringList& orden : {QStringList{QStringLiteral("--check")},
                                   QStringList{QStringLiteral("--backup"), m_copias}}) {
    const Salida s = Programa(orden);
    QCOMPARE(s.Codigo, 1);
    QVERIFY2(s.Errores.contains(QStringLiteral("para él solo")), qPrintable(s.Errores));
  }
}

void TstRestauracion::cambioDeClaveYCompactacionConOtroAbierto() {
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const QMap<QString, QByteArray> antes = FicherosArchivo();
  Otro otro({QStringLiteral("presente"), m_principal});
  QCOMPARE(otro.Linea(), QByteArray("listo"));
  const ResultadoCambioClave c = CambiarClaveArchivo(m_principal, RutaVolumenes(), bd::cifrado::LlaveActual());
  QVERIFY(!c.Hecho);
  QVERIFY2(c.Informe.contains(QStringLiteral("Otros puestos de trabajo tienen el archivo abierto")),
           qPrintable(c.Informe));
  const ResultadoCompactacion k = CompactarFichero(m_principal, m_imagenes);
  QCOMPARE(k.Estado, EstadoCompactacion::EnUso);
  QVERIFY2(k.Texto.contains(QStringLiteral("Otros puestos de trabajo")), qPrintable(k.Texto));
  QCOMPARE(FicherosArchivo(), antes);
  QVERIFY(otro.Terminar());
  const ResultadoCompactacion k2 = CompactarFichero(m_principal, m_imagenes);
  QVERIFY2(k2.Estado == EstadoCompactacion::Compactada, qPrintable(k2.Texto));
}

// On a server the presence is the server's advisory lock, held by the kept connection.
void TstRestauracion::conOtroPuestoEnServidor() {
  ServidorPrueba servidor;
  if (servidor.FaltanProgramas()) QSKIP("PostgreSQL is not installed");
  QVERIFY2(servidor.Valido(), qPrintable(servidor.Error()));
  QVERIFY2(servidor.CrearBaseDatos(QStringLiteral("presencia")), qPrintable(servidor.Error()));
  const QString uri = servidor.Uri(QStringLiteral("presencia"));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  bd::PonerServidor(uri);
  QVERIFY(CrearBDD(bd::RutaServidor(NombreFicheroBDD)));
  QCOMPARE(Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
  QCOMPARE(AnunciarPresenciaServidor(Conexion), EstadoPresencia::Tomada);
  {
    // Alone on the server, its own presence does not stand in the way.
    ArchivoExclusivo solo(Conexion);
    QCOMPARE(solo.Estado(), EstadoPresencia::Tomada);
  }
  Otro otro({QStringLiteral("presente-servidor"), uri});
  QCOMPARE(otro.Linea(), QByteArray("listo"));
  QCOMPARE(ArchivoExclusivo(Conexion).Estado(), EstadoPresencia::Ocupada);
  const ResultadoCompactacion k = CompactarEnServidor(NombreFicheroBDD);
  QCOMPARE(k.Estado, EstadoCompactacion::EnUso);
  const ResultadoCambioClave c =
      CambiarClaveArchivo(bd::RutaServidor(NombreFicheroBDD), RutaVolumenes(), bd::cifrado::LlaveActual());
  QVERIFY(!c.Hecho);
  QVERIFY2(c.Informe.contains(QStringLiteral("Otros puestos de trabajo")), qPrintable(c.Informe));
  // Its crash ends its session, and with it the presence.
  otro.Matar();
  QTRY_COMPARE_WITH_TIMEOUT(ArchivoExclusivo(Conexion).Estado(), EstadoPresencia::Tomada, 20000);
  Conexion.Cerrar();
  bd::SoltarConexiones();
  bd::PonerServidor(QString());
}

// A volume of the backup that does not verify: nothing restored unless the loss is accepted,
// then the rest, with the lost documents named.
void TstRestauracion::copiaConVolumenDanado() {
  CambiarTrasLaCopia();
  const QString danado = QDir(m_copia).filePath(QStringLiteral("Imagen1.mdb"));
  QByteArray b = Leer(danado);
  b[b.size() / 2] = char(b[b.size() / 2] ^ 0x40);
  QVERIFY(Escribir(danado, b));
  ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
  QVERIFY(!r.Hecha);
  QCOMPARE(r.Danados, QStringList{QStringLiteral("Imagen1.mdb")});
  QCOMPARE(r.Perdidos, (QList<qint64>{4, 5, 6}));
  QVERIFY2(r.Informe.contains(QStringLiteral("Documentos que se perderían: 4, 5, 6")), qPrintable(r.Informe));
  EsElArchivoDeAntes();
  Salida s = Programa({QStringLiteral("--restore"), m_copia});
  QCOMPARE(s.Codigo, 1);
  EsElArchivoDeAntes();

  s = Programa({QStringLiteral("--restore"), m_copia, QStringLiteral("--skip-damaged")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  QVERIFY2(s.Texto.contains(QStringLiteral("Documentos perdidos: 4, 5, 6")), qPrintable(s.Texto));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  // The live volume of that number was set aside, not used as if it were the backup's.
  QVERIFY(!QFileInfo::exists(Volumen(1)));
  const InformeComprobacion informe = ComprobarArchivo(Conexion, RutaVolumenes());
  QCOMPARE(informe.SinImagen.size(), 3);
  QVERIFY(!informe.RestauracionInterrumpida);
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const QList<ArchivoApartado> apartados = ArchivosApartados(m_principal, RutaVolumenes());
  QCOMPARE(apartados.size(), 1);
  QCOMPARE(Contenidos(apartados.first().Carpetas).size(), m_antes.size());
}

// Chosen documents from a backup into the live archive: their rows and pages, under the save's
// lock; codes the archive has are refused unless the user confirms replacing them.
void TstRestauracion::documentosPorCodigo() {
  QByteArray imagen2, imagen3;
  QCOMPARE(LeerImagen(QStringLiteral("2"), Volumen(0), imagen2), LecturaImagen::Leida);
  QCOMPARE(LeerImagen(QStringLiteral("3"), Volumen(0), imagen3), LecturaImagen::Leida);
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 2")));
  QVERIFY(BorrarImagenBDD(QStringLiteral("2"), Volumen(0)));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update documentos set descripcion = 'cambiado' where iddocumento = 3")));
  QVERIFY(CrearVolumenImagen(Volumen(2)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  bd::SoltarConexiones();
  const QMap<QString, QByteArray> antes = FicherosArchivo();

  struct Caso {
    QList<qint64> Codigos;
    bool Reemplazar;
    bool Hecha;
    QString Texto;
  };
  const QList<Caso> casos = {
      {{2, 99}, false, false, QStringLiteral("El documento 99 no está en la copia")},
      {{2, 3}, false, false, QStringLiteral("Ya hay en el archivo los documentos 3")},
  };
  for (const Caso& c : casos) {
    const ResultadoRestauracion r = RestaurarDocumentos(m_copia, c.Codigos, c.Reemplazar);
    QCOMPARE(r.Hecha, c.Hecha);
    QVERIFY2(r.Informe.contains(c.Texto), qPrintable(r.Informe));
    bd::SoltarConexiones();
    QCOMPARE(FicherosArchivo(), antes);
  }
  ResultadoRestauracion r = RestaurarDocumentos(m_copia, {2}, false);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QCOMPARE(r.Restaurados, QList<qint64>{2});
  r = RestaurarDocumentos(m_copia, {3}, true);
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QCOMPARE(r.Existentes, QList<qint64>{3});
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  QCOMPARE(Conexion.Escalar(QStringLiteral("select descripcion from documentos where iddocumento = 3")).toString(),
           QStringLiteral("doc"));
  // Document 2's text came with it; document 3, without one in the backup, waits for recognition.
  QCOMPARE(TextosDocumento(Conexion, 2), QStringList{QStringLiteral("factura de la llum")});
  QCOMPARE(TextosDocumento(Conexion, 3), QStringList());
  // Into the current volume, as a save puts them.
  for (const auto& [codigo, imagen] : {std::pair{2, imagen2}, std::pair{3, imagen3}}) {
    QCOMPARE(Conexion.Escalar(QStringLiteral("select basedocumento from documentos where iddocumento = ?"), {codigo})
                 .toString(),
             NombreVolumen(2));
    QByteArray leida;
    QCOMPARE(LeerImagen(QString::number(codigo), Volumen(2), leida), LecturaImagen::Leida);
    QCOMPARE(leida, imagen);
  }
  const InformeComprobacion informe = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY2(informe.Fallos() == 0, qPrintable(TextoInforme(informe)));
  // The command line, with its codes.
  Conexion.Cerrar();
  bd::SoltarConexiones();
  Salida s = Programa({QStringLiteral("--restore"), m_copia, QStringLiteral("--documents"), QStringLiteral("2,x")});
  QCOMPARE(s.Codigo, 2);
  s = Programa({QStringLiteral("--restore"), m_copia, QStringLiteral("--documents"), QStringLiteral("4")});
  QCOMPARE(s.Codigo, 1);
  QVERIFY2(s.Errores.contains(QStringLiteral("Ya hay en el archivo los documentos 4")), qPrintable(s.Errores));
  s = Programa({QStringLiteral("--restore"), m_copia, QStringLiteral("--documents"), QStringLiteral("4"),
                QStringLiteral("--replace")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
}

// A backup opened as an archive of its own in a folder, to look into: the live archive is not
// touched, and the folder holds a sound archive.
void TstRestauracion::enUnaCarpetaAparte() {
  CambiarTrasLaCopia();
  const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/consulta");
  const Salida s = Programa({QStringLiteral("--restore"), m_copia, QStringLiteral("--into"), carpeta});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  QCOMPARE(FicherosArchivo(), m_antes);
  bd::Conexion c;
  QCOMPARE(c.Abrir(QDir(carpeta).filePath(NombreFicheroBDD)), bd::Apertura::Abierta);
  QCOMPARE(Codigos(c), (QList<qint64>{1, 2, 3, 4, 5, 6}));
  const InformeComprobacion informe = ComprobarArchivo(c, PonerBarra(carpeta));
  QVERIFY2(informe.Sano(), qPrintable(TextoInforme(informe)));
  c.Cerrar();
  bd::SoltarConexiones();
  // The program starts on it once the settings name its folder.
  QVERIFY(GrabarClaveReg(QStringLiteral("DirBDD"), carpeta));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(carpeta)));
  const Salida comprobada = Programa({QStringLiteral("--check")});
  QVERIFY2(comprobada.Codigo == 0, qPrintable(comprobada.Texto + comprobada.Errores));
  QVERIFY(comprobada.Texto.contains(QDir::toNativeSeparators(QDir(carpeta).filePath(NombreFicheroBDD))));
  // The folder holds an archive now: a second restore there is refused.
  const ResultadoRestauracion otra = RestaurarEnCarpeta(m_copia, carpeta);
  QVERIFY(!otra.Hecha);
  QVERIFY2(otra.Informe.contains(QStringLiteral("ya contiene un archivo")), qPrintable(otra.Informe));
}

// The replaced archive stays until discarded; put back, it is the archive again, and the one it
// replaces is kept in turn.
void TstRestauracion::apartadosDescartarYReponer() {
  CambiarTrasLaCopia();
  ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QVERIFY2(r.Informe.contains(QStringLiteral("hasta que lo descarte")), qPrintable(r.Informe));
  const QMap<QString, QByteArray> restaurado = FicherosArchivo();
  QList<ArchivoApartado> apartados = ArchivosApartados(m_principal, RutaVolumenes());
  QCOMPARE(apartados.size(), 1);
  QThread::sleep(1);  // the next kept folder's name carries the next second
  r = ReponerApartado(apartados.first(), m_principal, RutaVolumenes());
  QVERIFY2(r.Hecha, qPrintable(r.Informe));
  QCOMPARE(FicherosArchivo(), m_antes);
  apartados = ArchivosApartados(m_principal, RutaVolumenes());
  QCOMPARE(apartados.size(), 1);
  QMultiMap<QByteArray, QString> guardados = Contenidos(apartados.first().Carpetas);
  for (const QByteArray& h : restaurado) QVERIFY(guardados.contains(h));
  QVERIFY(DescartarApartado(apartados.first(), m_principal));
  QCOMPARE(ArchivosApartados(m_principal, RutaVolumenes()).size(), 0);
  QCOMPARE(FicherosArchivo(), m_antes);
}

// The archive's folder full or read-only: a clear message, the archive as it was.
void TstRestauracion::discoLlenoOSoloLectura_data() {
  QTest::addColumn<bool>("lectura");
  QTest::addColumn<QString>("mensaje");
  QTest::newRow("disco lleno") << false << "No hay espacio suficiente";
  QTest::newRow("solo lectura") << true << "No se puede escribir en la carpeta";
}

void TstRestauracion::discoLlenoOSoloLectura() {
  QFETCH(bool, lectura);
  QFETCH(QString, mensaje);
  Conexion.Cerrar();
  bd::SoltarConexiones();
  const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/disco");
  Disco disco;
  qint64 archivo = QFileInfo(m_principal).size();
  for (int k = 0; k < 2; ++k) archivo += QFileInfo(Volumen(k)).size();
  if (!disco.Montar(carpeta, archivo + 64 * 1024)) QSKIP("no small file system can be mounted here");
  // The archive itself on the small disk, with its volumes beside the main database.
  for (const QString& f : FicherosArchivo().keys())
    QVERIFY(QFile::copy(f, QDir(carpeta).filePath(QFileInfo(f).fileName())));
  m_principal = QDir(carpeta).filePath(NombreFicheroBDD);
  m_imagenes = carpeta;
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(carpeta)));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirBDD"), carpeta));
  m_antes = FicherosArchivo();
  if (lectura) QVERIFY(disco.SoloLectura());
  const ResultadoRestauracion r = RestaurarCopia(m_copia, m_principal, RutaVolumenes());
  QVERIFY(!r.Hecha);
  QVERIFY2(r.Informe.contains(mensaje), qPrintable(r.Informe));
  QVERIFY2(r.Informe.contains(QStringLiteral("No se ha cambiado nada")), qPrintable(r.Informe));
  EsElArchivoDeAntes();
  const Salida s = Programa({QStringLiteral("--restore"), m_copia});
  QCOMPARE(s.Codigo, 1);
  QVERIFY2(s.Errores.contains(mensaje), qPrintable(s.Errores));
  EsElArchivoDeAntes();
}


// A document imported from a PDF, kept as its original: after the whole archive's restore, and
// after the restore of that document alone from the command line, the original is the file
// byte for byte and its pages are drawn from it.
void TstRestauracion::documentoConOriginalPdf() {
  const QString fuente = m_entorno->Carpeta() + QStringLiteral("/contracte.pdf");
  QVERIFY(Pdf(fuente, 3));
  const QByteArray bytes = Leer(fuente);
  QVERIFY(bytes.startsWith("%PDF"));
  {
    QTemporaryDir paginas;
    const ResultadoImportacion r = ImportarFicheros({fuente}, paginas.path(), 0);
    QCOMPARE(r.Fallo, FalloImportacion::Ninguno);
    QStringList ficheros;
    for (const PaginaNueva& p : r.Paginas) ficheros << p.Fichero;
    QString nombre;
    QVERIFY(GrabarPaginas(QStringLiteral("8"), nombre, true, ficheros));
    QCOMPARE(nombre, NombreVolumen(1));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (8, 'contracte', 1, ?)"),
        {nombre}));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("update contadores set contador = 9 where nomtabla = 'Documentos'")));
  }
  QCOMPARE(OriginalLeido(8, Volumen(1), 3), bytes);
  const ResultadoCopiaSeguridad copia =
      HacerCopiaSeguridad(m_principal, RutaVolumenes(), m_entorno->Carpeta() + QStringLiteral("/conpdf"));
  QVERIFY2(copia.Hecha, qPrintable(copia.Informe));

  // The whole archive, after the document and its rows were deleted.
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 8")));
  QVERIFY(BorrarImagenBDD(QStringLiteral("8"), Volumen(1)));
  QVERIFY(OriginalLeido(8, Volumen(1), 3).isEmpty());
  Conexion.Cerrar();
  bd::SoltarConexiones();
  SoltarVolumenes();
  const ResultadoRestauracion entera = RestaurarCopia(copia.Carpeta, m_principal, RutaVolumenes());
  QVERIFY2(entera.Hecha, qPrintable(entera.Informe));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6, 8}));
  QCOMPARE(OriginalLeido(8, Volumen(1), 3), bytes);
  InformeComprobacion informe = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY2(informe.Sano(), qPrintable(TextoInforme(informe)));

  // That document alone, by its code, into the current volume.
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = 8")));
  QVERIFY(BorrarImagenBDD(QStringLiteral("8"), Volumen(1)));
  QVERIFY(CrearVolumenImagen(Volumen(2)));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  Conexion.Cerrar();
  bd::SoltarConexiones();
  SoltarVolumenes();
  const Salida s = Programa(
      {QStringLiteral("--restore"), copia.Carpeta, QStringLiteral("--documents"), QStringLiteral("8")});
  QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
  QCOMPARE(Conexion.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(Codigos(), (QList<qint64>{1, 2, 3, 4, 5, 6, 8}));
  QCOMPARE(Conexion.Escalar(QStringLiteral("select basedocumento from documentos where iddocumento = 8"))
               .toString(),
           NombreVolumen(2));
  QCOMPARE(OriginalLeido(8, Volumen(2), 3), bytes);
  informe = ComprobarArchivo(Conexion, RutaVolumenes());
  QVERIFY2(informe.Fallos() == 0, qPrintable(TextoInforme(informe)));
}

QTEST_MAIN(TstRestauracion)
#include "tst_restauracion.moc"
