// The archive on a database server beside the same archive in its SQLCipher files, side by side
// in the harness (bench/Medicion.h):
//
// 1. Several workstations saving at once: 4 processes, let go together, each saving new
//    documents with a 500 KB image of incompressible bytes, the way the document screen saves
//    one (the code drawn from the archive's counter, GrabacionRegistro with the record's lock,
//    the image stored by GrabarImagen inside the save). On files the save's lock is the whole archive: a
//    workstation that finds it held past the lock's short wait tries again a moment later, and
//    the retries are counted. Goal: the server saves at least 4 times as many documents a
//    second as the files, that is its time at most a quarter of theirs. Beside it, for scale,
//    one workstation alone on each: what a single user gets, and how each engine grows with
//    the users.
// 2. The document query with the description criterion (a LIKE '%FACTURA%' that half of the
//    documents match) over 100,000 documents, the rows filled into the grid's model, against
//    the same on files. Goal: within 1.2x. The statement as the screen builds it for each
//    engine, for the description alone and with the codes from 0 as well; both read the whole
//    table (half of it matches: no index helps), and the second binds a code.
// 3. The move of a whole archive of about 1 GB (500 KB images in volumes of 256 MB) from its
//    files to an empty database on the server (MoverArchivo: the source checked, the rows
//    copied, the copy read back and compared), against a plain copy of the archive's files,
//    each flushed to the disk. No goal: it shows what the move costs over the bytes alone.
// 4. One page stored and loaded on the server, sealed: a 500 KB page stored as a save
//    stores it (GrabarImagen) and read back as the viewer reads it (LeerImagen), on an archive
//    with a key of its own, which seals every page on the workstation before it is sent and
//    opens it when it comes back, against the same on an archive made before keys of their
//    own, whose pages travel as they are. Goal: within 1.2x.
//
// The server is a cluster of the bench's own (tests/support/ServidorPrueba), made durable as a
// server in use is: the tests' cluster runs without fsync and full page writes and with small
// shared buffers, which would flatter the server; here fsync and full page writes are on and
// the shared buffers are PostgreSQL's stock 128 MB. Every archive, on the server or in files,
// lives in the temporary folder: set TMPDIR to measure another disk. At full size it needs
// about 5 GB there.
//
// Smaller runs: KARVOLENTA_BENCH_PUESTOS_DOCS documents per workstation (200),
// KARVOLENTA_BENCH_CONSULTA_DOCS documents for the query (100000),
// KARVOLENTA_BENCH_MOVE_MB megabytes of images to move (1024) and
// KARVOLENTA_BENCH_SELLADO_PAGINAS pages stored and loaded per round (20).
//
// The program is also each workstation of the first case. Run as
//   bench_servidor --puesto servidor <uri> <first code> <documents> <image file>
//   bench_servidor --puesto ficheros <folder of the main database> <first code> ...
// it opens the archive, prints "listo", waits for a line on its standard input, saves the
// documents from the first code on (a first code of 0: each code drawn from the counter), and
// prints "hechos <saved> reintentos <retries>".

#include "Medicion.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "maintenance/GrabacionRegistro.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "search/ConsDocumentosModelo.h"
#include "support/ServidorPrueba.h"
#include "transfer/MudanzaArchivo.h"
#include "volumes/InicioVolumenes.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int Puestos = 4;
constexpr qint64 TamanoImagen = 500 * 1000;
// The volumes of the moved archive: several of them, as a real archive of that size has.
constexpr qint64 LimiteVolumenMudanza = 256LL * 1024 * 1024;
// A workstation that met another one's lock tries again after this pause: short, as the bench
// is the busiest case a user could make, yet not a spin on the lock.
constexpr int PausaReintentoMs = 20;
// A save that cannot get the lock this many times in a row is stuck, not busy.
constexpr int ReintentosMaximos = 20000;
// Rows per insert statement when filling the query's archive: within the oldest engine's
// limit of 999 parameters.
constexpr int FilasSentencia = 100;
const QString TextoBuscado = QStringLiteral("FACTURA");

int Tamano(const char* variable, int porDefecto) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(variable, &ok);
  return ok && v > 0 ? v : porDefecto;
}

QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

// Whatever the untimed preparation left in the page cache goes to the disk before a round:
// no round pays for the writes of another.
void Sincronizar() { ::sync(); }

QString TextoError(const bd::Conexion& c) {
  return c.Errores().isEmpty() ? QStringLiteral("(no engine error)")
                               : c.Errores().first().Descripcion;
}

double Mediana(std::vector<double> v) { return medicion::Serie{std::move(v)}.Mediana(); }

// ---------------------------------------------------------------------------------------------
// A workstation (the child process)

void Decir(const QByteArray& linea) {
  std::fputs(linea.constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A new document with its image, as the document screen saves it; a code of 0 is drawn from
// the counter, as the screen draws it for a new document.
ResultadoGrabacion GuardarDocumento(qint64 codigo, const QString& imagen) {
  QString clave = codigo > 0 ? QString::number(codigo) : QString();
  DatosGrabacion datos;
  datos.Tabla = QStringLiteral("Documentos");
  datos.CampoClave = QStringLiteral("IdDocumento");
  datos.TipoClave = 0;
  datos.Campos = {QStringLiteral("Descripcion"), QStringLiteral("idCategoria"),
                  QStringLiteral("FechaDocumento")};
  datos.Textos = {QStringLiteral("DOCUMENTO ") + clave, QStringLiteral("1"),
                  QStringLiteral("01/02/2026")};
  datos.TextoClave = clave;
  GrabacionRegistro grabacion(std::move(datos));
  grabacion.PonerAvisoClave([&clave](const QString& dada) { clave = dada; });
  grabacion.PonerInicio([] { return Conexion.Bloquear(); });
  grabacion.PonerComplemento([&](QVariantMap& valores) {
    QString volumen;
    if (!GrabarImagen(clave, volumen, true, imagen)) return false;
    valores.insert(QStringLiteral("basedocumento"), volumen);
    return true;
  });
  return grabacion.Grabar();
}

// Whether the save only met another workstation's lock: then it is tried again.
bool EsBloqueo(const ResultadoGrabacion& r) {
  switch (r.Estado) {
    case EstadoGrabacion::InicioRechazado:
    case EstadoGrabacion::ContadorOcupado:
    case EstadoGrabacion::RegistroOcupado:
      return true;
    case EstadoGrabacion::Fallida:
      return Conexion.HayConflictoBloqueo();
    default:
      return false;
  }
}

int Puesto(const QStringList& args) {
  // --puesto <servidor|ficheros> <archive> <first code> <documents> <image>
  if (args.size() < 7) return 2;
  const bool enServidor = args.at(2) == QLatin1String("servidor");
  const qint64 primero = args.at(4).toLongLong();
  const int documentos = args.at(5).toInt();
  const QString imagen = args.at(6);
  // The settings (the image folder) are the parent's, through the environment it passed on.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  QString ruta;
  if (enServidor) {
    bd::PonerServidor(args.at(3));
    ruta = bd::RutaServidor(NombreFicheroBDD);
  } else {
    RutaBDD = PonerBarra(args.at(3));
    ruta = RutaBDD + NombreFicheroBDD;
  }
  if (Conexion.Abrir(ruta) != bd::Apertura::Abierta || !PrepararBDDPrincipal(Conexion)) {
    std::fprintf(stderr, "workstation: cannot open %s: %s\n", qPrintable(ruta),
                 qPrintable(TextoError(Conexion)));
    return 3;
  }
  Decir("listo");
  char linea[16];
  if (!std::fgets(linea, sizeof linea, stdin)) return 4;

  int reintentos = 0;
  for (int i = 0; i < documentos; ++i) {
    for (int seguidos = 0;; ++seguidos) {
      const ResultadoGrabacion r = GuardarDocumento(primero > 0 ? primero + i : 0, imagen);
      if (r.Grabado()) break;
      if (!EsBloqueo(r) || seguidos >= ReintentosMaximos) {
        std::fprintf(stderr, "workstation: document %lld not saved (state %d): %s %s\n",
                     primero + i, int(r.Estado), qPrintable(TextoErrores()),
                     qPrintable(ErrorEjecucionActual().Descripcion));
        return 5;
      }
      ++reintentos;
      Conexion.LimpiarErrores();
      LimpiarErrorEjecucion();
      QThread::msleep(PausaReintentoMs);
    }
  }
  Conexion.Cerrar();
  bd::SoltarConexiones();
  Decir("hechos " + QByteArray::number(documentos) + " reintentos " +
        QByteArray::number(reintentos));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The bench (the parent process)

struct Banco {
  QTemporaryDir dir;
  std::unique_ptr<ServidorPrueba> servidor;
  int bases = 0;  // databases made on the server, for their names
};
Banco* banco = nullptr;

QString Carpeta(const QString& nombre) { return banco->dir.filePath(nombre); }

// No connection of this process is left on an archive: before another one is made current.
void SoltarTodo() {
  Conexion.Cerrar();
  bd::SoltarConexiones();
}

// A new empty database on the server, made the process's server; `base` names the previous
// one of the same case, dropped first (the server's disk holds one of each at a time), and then
// the new one.
bool NuevaBaseServidor(const QString& prefijo, QString& base) {
  SoltarTodo();
  bd::PonerServidor(QString());
  if (!base.isEmpty() && !banco->servidor->BorrarBaseDatos(base)) {
    std::fprintf(stderr, "%s\n", qPrintable(banco->servidor->Error()));
    return false;
  }
  base = prefijo + QString::number(++banco->bases);
  if (!banco->servidor->CrearBaseDatos(base)) {
    std::fprintf(stderr, "%s\n", qPrintable(banco->servidor->Error()));
    return false;
  }
  bd::PonerServidor(banco->servidor->Uri(base));
  return true;
}

// A new empty folder for an archive in files, made the current one (main database in bdd/,
// volumes in imagenes/, as the settings say); the previous one of that path is removed.
bool NuevaCarpetaFicheros(const QString& carpeta) {
  SoltarTodo();
  bd::PonerServidor(QString());
  QDir(carpeta).removeRecursively();
  const QString bdd = carpeta + QStringLiteral("/bdd");
  const QString imagenes = carpeta + QStringLiteral("/imagenes");
  if (!QDir().mkpath(bdd) || !QDir().mkpath(imagenes)) return false;
  RutaBDD = PonerBarra(bdd);
  return GrabarClaveReg(QStringLiteral("DirBDD"), RutaBDD) &&
         GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes));
}

// An archive ready for documents where the main database's path says, as a user starts one:
// the schema, the series of volumes begun, one category. The shared connection is left closed.
bool ArchivoVacio(const QString& principal) {
  bool ok = CrearBDD(principal) && Conexion.Abrir(principal) == bd::Apertura::Abierta &&
            EmpezarSerie(CarpetaImagenes()) == ResultadoSerie::Hecha &&
            Conexion.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) "
                                             "values (1, 'FACTURES')")) &&
            // The documents' counter, as the first document saved leaves it.
            Conexion.Ejecutar(QStringLiteral("insert into contadores(nomtabla, contador) "
                                             "values ('Documentos', 1)"));
  if (!ok)
    std::fprintf(stderr, "the archive %s could not be made: %s %s\n", qPrintable(principal),
                 qPrintable(TextoErrores()), qPrintable(ErrorEjecucionActual().Descripcion));
  SoltarTodo();
  return ok;
}

// --- 1. Several workstations saving at once ---------------------------------------------------

QByteArray Linea(QProcess& p, int ms) {
  QElapsedTimer t;
  t.start();
  while (!p.canReadLine() && t.elapsed() < ms && p.state() != QProcess::NotRunning)
    p.waitForReadyRead(100);
  if (!p.canReadLine()) p.waitForReadyRead(100);
  return p.readLine().trimmed();
}

// The workstations of one round.
class GrupoPuestos {
 public:
  explicit GrupoPuestos(int puestos) : m_puestos(puestos) {}
  ~GrupoPuestos() { Parar(); }

  // Starts them on the archive and waits until each has it open; they then wait for the word.
  bool Arrancar(const QString& clase, const QString& archivo, int documentos,
                const QString& imagen) {
    Parar();
    for (int k = 0; k < m_puestos; ++k) {
      auto p = std::make_unique<QProcess>();
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--puesto"), clase, archivo, QStringLiteral("0"),
                QString::number(documentos), imagen});
      m_procesos.push_back(std::move(p));
    }
    for (auto& p : m_procesos) {
      if (Linea(*p, 60000) != "listo") {
        std::fprintf(stderr, "a workstation did not start\n");
        Parar();
        return false;
      }
    }
    return true;
  }

  // Lets them all go at once and waits for every one to finish; the retries are added up.
  bool Correr(int* reintentos) {
    for (auto& p : m_procesos) p->write("go\n");
    for (auto& p : m_procesos) p->waitForBytesWritten(5000);
    bool ok = true;
    for (auto& p : m_procesos) {
      const QByteArray fin = Linea(*p, 30 * 60 * 1000);
      const QList<QByteArray> partes = fin.split(' ');
      if (partes.size() != 4 || partes.at(0) != "hechos" || partes.at(2) != "reintentos") {
        std::fprintf(stderr, "a workstation ended with \"%s\" (exit %d)\n", fin.constData(),
                     p->waitForFinished(10000) ? p->exitCode() : -1);
        ok = false;
        continue;
      }
      *reintentos += partes.at(3).toInt();
      ok = p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit &&
           p->exitCode() == 0 && ok;
    }
    m_procesos.clear();
    return ok;
  }

  void Parar() {
    for (auto& p : m_procesos) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
    }
    m_procesos.clear();
  }

 private:
  const int m_puestos;
  std::vector<std::unique_ptr<QProcess>> m_procesos;
};

// Every document saved, each with its image in the volume it names.
bool TodoGuardado(const QString& principal, int documentos) {
  bd::Conexion c;
  if (c.Abrir(principal) != bd::Apertura::Abierta) return false;
  bool ok = false;
  if (c.Escalar(QStringLiteral("select count(*) from documentos"), {}, &ok).toLongLong() !=
          documentos ||
      !ok)
    return false;
  qint64 imagenes = 0;
  bd::Consulta volumenes = c.Seleccionar(QStringLiteral(
      "select basedocumento, count(*) from documentos group by basedocumento"));
  for (; volumenes.Valida() && !volumenes.Fin(); volumenes.Siguiente()) {
    bd::Conexion v;
    if (v.Abrir(LocalizarVolumen(RutaVolumenes() + volumenes.Valor(0).toString())) !=
        bd::Apertura::Abierta)
      return false;
    // A page's bytes are the image's, or (a file imported whole) a short reference to the
    // document's original in another row, which holds the image's bytes and its header: each
    // document has a first page and the image's bytes at least once.
    const qint64 filas = v.Escalar(QStringLiteral("select count(*) from imgpedidos p where "
                                                  "p.idimagen=1 and (select sum(length(datos)) "
                                                  "from imgpedidos o where o.iddocumento = "
                                                  "p.iddocumento) >= ?"),
                                   {TamanoImagen}, &ok)
                             .toLongLong();
    if (!ok || filas != volumenes.Valor(1).toLongLong()) {
      std::fprintf(stderr, "volume %s holds %lld first pages of %lld bytes of %lld documents\n",
                   qPrintable(volumenes.Valor(0).toString()), filas,
                   qint64(TamanoImagen), volumenes.Valor(1).toLongLong());
      return false;
    }
    imagenes += filas;
  }
  return volumenes.Valida() && imagenes == documentos;
}

// `puestos` workstations saving at once, each its own documents; with a goal for the server's
// time over the files' (0 for none).
bool MedirPuestos(int puestos, double objetivo) {
  const int porPuesto = Tamano("KARVOLENTA_BENCH_PUESTOS_DOCS", 200);
  const int total = puestos * porPuesto;
  medicion::Caso c;
  c.nombre = puestos == 1 ? "1 workstation saving " + std::to_string(porPuesto) +
                                " docs alone (500 KB images), server"
                          : std::to_string(puestos) + " workstations saving " +
                                std::to_string(porPuesto) +
                                " docs each at once (500 KB images), server";
  c.piso = "same on SQLCipher files";
  if (!medicion::Elegido(c.nombre)) return true;

  // One image for every save, of bytes no compression shrinks, as a scanned JPEG's.
  const QString imagen = Carpeta(QStringLiteral("imagen.jpg"));
  if (!QFileInfo::exists(imagen)) {
    QFile f(imagen);
    const QByteArray bytes = Aleatorios(TamanoImagen, 7);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  }
  GrupoPuestos grupo(puestos);
  QString base;
  const QString ficheros = Carpeta(QStringLiteral("puestos"));
  std::vector<double> msServidor, msFicheros;
  std::vector<int> reintentosServidor, reintentosFicheros;
  // Each round on a new archive, as a morning's scanning starts on the archive of the day
  // before: no round saves into what the last one left.
  c.prepararSujeto = [&] {
    if (!NuevaBaseServidor(QStringLiteral("puestos"), base) ||
        !ArchivoVacio(bd::RutaServidor(NombreFicheroBDD)))
      return false;
    Sincronizar();
    return grupo.Arrancar(QStringLiteral("servidor"), bd::Servidor(), porPuesto, imagen);
  };
  c.sujeto = [&] {
    QElapsedTimer reloj;
    reloj.start();
    int reintentos = 0;
    if (!grupo.Correr(&reintentos)) return false;
    msServidor.push_back(double(reloj.nsecsElapsed()) / 1e6);
    reintentosServidor.push_back(reintentos);
    return TodoGuardado(bd::RutaServidor(NombreFicheroBDD), total);
  };
  c.prepararAncla = [&] {
    if (!NuevaCarpetaFicheros(ficheros) || !ArchivoVacio(RutaBDD + NombreFicheroBDD)) return false;
    Sincronizar();
    return grupo.Arrancar(QStringLiteral("ficheros"), RutaBDD, porPuesto, imagen);
  };
  c.ancla = [&] {
    QElapsedTimer reloj;
    reloj.start();
    int reintentos = 0;
    if (!grupo.Correr(&reintentos)) return false;
    msFicheros.push_back(double(reloj.nsecsElapsed()) / 1e6);
    reintentosFicheros.push_back(reintentos);
    return TodoGuardado(RutaBDD + NombreFicheroBDD, total);
  };
  c.rondas = 5;
  c.calentar = false;
  c.objetivo = objetivo;
  const bool ok = medicion::Medir(c);
  grupo.Parar();
  SoltarTodo();
  if (!base.isEmpty()) banco->servidor->BorrarBaseDatos(base);
  QDir(ficheros).removeRecursively();
  if (!ok || msServidor.empty() || msFicheros.empty()) return false;

  const double porSegundoServidor = total / (Mediana(msServidor) / 1000);
  const double porSegundoFicheros = total / (Mediana(msFicheros) / 1000);
  const double veces = porSegundoServidor / porSegundoFicheros;
  QString meta;
  if (objetivo > 0)
    meta = QStringLiteral("; goal >= %1x: %2")
               .arg(1 / objetivo, 0, 'f', 0)
               .arg(veces >= 1 / objetivo ? QStringLiteral("met") : QStringLiteral("MISSED"));
  const auto lista = [](const std::vector<int>& v) {
    QStringList l;
    for (int n : v) l << QString::number(n);
    return l.join(QStringLiteral(", "));
  };
  medicion::Nota(QStringLiteral("%1 saving %2 documents of %3 bytes: server %4 "
                                "docs/s, files %5 docs/s; the server's throughput is %6x the "
                                "files' (file time / server time%7); retries after another "
                                "workstation's lock, each round: server %8, files %9")
                     .arg(puestos == 1 ? QStringLiteral("1 workstation alone")
                                       : QStringLiteral("%1 workstations at once").arg(puestos))
                     .arg(total)
                     .arg(TamanoImagen)
                     .arg(porSegundoServidor, 0, 'f', 1)
                     .arg(porSegundoFicheros, 0, 'f', 1)
                     .arg(veces, 0, 'f', 2)
                     .arg(meta, lista(reintentosServidor), lista(reintentosFicheros)));
  return true;
}

// --- 2. The document query --------------------------------------------------------------------

const char* const Palabras[] = {"ALBARA",     "CONTRACTE", "NOTA",   "REBUT",
                                "PRESSUPOST", "CARTA",     "NOMINA", "INFORME"};

// Documents 1..N in N/1000 categories, half of them with FACTURA in the description, as
// bench_consulta builds them; one transaction of multi-row inserts with bound parameters, the
// same statements on either engine.
bool ArchivoConsulta(const QString& principal, int documentos) {
  if (!CrearBDD(principal)) return false;
  bd::Conexion c;
  if (c.Abrir(principal) != bd::Apertura::Abierta || !c.IniciarTransaccion()) return false;
  const int categorias = qMax(1, documentos / 1000);
  bool ok = true;
  for (int k = 1; ok && k <= categorias; ++k)
    ok = c.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre, usuario) "
                                   "values (?, ?, 0)"),
                    {k, QStringLiteral("Categoria de documents %1").arg(k)});
  const QDate alta(2015, 1, 1);
  const QDate origen(1970, 1, 1);
  const int dias = qMax(1, documentos / 10);
  for (int desde = 1; ok && desde <= documentos; desde += FilasSentencia) {
    const int hasta = qMin(documentos, desde + FilasSentencia - 1);
    QStringList filas;
    QVariantList valores;
    for (int i = desde; i <= hasta; ++i) {
      const QString palabra = QString::fromLatin1(Palabras[i % 8]);
      const QString descripcion = (i % 2 == 0)
                                      ? QStringLiteral("%1 %2 NUM %3 PROVEIDOR %4")
                                            .arg(palabra, TextoBuscado)
                                            .arg(i)
                                            .arg(i % 97)
                                      : QStringLiteral("%1 NUM %2 CLIENT %3").arg(palabra).arg(i).arg(i % 89);
      filas << QStringLiteral("(?,?,?,'Imagen0.mdb',0,?,?)");
      valores << qlonglong(i) << descripcion << qlonglong(1 + i % categorias)
              << alta.addDays(i % 3000).toString(Qt::ISODate)
              << origen.addDays((qint64(i) * 7) % dias).toString(Qt::ISODate);
    }
    ok = c.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                                   "basedocumento, usuario, fecha, fechadocumento) values ") +
                        filas.join(u','),
                    valores);
  }
  if (!ok || !c.Confirmar()) {
    std::fprintf(stderr, "the query's archive: %s\n", qPrintable(TextoError(c)));
    c.Deshacer();
    return false;
  }
  return true;
}

bool AbrirComoPrograma(bd::Conexion& conexion, const QString& ruta) {
  return conexion.Abrir(ruta) == bd::Apertura::Abierta && PrepararBDDPrincipal(conexion);
}

bool MedirConsulta() {
  const int documentos = Tamano("KARVOLENTA_BENCH_CONSULTA_DOCS", 100000);
  const int filas = documentos / 2;
  // The statement the screen builds for the description alone; and the same rows asked for
  // with the codes from 0 as well (every code is above it), which reads the table straight
  // through just the same with no bound at the edge of the 64-bit range.
  struct Criterio {
    std::string nombre;
    CriteriosDocumentos criterios;
  };
  std::vector<Criterio> criterios(2);
  criterios[0].nombre = "description";
  criterios[0].criterios.Descripcion = TextoBuscado;
  criterios[1].nombre = "description and codes from 0";
  criterios[1].criterios.Descripcion = TextoBuscado;
  criterios[1].criterios.IdDocIni = QStringLiteral("0");
  const auto nombre = [&](const Criterio& k) {
    return "document query, " + k.nombre + ", " + std::to_string(documentos / 1000) + "k docs (" +
           std::to_string(filas) + " rows), model filled, server";
  };
  if (std::none_of(criterios.begin(), criterios.end(),
                   [&](const Criterio& k) { return medicion::Elegido(nombre(k)); }))
    return true;

  QString base;
  const QString carpeta = Carpeta(QStringLiteral("consulta"));
  bd::Conexion enServidor, enFicheros;
  if (!NuevaBaseServidor(QStringLiteral("consulta"), base) ||
      !ArchivoConsulta(bd::RutaServidor(NombreFicheroBDD), documentos) ||
      !AbrirComoPrograma(enServidor, bd::RutaServidor(NombreFicheroBDD)))
    return false;
  // What the server's autovacuum does on its own a moment after a load this size: the
  // planner's statistics and the visibility map.
  if (!banco->servidor->Ejecutar(base, QStringLiteral("VACUUM ANALYZE"))) return false;
  if (!NuevaCarpetaFicheros(carpeta) || !ArchivoConsulta(RutaBDD + NombreFicheroBDD, documentos) ||
      !AbrirComoPrograma(enFicheros, RutaBDD + NombreFicheroBDD))
    return false;

  // A failure is told with the engine's words: the table then says only "failed".
  const auto llenar = [filas](ModeloConsDocumentos& modelo, bd::Conexion& conexion,
                              const SentenciaDocumentos& s) {
    const ModeloConsDocumentos::Llenado l = modelo.Llenar(conexion, s);
    if (l == ModeloConsDocumentos::Llenado::ConFilas && modelo.NumDocumentos() == filas)
      return true;
    std::fprintf(stderr, "the query on %s listed %d documents of %d: %s\n",
                 conexion.EsServidor() ? "the server" : "files", modelo.NumDocumentos(), filas,
                 qPrintable(TextoError(conexion)));
    return false;
  };
  bool ok = true;
  for (const Criterio& k : criterios) {
    // Each engine's statement, as the screen composes it for the archive it has open.
    const SentenciaDocumentos sServidor = ComponerConsultaDocumentos(k.criterios, true);
    const SentenciaDocumentos sFicheros = ComponerConsultaDocumentos(k.criterios, false);
    ModeloConsDocumentos modeloServidor, modeloFicheros;
    modeloServidor.PonerColumnas(ColumnasConsultaDocumentos());
    modeloFicheros.PonerColumnas(ColumnasConsultaDocumentos());
    medicion::Caso c;
    c.nombre = nombre(k);
    c.piso = "same on SQLCipher files";
    c.sujeto = [&] { return llenar(modeloServidor, enServidor, sServidor); };
    c.ancla = [&] { return llenar(modeloFicheros, enFicheros, sFicheros); };
    c.rondas = 5;
    c.objetivo = 1.2;
    ok = medicion::Medir(c) && ok;
  }
  enServidor.Cerrar();
  enFicheros.Cerrar();
  SoltarTodo();
  banco->servidor->BorrarBaseDatos(base);
  QDir(carpeta).removeRecursively();
  return ok;
}

// --- 3. The move of an archive ----------------------------------------------------------------

struct ArchivoMudanza {
  UbicacionArchivo origen;
  int documentos = 0;
  int volumenes = 0;
  qint64 bytes = 0;  // of all its files
};

// Flushes a folder's entries (a new file's name) to the disk.
bool VolcarCarpeta(const QString& carpeta) {
  const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The archive to move: documents of `megas` MB of images in all, each volume filled up to
// parameter 1002's 256 MB as the series fills them (a document goes into the current volume
// while it is under the limit), in files.
bool ConstruirMudanza(int megas, ArchivoMudanza& a) {
  const QString carpeta = Carpeta(QStringLiteral("mudanza"));
  a.origen.Carpeta = carpeta + QStringLiteral("/bdd");
  a.origen.CarpetaVolumenes = carpeta + QStringLiteral("/imagenes");
  if (!QDir().mkpath(a.origen.Carpeta) || !QDir().mkpath(a.origen.CarpetaVolumenes)) return false;
  a.documentos = int(qMax<qint64>(1, qint64(megas) * 1024 * 1024 / TamanoImagen));
  const QString principal = a.origen.RutaPrincipal();
  if (!CrearBDD(principal) || Conexion.Abrir(principal) != bd::Apertura::Abierta) return false;
  bool ok = GrabarParametro(1002, QString::number(LimiteVolumenMudanza)) &&
            Conexion.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) "
                                             "values (1, 'FACTURES')")) &&
            Conexion.IniciarTransaccion();
  int volumen = -1;
  qint64 enVolumen = LimiteVolumenMudanza;
  bd::Conexion v;
  for (int id = 1; ok && id <= a.documentos; ++id) {
    if (enVolumen >= LimiteVolumenMudanza) {
      ok = (volumen < 0 || v.Confirmar()) &&
           CrearVolumenImagen(PonerBarra(a.origen.CarpetaVolumenes) + NombreVolumen(++volumen)) &&
           v.Abrir(a.origen.RutaVolumen(volumen)) == bd::Apertura::Abierta &&
           v.IniciarTransaccion();
      enVolumen = 0;
      if (!ok) break;
    }
    ok = v.Ejecutar(QStringLiteral("insert into imgpedidos(iddocumento, idimagen, datos) "
                                   "values (?, 1, ?)"),
                    {id, Aleatorios(TamanoImagen, quint32(id))}) &&
         Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                          "idcategoria, basedocumento, usuario, fecha, "
                                          "fechadocumento) values (?, ?, 1, ?, 0, "
                                          "'2024-05-02', '2024-05-02')"),
                           {id, QStringLiteral("DOCUMENT %1").arg(id), NombreVolumen(volumen)});
    enVolumen += TamanoImagen;
  }
  ok = ok && v.Confirmar() && Conexion.Confirmar() &&
       GrabarParametro(1000, QStringLiteral("1")) &&
       GrabarParametro(1001, QString::number(volumen));
  if (!ok)
    std::fprintf(stderr, "the archive to move: %s %s %s\n", qPrintable(TextoError(v)),
                 qPrintable(TextoErrores()), qPrintable(ErrorEjecucionActual().Descripcion));
  v.Cerrar();
  SoltarTodo();
  a.volumenes = volumen + 1;
  a.bytes = 0;
  QDirIterator it(carpeta, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) a.bytes += QFileInfo(it.next()).size();
  return ok;
}

// The anchor: every file of the archive copied as a copying program does, block by block, and
// flushed to the disk with its folder; nothing the file system could share between the copies.
bool CopiaPlana(const QString& desde, const QString& hasta) {
  QByteArray bloque(1 << 20, Qt::Uninitialized);
  for (const QString& sub : {QStringLiteral("bdd"), QStringLiteral("imagenes")}) {
    const QString destino = hasta + u'/' + sub;
    if (!QDir().mkpath(destino)) return false;
    const QDir origen(desde + u'/' + sub);
    for (const QString& nombre : origen.entryList(QDir::Files)) {
      QFile de(origen.filePath(nombre)), a(destino + u'/' + nombre);
      if (!de.open(QIODevice::ReadOnly) || !a.open(QIODevice::WriteOnly)) return false;
      for (;;) {
        const qint64 n = de.read(bloque.data(), bloque.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (a.write(bloque.constData(), n) != n) return false;
      }
      if (!a.flush() || ::fsync(a.handle()) != 0) return false;
    }
    if (!VolcarCarpeta(destino)) return false;
  }
  return VolcarCarpeta(hasta);
}

bool MedirMudanza() {
  const int megas = Tamano("KARVOLENTA_BENCH_MOVE_MB", 1024);
  medicion::Caso c;
  c.nombre = "move of a " + std::to_string(megas) + " MB archive, files to server";
  c.piso = "plain copy of its files, fsync each";
  if (!medicion::Elegido(c.nombre)) return true;

  SoltarTodo();
  bd::PonerServidor(QString());
  ArchivoMudanza archivo;
  if (!ConstruirMudanza(megas, archivo)) return false;
  const QString copia = Carpeta(QStringLiteral("copia"));
  QString base;
  UbicacionArchivo destino;
  // Where the move's time goes, phase by phase, in each round.
  std::vector<double> msMudanza, msCopia;
  std::map<FaseMudanza, std::vector<double>> msFases;
  c.prepararSujeto = [&] {
    if (!NuevaBaseServidor(QStringLiteral("mudanza"), base)) return false;
    destino.Servidor = bd::Servidor();
    // The move sets the process's server itself, for its own duration.
    bd::PonerServidor(QString());
    Sincronizar();
    return true;
  };
  c.sujeto = [&] {
    QElapsedTimer reloj;
    reloj.start();
    std::map<FaseMudanza, double> fases;
    FaseMudanza actual = FaseMudanza::Comprobando;
    qint64 desde = 0;
    const ResultadoMudanza r =
        MoverArchivo(archivo.origen, destino, [&](FaseMudanza fase, int, const QString&) {
          if (fase != actual) {
            const qint64 ahora = reloj.nsecsElapsed();
            fases[actual] += double(ahora - desde) / 1e6;
            actual = fase;
            desde = ahora;
          }
          return true;
        });
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    fases[actual] += ms - double(desde) / 1e6;
    if (!r.Hecha || r.Documentos != archivo.documentos || r.Volumenes != archivo.volumenes) {
      std::fprintf(stderr, "the move failed: %s\n", qPrintable(r.Informe));
      return false;
    }
    msMudanza.push_back(ms);
    for (const auto& [fase, t] : fases) msFases[fase].push_back(t);
    return true;
  };
  c.prepararAncla = [&] {
    QDir(copia).removeRecursively();
    Sincronizar();
    return QDir().mkpath(copia);
  };
  c.ancla = [&] {
    QElapsedTimer reloj;
    reloj.start();
    if (!CopiaPlana(Carpeta(QStringLiteral("mudanza")), copia)) return false;
    msCopia.push_back(double(reloj.nsecsElapsed()) / 1e6);
    return true;
  };
  c.rondas = 3;
  c.calentar = false;
  const bool ok = medicion::Medir(c);
  SoltarTodo();
  bd::PonerServidor(QString());
  if (!base.isEmpty()) banco->servidor->BorrarBaseDatos(base);
  QDir(copia).removeRecursively();
  if (!ok || msMudanza.empty() || msCopia.empty()) return false;

  const double mb = double(archivo.bytes) / (1024.0 * 1024.0);
  const double mbsMudanza = mb / (Mediana(msMudanza) / 1000);
  const double mbsCopia = mb / (Mediana(msCopia) / 1000);
  medicion::Nota(QStringLiteral("move of %1 documents of %2 bytes in %3 volumes of up to %4 MB, "
                                "%5 MB of files: move %6 MB/s, plain durable copy %7 MB/s "
                                "(the copy %8x as fast)")
                     .arg(archivo.documentos)
                     .arg(TamanoImagen)
                     .arg(archivo.volumenes)
                     .arg(LimiteVolumenMudanza / (1024 * 1024))
                     .arg(mb, 0, 'f', 0)
                     .arg(mbsMudanza, 0, 'f', 1)
                     .arg(mbsCopia, 0, 'f', 1)
                     .arg(mbsCopia / mbsMudanza, 0, 'f', 2));
  const std::pair<FaseMudanza, const char*> nombres[] = {
      {FaseMudanza::Comprobando, "checking the source"},
      {FaseMudanza::Principal, "main database"},
      {FaseMudanza::Volumenes, "volumes"},
      {FaseMudanza::Verificando, "reading back and comparing"}};
  QStringList partes;
  for (const auto& [fase, nombre] : nombres)
    if (msFases.count(fase))
      partes << QStringLiteral("%1 %2").arg(QLatin1String(nombre)).arg(Mediana(msFases[fase]), 0,
                                                                       'f', 0);
  medicion::Nota(QStringLiteral("the move's phases, median ms: ") +
                 partes.join(QStringLiteral(", ")));
  return true;
}

// --- 4. One page stored and loaded, sealed ----------------------------------------------------

bool MedirSellado() {
  const int paginas = Tamano("KARVOLENTA_BENCH_SELLADO_PAGINAS", 20);
  medicion::Caso c;
  c.nombre = "store and load a 500 KB page on the server, sealed";
  c.piso = "same in the clear (an archive without its own key)";
  if (!medicion::Elegido(c.nombre)) return true;
  const QString frase = bd::cifrado::FraseEntorno();
  if (frase.isEmpty()) {
    std::fprintf(stderr, "the sealed page needs a passphrase in KARVOLENTA_DB_PASSWORD\n");
    return false;
  }
  const QString fichero = Carpeta(QStringLiteral("pagina-sellada.jpg"));
  {
    QFile f(fichero);
    const QByteArray bytes = Aleatorios(TamanoImagen, 11);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  }
  const bd::cifrado::Llave propia = bd::cifrado::DerivarLlave(frase, bd::cifrado::SalNueva());
  const bd::cifrado::Llave antigua = bd::cifrado::LlaveAntigua();
  // Two archives side by side, one under each key; each round works on one of them.
  QString baseSellada, baseClara;
  const auto hacer = [&](const QString& prefijo, QString& base, const bd::cifrado::Llave& llave) {
    if (!NuevaBaseServidor(prefijo, base)) return false;
    bd::cifrado::PonerLlaveActual(llave);
    return ArchivoVacio(bd::RutaServidor(NombreFicheroBDD));
  };
  if (!hacer(QStringLiteral("sellada"), baseSellada, propia) ||
      !hacer(QStringLiteral("clara"), baseClara, antigua))
    return false;
  // The pages of a round: stored (replacing the round before's) and read back whole.
  const auto guardarYLeer = [&](int cuantas) {
    for (int i = 1; i <= cuantas; ++i) {
      QString volumen;
      QByteArray datos;
      if (!GrabarImagen(QString::number(i), volumen, true, fichero) ||
          LeerImagen(QString::number(i), RutaVolumenes() + volumen, datos) !=
              LecturaImagen::Leida ||
          datos.size() != TamanoImagen) {
        std::fprintf(stderr, "a page was not stored and read back: %s\n",
                     qPrintable(ErrorEjecucionActual().Descripcion));
        return false;
      }
    }
    return true;
  };
  // The archive made current untimed, its kept connections opened by one page.
  const auto usar = [&](const QString& base, const bd::cifrado::Llave& llave) {
    SoltarTodo();
    bd::PonerServidor(banco->servidor->Uri(base));
    bd::cifrado::PonerLlaveActual(llave);
    return Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)) == bd::Apertura::Abierta &&
           guardarYLeer(1);
  };
  c.prepararSujeto = [&] { return usar(baseSellada, propia); };
  c.sujeto = [&] { return guardarYLeer(paginas); };
  c.prepararAncla = [&] { return usar(baseClara, antigua); };
  c.ancla = [&] { return guardarYLeer(paginas); };
  c.rondas = 7;
  c.objetivo = 1.2;
  bool ok = medicion::Medir(c);
  // What the server holds of the sealed archive's pages: none of them in the clear.
  QString enClaro;
  ok = banco->servidor->Ejecutar(baseSellada,
                                 QStringLiteral("select count(*) from imagen0 where "
                                                "substring(datos from 1 for 4) <> "
                                                "'KVS1'::bytea"),
                                 &enClaro) &&
       enClaro == QLatin1String("0") && ok;
  medicion::Nota(QStringLiteral("sealed page: %1 pages of %2 bytes per round, stored and read "
                                "back; pages in the clear on the sealed archive's server: %3")
                     .arg(paginas)
                     .arg(TamanoImagen)
                     .arg(enClaro));
  SoltarTodo();
  bd::PonerServidor(QString());
  banco->servidor->BorrarBaseDatos(baseSellada);
  banco->servidor->BorrarBaseDatos(baseClara);
  return ok;
}

// The tests' cluster made as durable as a server in use: its own settings trade that for
// speed. The shared buffers need a restart, which also applies the rest.
bool ServidorDuradero(ServidorPrueba& s) {
  for (const char* sql : {"ALTER SYSTEM SET fsync = on", "ALTER SYSTEM SET full_page_writes = on",
                          "ALTER SYSTEM SET shared_buffers = '128MB'"})
    if (!s.Ejecutar(QStringLiteral("postgres"), QString::fromLatin1(sql))) return false;
  s.Parar();
  if (!s.Reanudar()) return false;
  QString valores;
  return s.Ejecutar(QStringLiteral("postgres"),
                    QStringLiteral("select current_setting('fsync') || ' ' || "
                                   "current_setting('full_page_writes') || ' ' || "
                                   "current_setting('shared_buffers') || ' ' || "
                                   "current_setting('synchronous_commit')"),
                    &valores) &&
         valores == QLatin1String("on on 128MB on");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 1 && qstrcmp(argv[1], "--puesto") == 0) {
    QApplication app(argc, argv);
    return Puesto(app.arguments());
  }
  Banco b;
  banco = &b;
  if (!b.dir.isValid()) return 1;
  // Settings and data of a throw-away user, so that the bench never touches the real ones; the
  // workstations it starts inherit them.
  const QDir raiz(b.dir.path());
  for (const char* c : {"config", "share", "temp", "runtime"}) raiz.mkpath(QString::fromLatin1(c));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(b.dir.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(b.dir.filePath(QStringLiteral("share"))));
  // A runtime folder of the user's only, as a session has: Qt warns in every process without.
  QFile::setPermissions(b.dir.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(b.dir.filePath(QStringLiteral("runtime"))));
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     b.dir.filePath(QStringLiteral("config")));
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  RutaTemp = PonerBarra(b.dir.filePath(QStringLiteral("temp")));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");

  b.servidor = std::make_unique<ServidorPrueba>();
  if (!b.servidor->Valido()) {
    std::fprintf(stderr, "the PostgreSQL server could not start: %s\n",
                 qPrintable(b.servidor->Error()));
    return 1;
  }
  if (!ServidorDuradero(*b.servidor)) {
    std::fprintf(stderr, "the server could not be made durable: %s\n",
                 qPrintable(b.servidor->Error()));
    return 1;
  }
  medicion::Nota(QStringLiteral("server: PostgreSQL on this machine over its Unix socket, fsync "
                                "and full_page_writes on, shared_buffers 128MB"));

  medicion::Cabecera();
  bool ok = true;
  // The goal's case, and one workstation alone beside it: what the server gives a single user,
  // and how each engine's throughput grows with the users.
  const bool variosPuestos = MedirPuestos(Puestos, 1.0 / 4);
  if (!MedirPuestos(1, 0) || !variosPuestos) {
    std::fprintf(stderr, "several workstations saving at once: failed\n");
    ok = false;
  }
  if (!MedirConsulta()) {
    std::fprintf(stderr, "document query: failed\n");
    ok = false;
  }
  if (!MedirMudanza()) {
    std::fprintf(stderr, "move of an archive: failed\n");
    ok = false;
  }
  if (!MedirSellado()) {
    std::fprintf(stderr, "sealed page: failed\n");
    ok = false;
  }
  SoltarTodo();
  bd::PonerServidor(QString());
  b.servidor.reset();
  return ok ? 0 : 1;
}
