// Listing 100,000 categories through the query screen's search (count, read, texts cut to their
// widths, rows into the grid's model, progress and pending events) against the same select read
// bare from the engine. The goal is the screen within three times the bare select.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "search/ModeloResultados.h"
#include "search/PantBuscar.h"

namespace {

constexpr int kCategorias = 100000;

bool PrepararBase(const QString& carpeta) {
  const QString ruta = carpeta + QStringLiteral("/") + NombreFicheroBDD;
  if (!CrearBDD(ruta) || Conexion.Abrir(ruta) != bd::Apertura::Abierta) return false;
  if (!Conexion.IniciarTransaccion()) return false;
  for (int i = 1; i <= kCategorias; ++i) {
    if (!Conexion.Ejecutar(
            QStringLiteral(
                "insert into Categorias (IdCategoria, Nombre, Usuario) values (?, ?, 0)"),
            {i, QStringLiteral("CATEGORIA NUMERO %1 DE LA PROVA").arg(i)}))
      return false;
  }
  return Conexion.Confirmar();
}

void PedirCategorias() {
  Busqueda.Reiniciar();
  Busqueda.NumCriterios = 1;
  Busqueda.Criterios[0].Visible = true;
  Busqueda.Criterios[0].Campo = QStringLiteral("Nombre");
  Busqueda.Criterios[0].Tipo = 3;
  Busqueda.Criterios[0].Largo = 40;
  Busqueda.Criterios[0].Titulo = QStringLiteral("Descripció");
  Busqueda.ClaveBusqueda = QStringLiteral("IdCategoria");
  Busqueda.AnchoClave = 5;
  Busqueda.TablaBusqueda = QStringLiteral("Categorias");
  Busqueda.TituloBusqueda = QStringLiteral("Recerca de categories");
}

void BM_SelectDirecto(benchmark::State& estado) {
  for (auto _ : estado) {
    bd::Consulta c =
        Conexion.Seleccionar(QStringLiteral("select IdCategoria, Nombre from Categorias"));
    qint64 filas = 0;
    while (!c.Fin()) {
      benchmark::DoNotOptimize(c.Valor(0));
      benchmark::DoNotOptimize(c.Valor(1));
      ++filas;
      c.Siguiente();
    }
    if (filas != kCategorias) estado.SkipWithError("rows missing");
  }
  estado.SetItemsProcessed(estado.iterations() * kCategorias);
}
BENCHMARK(BM_SelectDirecto)->Unit(benchmark::kMillisecond);

void BM_BuscarPantalla(benchmark::State& estado) {
  PedirCategorias();
  PantBuscar pantalla(Busqueda);
  pantalla.show();
  QApplication::processEvents();
  for (auto _ : estado) {
    if (!pantalla.Buscar() || pantalla.Resultados()->FilasDatos() != kCategorias)
      estado.SkipWithError("search failed");
  }
  estado.SetItemsProcessed(estado.iterations() * kCategorias);
}
BENCHMARK(BM_BuscarPantalla)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  // A private settings and data home: nothing of the user's is read or written.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  if (!PrepararBase(dir.path())) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Conexion.Cerrar();
  return 0;
}
