// Showing a document on the document screen: its row read, its image read out of its encrypted
// volume into the temporary file, decoded and drawn in the viewer, for a 300 dpi A4 page in
// colour (2480 x 3508, a JPEG of quality 70 as the scanner writes it); against reading and
// decoding the same JPEG file at its full size. The reading out of the volume alone is measured
// too, to tell where the time goes.
//
// Goal: showing a document no slower than the bare full-size decode.

#include <benchmark/benchmark.h>

#include "InformeMedianas.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "documents/MDocumentos.h"
#include "documents/VisorDocumento.h"
#include "base/Registro.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString pagina;
MDocumentos* pantalla = nullptr;

// Something like a scanned letter: lines of dark "words", a photograph and the scanner's noise,
// so that the file is as large and as costly to decode as a real one.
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

// A main database with one category and one document whose image is the page, in volume 0.
bool PrepararArchivo(const QString& carpeta) {
  RutaBDD = PonerBarra(carpeta);
  RutaTemp = PonerBarra(carpeta + QStringLiteral("/temp"));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  const QString imagenes = carpeta + QStringLiteral("/imagenes");
  if (!QDir().mkpath(RutaTemp) || !QDir().mkpath(imagenes)) return false;
  const QString bdd = RutaBDD + NombreFicheroBDD;
  if (!CrearBDD(bdd) || Conexion.Abrir(bdd) != bd::Apertura::Abierta) return false;
  if (!GrabarClaveReg(QStringLiteral("DirBDD"), RutaBDD) ||
      !GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)) ||
      !GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("-2")))
    return false;
  if (!CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)) ||
      !GrabarParametro(1000, QStringLiteral("1")) || !GrabarParametro(1001, QStringLiteral("0")))
    return false;
  QString volumen;
  if (!GrabarImagen(QStringLiteral("1"), volumen, true, pagina)) return false;
  return Conexion.Ejecutar(QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) "
                                          "values (1, 'FACTURES', 0)")) &&
         Conexion.Ejecutar(
             QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                            "BaseDocumento, Usuario, Fecha, FechaDocumento) values "
                            "(1, 'FACTURA', 1, ?, 0, '2024-01-01', '2024-01-01')"),
             {volumen});
}

void BM_MostrarDocumento(benchmark::State& estado) {
  VisorDocumento* visor = pantalla->Visor();
  QWidget* caja = visor->findChild<QWidget*>(QStringLiteral("Imagen"));
  QImage dibujo(caja->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : estado) {
    if (!pantalla->MostrarRegistro(QStringLiteral("1")) || !visor->HayImagen()) {
      estado.SkipWithError("the document was not shown");
      break;
    }
    caja->render(&dibujo);
    benchmark::DoNotOptimize(dibujo.constBits());
  }
  estado.counters["drawn_width"] = visor->TamanoDibujo().width();
}

// The part of showing that is no decoding: the image read out of its encrypted volume into the
// temporary file.
void BM_LeerDelVolumen(benchmark::State& estado) {
  const QString volumen = RutaVolumenes() + NombreVolumen(0);
  for (auto _ : estado) {
    if (!LoadImagen(QStringLiteral("1"), volumen, true, nullptr)) {
      estado.SkipWithError("the image was not read");
      break;
    }
  }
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

void Ajustes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_MostrarDocumento)->Apply(Ajustes);
BENCHMARK(BM_LeerDelVolumen)->Apply(Ajustes);
BENCHMARK(BM_DecodificarCompleta)->Apply(Ajustes);

// The console report, then showing over decoding, beside the goal.
class InformeCociente : public InformeMedianas {
 public:
  void Cociente() const {
    const auto m = m_medianas.find("BM_MostrarDocumento");
    const auto d = m_medianas.find("BM_DecodificarCompleta");
    if (m == m_medianas.end() || d == m_medianas.end() || d->second <= 0) return;
    const double c = m->second / d->second;
    std::printf("\nshow document / full decode: %.2f ms / %.2f ms = %.2fx (goal 1.0x: %s)\n",
                m->second, d->second, c, c <= 1.0 ? "met" : "missed");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  // Settings and data of this run stay in the temporary folder.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     dir.filePath(QStringLiteral("config")));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  pagina = dir.filePath(QStringLiteral("a4.jpg"));
  if (!EscribirPagina(pagina)) return 1;
  if (!PrepararArchivo(dir.filePath(QStringLiteral("archivo")))) {
    std::fprintf(stderr, "could not prepare the archive\n");
    return 1;
  }
  std::printf("page: 2480 x 3508, %lld bytes\n", QFileInfo(pagina).size());

  // The screen as a user has it: a main window's client area of 1280 x 900.
  MDocumentos screen;
  pantalla = &screen;
  screen.resize(1280, 900);
  screen.show();
  QCoreApplication::processEvents();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InformeCociente informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  informe.Cociente();
  benchmark::Shutdown();
  Conexion.Cerrar();
  return 0;
}
