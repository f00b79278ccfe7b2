// Storing and loading one image through the image volumes, against the same bytes as a plain
// file in the same folder: a store against a durable write (write and fsync), a load against a
// read of a file already in the page cache. Each pair runs in the same process, on the same
// disk, and the medians of five repetitions are compared at the end.
//
// Goals: a store within 1.5 times the durable write, a load within 3 times the plain read.
// The files go to a temporary folder: set TMPDIR to measure another disk.

#include <benchmark/benchmark.h>

#include "InformeMedianas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

struct Banco {
  QTemporaryDir dir;
  QString imagenes;
  std::map<qint64, QString> entradas;  // an image file of each size
};
Banco* banco = nullptr;

QByteArray Aleatorios(qint64 tamano) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(42);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

const QString& Entrada(qint64 tamano) {
  auto it = banco->entradas.find(tamano);
  if (it != banco->entradas.end()) return it->second;
  const QString ruta = banco->dir.path() + QStringLiteral("/entrada%1.jpg").arg(tamano);
  QFile f(ruta);
  if (f.open(QIODevice::WriteOnly)) f.write(Aleatorios(tamano));
  return banco->entradas.emplace(tamano, ruta).first->second;
}

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh, empty volume 0 for each run, so that every run appends to the same kind of file.
bool VolumenNuevo() { return CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)); }

void BM_GrabarEnVolumen(benchmark::State& st) {
  const qint64 tamano = st.range(0);
  const QString fichero = Entrada(tamano);
  if (!VolumenNuevo()) {
    st.SkipWithError("the volume could not be created");
    return;
  }
  qint64 codigo = 0;
  QString nombre;
  for (auto _ : st) {
    if (!GrabarImagen(QString::number(++codigo), nombre, true, fichero)) {
      st.SkipWithError("the store failed");
      break;
    }
  }
  st.SetBytesProcessed(st.iterations() * tamano);
}

void BM_EscrituraDuradera(benchmark::State& st) {
  const qint64 tamano = st.range(0);
  const QByteArray datos = Leer(Entrada(tamano));
  qint64 n = 0;
  for (auto _ : st) {
    QFile f(banco->imagenes + QStringLiteral("/plano%1.jpg").arg(++n));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos) != datos.size() ||
        !f.flush()) {
      st.SkipWithError("the plain write failed");
      break;
    }
#ifdef Q_OS_WIN
    _commit(f.handle());
#else
    fsync(f.handle());
#endif
  }
  // The timing ended with the loop.
  for (qint64 i = 1; i <= n; ++i)
    QFile::remove(banco->imagenes + QStringLiteral("/plano%1.jpg").arg(i));
  st.SetBytesProcessed(st.iterations() * tamano);
}

void BM_CargarDeVolumen(benchmark::State& st) {
  const qint64 tamano = st.range(0);
  QString nombre;
  if (!VolumenNuevo() || !GrabarImagen(QStringLiteral("1"), nombre, true, Entrada(tamano))) {
    st.SkipWithError("the image could not be stored");
    return;
  }
  const QString ruta = RutaVolumenes() + nombre;
  for (auto _ : st) {
    if (!LoadImagen(QStringLiteral("1"), ruta, true, nullptr)) {
      st.SkipWithError("the load failed");
      break;
    }
  }
  st.SetBytesProcessed(st.iterations() * tamano);
}

void BM_LecturaFichero(benchmark::State& st) {
  const qint64 tamano = st.range(0);
  const QString fichero = Entrada(tamano);
  Leer(fichero);  // into the page cache
  for (auto _ : st) {
    const QByteArray datos = Leer(fichero);
    benchmark::DoNotOptimize(datos.constData());
    if (datos.size() != tamano) {
      st.SkipWithError("the plain read failed");
      break;
    }
  }
  st.SetBytesProcessed(st.iterations() * tamano);
}

void Tamanos(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 20)->Arg(5 << 20);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_GrabarEnVolumen)->Apply(Tamanos);
BENCHMARK(BM_EscrituraDuradera)->Apply(Tamanos);
BENCHMARK(BM_CargarDeVolumen)->Apply(Tamanos);
BENCHMARK(BM_LecturaFichero)->Apply(Tamanos);

// The console report, and at its end each volume operation's median over its plain
// counterpart's, beside the goal.
class InformeCocientes : public InformeMedianas {
 public:
  void Cocientes() const {
    std::printf("\nmedian ratios (cipher page size: %s)\n",
                bd::InstruccionesShell().section(u'\n', 1).toUtf8().constData());
    for (const char* args : {"1048576", "5242880"}) {
      Cociente("store", "BM_GrabarEnVolumen", "BM_EscrituraDuradera", args, 1.5);
      Cociente("load ", "BM_CargarDeVolumen", "BM_LecturaFichero", args, 3.0);
    }
  }

 private:
  void Cociente(const char* que, const std::string& volumen, const std::string& plano,
                const std::string& args, double objetivo) const {
    const auto v = m_medianas.find(volumen + "/" + args);
    const auto p = m_medianas.find(plano + "/" + args);
    if (v == m_medianas.end() || p == m_medianas.end() || p->second <= 0) return;
    const double cociente = v->second / p->second;
    std::printf("%s %8s bytes: %8.2f ms / %8.2f ms = %5.2fx (goal %.1fx: %s)\n", que, args.c_str(),
                v->second, p->second, cociente, objetivo, cociente <= objetivo ? "met" : "missed");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Banco b;
  banco = &b;
  if (!b.dir.isValid()) return 1;
  // Settings and data of a throw-away user, so that the bench never touches the real ones.
  QDir(b.dir.path()).mkpath(QStringLiteral("config"));
  QDir(b.dir.path()).mkpath(QStringLiteral("share"));
  QDir(b.dir.path()).mkpath(QStringLiteral("imagenes"));
  QDir(b.dir.path()).mkpath(QStringLiteral("temp"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(b.dir.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(b.dir.path() + QStringLiteral("/share")));
  b.imagenes = b.dir.path() + QStringLiteral("/imagenes");
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString bdd = b.dir.path() + QStringLiteral("/") + NombreFicheroBDD;
  if (!CrearBDD(bdd) || Conexion.Abrir(bdd) != bd::Apertura::Abierta) return 1;
  RutaTemp = PonerBarra(b.dir.path() + QStringLiteral("/temp"));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  if (!GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(b.imagenes))) return 1;
  // No roll-over while measuring: every store goes into the fresh volume 0.
  if (!GrabarParametro(1002, QStringLiteral("1000000000000"))) return 1;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InformeCocientes informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  informe.Cocientes();
  benchmark::Shutdown();
  Conexion.Cerrar();
  return 0;
}
