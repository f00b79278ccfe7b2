// Opening an archive file and reading one row: the first open of a file in the process pays
// the key derivation; every later open must not.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"

namespace {

QString CrearFichero(const QTemporaryDir& dir) {
  const QString ruta = dir.filePath(QStringLiteral("bench.mdb"));
  bd::Conexion c;
  c.Crear(ruta);
  c.Ejecutar(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL, v VARCHAR(50), "
                            "CONSTRAINT Unica PRIMARY KEY (id))"));
  c.Ejecutar(QStringLiteral("INSERT INTO t VALUES (1, 'uno')"));
  return ruta;
}

bool AbrirYLeer(const QString& ruta) {
  bd::Conexion c;
  if (c.Abrir(ruta) != bd::Apertura::Abierta) return false;
  return c.Escalar(QStringLiteral("select v from t where id=1")).toString() ==
         QLatin1String("uno");
}

// A first open: a passphrase the process has not seen makes it derive the key again.
void PrimeraApertura(benchmark::State& state) {
  QTemporaryDir dir;
  const QString ruta = CrearFichero(dir);
  for (auto _ : state) {
    state.PauseTiming();
    // A salt the cache has not seen costs what the first open of a file costs.
    const QByteArray sal = bd::cifrado::SalNueva();
    state.ResumeTiming();
    benchmark::DoNotOptimize(bd::cifrado::ClaveDerivada(bd::ClaveBaseDatos(), sal));
    benchmark::DoNotOptimize(AbrirYLeer(ruta));
  }
}

void AperturaConClaveConocida(benchmark::State& state) {
  QTemporaryDir dir;
  const QString ruta = CrearFichero(dir);
  AbrirYLeer(ruta);
  for (auto _ : state) benchmark::DoNotOptimize(AbrirYLeer(ruta));
}

}  // namespace

BENCHMARK(PrimeraApertura)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(AperturaConClaveConocida)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
