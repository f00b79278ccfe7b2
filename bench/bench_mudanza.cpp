// The move of a whole archive between its files and a database server, both ways, beside what
// the same bytes cost the server's own tools and the file system, side by side in one run:
//
//   subject: MoverArchivo from the files to an empty database on the server, then from that
//            database back to files in an empty folder (both moves checked as they always are);
//   anchor 1: pg_dump -Fc -Z0 of the database the move made, then pg_restore of it into a new
//            empty database: the server's own way to take a database out and put it back.
//            Goal: the move at most 1.5 times its time.
//   anchor 2: cp -r of the archive's files and a sync: what the bytes cost on this disk.
//            Goal: the move at most 3 times its time.
//
// Each round runs the three, one after the other, on the same archive; 5 rounds, medians and
// ranges. The archive: KARVOLENTA_BENCH_MOVE_MB megabytes (1024) of incompressible 500 KB pages,
// in volumes of 64 MB as the series fills them, so that several volumes are in flight; a round
// takes well under a minute on two cores. The server is a cluster of the bench's own
// (tests/support/ServidorPrueba) made durable as a server in use is: fsync and full page writes
// on, PostgreSQL's stock 128 MB of shared buffers. Everything lives in the temporary folder (set
// TMPDIR to measure another disk).

#include "Medicion.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "base/Errores.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/ServidorPrueba.h"
#include "transfer/MudanzaArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr qint64 TamanoImagen = 500 * 1000;
constexpr qint64 LimiteVolumen = 64LL * 1024 * 1024;
constexpr int Rondas = 5;

QTemporaryDir* carpetaBanco = nullptr;
ServidorPrueba* servidor = nullptr;

QString Carpeta(const QString& nombre) { return carpetaBanco->filePath(nombre); }

QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

void SoltarTodo() {
  Conexion.Cerrar();
  bd::SoltarConexiones();
}

// Runs a program to its end; false (with what it said) when it fails.
bool Correr(const QString& programa, const QStringList& argumentos) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(programa, argumentos);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(programa), p.readAll().constData());
    return false;
  }
  return true;
}

// The archive to move, in files: bdd/ holds the main database, imagenes/ the volumes.
bool Construir(int megas, UbicacionArchivo& u, int& documentos, int& volumenes) {
  const QString carpeta = Carpeta(QStringLiteral("origen"));
  u.Carpeta = carpeta + QStringLiteral("/bdd");
  u.CarpetaVolumenes = carpeta + QStringLiteral("/imagenes");
  if (!QDir().mkpath(u.Carpeta) || !QDir().mkpath(u.CarpetaVolumenes)) return false;
  documentos = int(qMax<qint64>(1, qint64(megas) * 1024 * 1024 / TamanoImagen));
  const QString principal = u.RutaPrincipal();
  if (!CrearBDD(principal) || Conexion.Abrir(principal) != bd::Apertura::Abierta) return false;
  bool ok = GrabarParametro(1002, QString::number(LimiteVolumen)) &&
            Conexion.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) "
                                             "values (1, 'FACTURES')")) &&
            Conexion.IniciarTransaccion();
  int volumen = -1;
  qint64 enVolumen = LimiteVolumen;
  bd::Conexion v;
  for (int id = 1; ok && id <= documentos; ++id) {
    if (enVolumen >= LimiteVolumen) {
      ok = (volumen < 0 || v.Confirmar()) &&
           CrearVolumenImagen(PonerBarra(u.CarpetaVolumenes) + NombreVolumen(++volumen)) &&
           v.Abrir(u.RutaVolumen(volumen)) == bd::Apertura::Abierta && v.IniciarTransaccion();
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
  ok = ok && v.Confirmar() && Conexion.Confirmar() && GrabarParametro(1000, QStringLiteral("1")) &&
       GrabarParametro(1001, QString::number(volumen));
  if (!ok)
    std::fprintf(stderr, "the archive to move: %s %s\n", qPrintable(TextoErrores()),
                 qPrintable(ErrorEjecucionActual().Descripcion));
  v.Cerrar();
  SoltarTodo();
  volumenes = volumen + 1;
  return ok;
}

qint64 BytesDe(const QString& carpeta) {
  qint64 n = 0;
  QDirIterator it(carpeta, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) n += QFileInfo(it.next()).size();
  return n;
}

bool ServidorDuradero(ServidorPrueba& s) {
  for (const char* sql : {"ALTER SYSTEM SET fsync = on", "ALTER SYSTEM SET full_page_writes = on",
                          "ALTER SYSTEM SET shared_buffers = '128MB'"})
    if (!s.Ejecutar(QStringLiteral("postgres"), QString::fromLatin1(sql))) return false;
  s.Parar();
  return s.Reanudar();
}

struct Tiempos {
  medicion::Serie ida, vuelta, mudanza, volcado, restauracion, servidor, copia;
  // Where each move's time goes, phase by phase: [way][phase] -> ms of each round.
  std::map<std::pair<int, FaseMudanza>, medicion::Serie> fases;
};

// A move timed phase by phase through its notices.
ResultadoMudanza MoverMidiendo(const UbicacionArchivo& de, const UbicacionArchivo& a, int sentido,
                               Tiempos& t) {
  QElapsedTimer reloj;
  reloj.start();
  std::map<FaseMudanza, double> fases;
  FaseMudanza actual = FaseMudanza::Comprobando;
  qint64 desde = 0;
  const ResultadoMudanza r = MoverArchivo(de, a, [&](FaseMudanza fase, int, const QString&) {
    if (fase != actual) {
      const qint64 ahora = reloj.nsecsElapsed();
      fases[actual] += double(ahora - desde) / 1e6;
      actual = fase;
      desde = ahora;
    }
    return true;
  });
  fases[actual] += double(reloj.nsecsElapsed() - desde) / 1e6;
  for (const auto& [fase, ms] : fases) t.fases[{sentido, fase}].ms.push_back(ms);
  return r;
}

QString TextoFases(const Tiempos& t, int sentido) {
  const std::pair<FaseMudanza, const char*> nombres[] = {
      {FaseMudanza::Comprobando, "checking the source"},
      {FaseMudanza::Principal, "main database"},
      {FaseMudanza::Volumenes, "volumes, checked on the way"},
      {FaseMudanza::Verificando, "main database's check"},
      {FaseMudanza::Instalando, "last step"}};
  QStringList partes;
  for (const auto& [fase, nombre] : nombres) {
    const auto it = t.fases.find({sentido, fase});
    if (it != t.fases.end())
      partes << QStringLiteral("%1 %2")
                    .arg(QLatin1String(nombre))
                    .arg(it->second.Mediana(), 0, 'f', 0);
  }
  return partes.join(QStringLiteral(", "));
}

QByteArray Texto(const medicion::Serie& s) { return medicion::detalle::Tiempo(s); }

void Informar(const char* nombre, const char* piso, const medicion::Serie& sujeto,
              const medicion::Serie& ancla, double objetivo) {
  const double cociente = ancla.Mediana() > 0 ? sujeto.Mediana() / ancla.Mediana() : 0;
  double peor = 0;
  for (size_t i = 0; i < sujeto.ms.size() && i < ancla.ms.size(); ++i)
    if (ancla.ms[i] > 0) peor = std::max(peor, sujeto.ms[i] / ancla.ms[i]);
  medicion::Fila("| " + QByteArray(nombre) + " | " + Texto(sujeto) + " | " + QByteArray(piso) +
                 ": " + Texto(ancla) + " | " + QByteArray::number(cociente, 'f', 2) + "x | " +
                 QByteArray::number(peor, 'f', 2) +
                 "x | <= " + QByteArray::number(objetivo, 'g', 3) +
                 "x: " + (cociente <= objetivo ? "met" : "MISSED") + " |");
}

bool Medir() {
  const int megas = [] {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("KARVOLENTA_BENCH_MOVE_MB", &ok);
    return ok && v > 0 ? v : 1024;
  }();
  UbicacionArchivo origen;
  int documentos = 0, volumenes = 0;
  if (!Construir(megas, origen, documentos, volumenes)) return false;
  const qint64 bytes = BytesDe(Carpeta(QStringLiteral("origen")));
  const QString psqlDir = QFileInfo(servidor->Programa(QStringLiteral("psql"))).absolutePath();
  const QString volcado = Carpeta(QStringLiteral("volcado.dump"));
  Tiempos t;
  for (int ronda = 0; ronda < Rondas; ++ronda) {
    const QString base = QStringLiteral("mudanza%1").arg(ronda);
    const QString restaurada = QStringLiteral("restaurada%1").arg(ronda);
    UbicacionArchivo enServidor, vuelta;
    enServidor.Servidor = servidor->Uri(base);
    vuelta.Carpeta = Carpeta(QStringLiteral("vuelta"));
    vuelta.CarpetaVolumenes = vuelta.Carpeta + QStringLiteral("/imagenes");
    vuelta.Carpeta += QStringLiteral("/bdd");
    const QString copia = Carpeta(QStringLiteral("copia"));
    if (!servidor->CrearBaseDatos(base) || !servidor->CrearBaseDatos(restaurada)) return false;
    ::sync();

    // The move, there and back.
    QElapsedTimer reloj;
    reloj.start();
    ResultadoMudanza r = MoverMidiendo(origen, enServidor, 0, t);
    const double ida = double(reloj.nsecsElapsed()) / 1e6;
    if (!r.Hecha || r.Documentos != documentos || r.Volumenes != volumenes) {
      std::fprintf(stderr, "the move to the server failed: %s\n", qPrintable(r.Informe));
      return false;
    }
    SoltarTodo();
    ::sync();
    reloj.restart();
    r = MoverMidiendo(enServidor, vuelta, 1, t);
    const double vueltaMs = double(reloj.nsecsElapsed()) / 1e6;
    if (!r.Hecha || r.Volumenes != volumenes) {
      std::fprintf(stderr, "the move back to files failed: %s\n", qPrintable(r.Informe));
      return false;
    }
    SoltarTodo();
    bd::PonerServidor(QString());
    t.ida.ms.push_back(ida);
    t.vuelta.ms.push_back(vueltaMs);
    t.mudanza.ms.push_back(ida + vueltaMs);
    ::sync();

    // The server's own tools on the database the move made.
    const QStringList conexion{QStringLiteral("-h"), servidor->CarpetaSocket(),
                               QStringLiteral("-p"), QString::number(servidor->Puerto()),
                               QStringLiteral("-U"), servidor->Usuario()};
    QFile::remove(volcado);
    reloj.restart();
    if (!Correr(psqlDir + QStringLiteral("/pg_dump"),
                conexion + QStringList{QStringLiteral("-Fc"), QStringLiteral("-Z0"),
                                       QStringLiteral("-f"), volcado, base}))
      return false;
    const double msVolcado = double(reloj.nsecsElapsed()) / 1e6;
    ::sync();
    reloj.restart();
    if (!Correr(psqlDir + QStringLiteral("/pg_restore"),
                conexion + QStringList{QStringLiteral("-d"), restaurada, volcado}))
      return false;
    const double msRestauracion = double(reloj.nsecsElapsed()) / 1e6;
    t.volcado.ms.push_back(msVolcado);
    t.restauracion.ms.push_back(msRestauracion);
    t.servidor.ms.push_back(msVolcado + msRestauracion);
    ::sync();

    // The files copied, and the copy flushed.
    QDir(copia).removeRecursively();
    reloj.restart();
    if (!Correr(QStringLiteral("cp"),
                {QStringLiteral("-r"), Carpeta(QStringLiteral("origen")), copia}) ||
        !Correr(QStringLiteral("sync"), {}))
      return false;
    t.copia.ms.push_back(double(reloj.nsecsElapsed()) / 1e6);

    // Untimed: each round starts from the same empty places.
    servidor->BorrarBaseDatos(base);
    servidor->BorrarBaseDatos(restaurada);
    QDir(Carpeta(QStringLiteral("vuelta"))).removeRecursively();
    QDir(copia).removeRecursively();
    QFile::remove(volcado);
    std::fprintf(stderr,
                 "round %d: move %.0f + %.0f ms, pg_dump %.0f + pg_restore %.0f ms, cp+sync "
                 "%.0f ms\n",
                 ronda + 1, ida, vueltaMs, msVolcado, msRestauracion, t.copia.ms.back());
  }
  const std::string nombre =
      "move of a " + std::to_string(megas) + " MB archive, files to server and back";
  Informar(nombre.c_str(), "pg_dump -Fc -Z0 + pg_restore", t.mudanza, t.servidor, 1.5);
  Informar(nombre.c_str(), "cp -r + sync of its files", t.mudanza, t.copia, 3);
  medicion::Nota(
      QStringLiteral("move: %1 documents of %2 bytes in %3 volumes of up to %4 MB, %5 MB of "
                     "files; files to server %6 ms, server to files %7 ms; pg_dump %8 ms, "
                     "pg_restore %9 ms; medians (min-max) of %10 rounds")
          .arg(documentos)
          .arg(TamanoImagen)
          .arg(volumenes)
          .arg(LimiteVolumen / (1024 * 1024))
          .arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 0)
          .arg(QString::fromLatin1(Texto(t.ida)), QString::fromLatin1(Texto(t.vuelta)),
               QString::fromLatin1(Texto(t.volcado)), QString::fromLatin1(Texto(t.restauracion)))
          .arg(Rondas));
  medicion::Nota(QStringLiteral("the move's phases, median ms: files to server: ") +
                 TextoFases(t, 0) + QStringLiteral("; server to files: ") + TextoFases(t, 1));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  carpetaBanco = &dir;
  const QDir raiz(dir.path());
  for (const char* c : {"config", "share", "temp", "runtime"}) raiz.mkpath(QString::fromLatin1(c));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
  QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     dir.filePath(QStringLiteral("config")));
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  RutaTemp = PonerBarra(dir.filePath(QStringLiteral("temp")));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");

  const std::string caso = "move of an archive, files to server and back";
  if (!medicion::Elegido(caso) && !medicion::Elegido("move")) return 0;
  auto s = std::make_unique<ServidorPrueba>();
  if (!s->Valido()) {
    std::fprintf(stderr, "the PostgreSQL server could not start: %s\n", qPrintable(s->Error()));
    return 1;
  }
  if (!ServidorDuradero(*s)) {
    std::fprintf(stderr, "the server could not be made durable: %s\n", qPrintable(s->Error()));
    return 1;
  }
  servidor = s.get();
  medicion::Cabecera();
  const bool ok = Medir();
  if (!ok) std::fprintf(stderr, "move of an archive: failed\n");
  SoltarTodo();
  bd::PonerServidor(QString());
  servidor = nullptr;
  s.reset();
  return ok ? 0 : 1;
}
