// Showing a document's image: a 300 dpi A4 page in colour (2480 x 3508, a JPEG of quality 70
// as the scanner writes it) loaded by the viewer into a box about 800 pixels wide and drawn,
// against reading and decoding the same file at its full size. For reference, the naive way:
// decoding at full size and scaling down to the box.
//
// Goal: the viewer's path no slower than the bare full-size decode.

#include <benchmark/benchmark.h>

#include "InformeMedianas.h"

#include <QApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "app/ModuloMain.h"
#include "documents/VisorDocumento.h"

namespace {

QString pagina;
constexpr int AnchoCajaPx = 800;

// Something like a scanned letter: a white sheet with lines of dark "words", a photograph and
// the noise of the scanner, so that the file is as large and as costly to decode as a real one.
bool EscribirPagina(const QString& ruta) {
  QImage img(2480, 3508, QImage::Format_RGB32);
  img.fill(QColor(250, 249, 245));
  QPainter p(&img);
  QRandomGenerator g(7);
  for (int y = 300; y < 3200; y += 60) {
    int x = 250;
    while (x < 2200) {
      const int palabra = 40 + int(g.bounded(160));
      p.fillRect(x, y, palabra, 32, QColor(20, 20, 30));
      x += palabra + 25;
    }
  }
  QLinearGradient degradado(300, 1400, 1500, 2200);
  degradado.setColorAt(0, QColor(200, 120, 40));
  degradado.setColorAt(1, QColor(30, 90, 180));
  p.fillRect(300, 1400, 1200, 800, degradado);
  p.end();
  for (int y = 0; y < img.height(); ++y) {
    auto* linea = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int ruido = int(g.bounded(13)) - 6;
      const QRgb c = linea[x];
      linea[x] = qRgb(qBound(0, qRed(c) + ruido, 255), qBound(0, qGreen(c) + ruido, 255),
                      qBound(0, qBlue(c) + ruido, 255));
    }
  }
  QImageWriter w(ruta, "jpeg");
  w.setQuality(70);
  return w.write(img);
}

void BM_VisorCargarYDibujar(benchmark::State& estado) {
  VisorDocumento visor;
  visor.resize(AnchoCajaPx + 17, 600 + 2);
  visor.show();
  QWidget* caja = visor.findChild<QWidget*>(QStringLiteral("Imagen"));
  QImage pantalla(caja->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : estado) {
    if (!visor.CargarImagen(pagina)) {
      estado.SkipWithError("the viewer did not load the page");
      break;
    }
    caja->render(&pantalla);
    benchmark::DoNotOptimize(pantalla.constBits());
  }
  estado.counters["drawn_width"] = visor.TamanoDibujo().width();
}

void BM_DecodificarCompleta(benchmark::State& estado) {
  for (auto _ : estado) {
    QImageReader lector(pagina);
    const QImage img = lector.read();
    if (img.isNull()) {
      estado.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(img.constBits());
  }
}

void BM_DecodificarCompletaYEscalar(benchmark::State& estado) {
  for (auto _ : estado) {
    const QImage img = QImageReader(pagina).read().scaledToWidth(AnchoCajaPx,
                                                                 Qt::SmoothTransformation);
    benchmark::DoNotOptimize(img.constBits());
  }
}

void Ajustes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_VisorCargarYDibujar)->Apply(Ajustes);
BENCHMARK(BM_DecodificarCompleta)->Apply(Ajustes);
BENCHMARK(BM_DecodificarCompletaYEscalar)->Apply(Ajustes);

// The console report, then the viewer's median over the full decode's, beside the goal.
class InformeCociente : public InformeMedianas {
 public:
  void Cociente() const {
    const auto v = m_medianas.find("BM_VisorCargarYDibujar");
    const auto d = m_medianas.find("BM_DecodificarCompleta");
    if (v == m_medianas.end() || d == m_medianas.end() || d->second <= 0) return;
    const double c = v->second / d->second;
    std::printf("\nviewer load and draw / full decode: %.2f ms / %.2f ms = %.2fx (goal 1.0x: %s)\n",
                v->second, d->second, c, c <= 1.0 ? "met" : "missed");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  pagina = dir.filePath(QStringLiteral("a4.jpg"));
  if (!EscribirPagina(pagina)) return 1;
  std::printf("page: 2480 x 3508, %lld bytes\n", QFileInfo(pagina).size());

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InformeCociente informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  informe.Cociente();
  benchmark::Shutdown();
  return 0;
}
