// Moving 1,000 documents of 500 KB each out of two image volumes into a CD-ROM transfer file
// (both passes: the copy into the new file, then the marks and the removal from the volumes),
// against copying the same bytes as 1,000 plain files: once as the system's plain copy, once
// with every copied file flushed to the disk, as the transfer's commits are.
//
// Goal: the transfer within 2 times the plain copy. Every run starts from the same archive,
// restored (and flushed to the disk) while the clock is stopped; the plain copy's sources are
// read into memory first, as the restored volumes are. The files go to a temporary
// folder: set TMPDIR to measure another disk. It needs about 2.5 GB there.

#include <benchmark/benchmark.h>

#include "InformeMedianas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
#include "transfer/Traspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int Documentos = 1000;
constexpr qint64 TamanoImagen = 500 * 1000;

struct Banco {
  QTemporaryDir dir;
  QString bdd, imagenes, original, planos, copias, salida;
};
Banco* banco = nullptr;

QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

void Sincronizar() {
#ifndef Q_OS_WIN
  sync();
#endif
}

bool Copiar(const QString& de, const QString& a) {
  QFile::remove(a);
  return QFile::copy(de, a);
}

QStringList FicherosArchivo() { return {NombreFicheroBDD, NombreVolumen(0), NombreVolumen(1)}; }

// The archive of 1,000 documents: the first half in volume 0, the rest in volume 1, as the
// series fills one volume after another. A copy is kept to start each run from.
bool PrepararArchivo() {
  if (!CrearBDD(banco->bdd) || Conexion.Abrir(banco->bdd) != bd::Apertura::Abierta) return false;
  if (!Conexion.Ejecutar(
          QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'A')")))
    return false;
  for (int n : {0, 1})
    if (!CrearVolumenImagen(RutaVolumenes() + NombreVolumen(n))) return false;
  bd::Conexion volumenes[2];
  for (int n : {0, 1})
    if (volumenes[n].Abrir(RutaVolumenes() + NombreVolumen(n)) != bd::Apertura::Abierta ||
        !volumenes[n].IniciarTransaccion())
      return false;
  if (!Conexion.IniciarTransaccion()) return false;
  for (int id = 1; id <= Documentos; ++id) {
    const int n = id <= Documentos / 2 ? 0 : 1;
    const QByteArray imagen = Aleatorios(TamanoImagen, quint32(id));
    if (!Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, idcategoria, "
                                          "basedocumento, fechadocumento) values (?, 1, ?, "
                                          "'2020-01-01')"),
                           {id, NombreVolumen(n)}) ||
        !volumenes[n].Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                               {id, imagen}))
      return false;
    QFile plano(banco->planos + QStringLiteral("/%1.jpg").arg(id));
    if (!plano.open(QIODevice::WriteOnly) || plano.write(imagen) != imagen.size()) return false;
  }
  if (!Conexion.Confirmar() || !volumenes[0].Confirmar() || !volumenes[1].Confirmar()) return false;
  Conexion.Cerrar();
  for (const QString& f : FicherosArchivo())
    if (!Copiar((f == NombreFicheroBDD ? banco->dir.path() : banco->imagenes) + u'/' + f,
                banco->original + u'/' + f))
      return false;
  return true;
}

bool RestaurarArchivo() {
  Conexion.Cerrar();
  for (const QString& f : FicherosArchivo())
    if (!Copiar(banco->original + u'/' + f,
                (f == NombreFicheroBDD ? banco->dir.path() : banco->imagenes) + u'/' + f))
      return false;
  QFile::remove(banco->salida);
  Sincronizar();
  return Conexion.Abrir(banco->bdd) == bd::Apertura::Abierta;
}

void BM_Traspaso(benchmark::State& st) {
  double copia = 0, apunte = 0;
  for (auto _ : st) {
    st.PauseTiming();
    if (!RestaurarArchivo()) {
      st.SkipWithError("the archive could not be restored");
      break;
    }
    st.ResumeTiming();
    QList<DocumentoTraspaso> documentos;
    if (!CrearVolumenImagen(banco->salida) || !DocumentosATraspasar({}, documentos) ||
        documentos.size() != Documentos) {
      st.SkipWithError("the selection failed");
      break;
    }
    QElapsedTimer reloj;
    reloj.start();
    if (CopiarDocumentos(documentos, banco->salida).Estado != EstadoCopia::Copiado) {
      st.SkipWithError("the copy failed");
      break;
    }
    copia += double(reloj.restart());
    const ResultadoApunte r = ApuntaNewBDD(documentos, NombreFichero(banco->salida));
    if (r.Error || r.Movidos != Documentos) {
      st.SkipWithError("the second pass failed");
      break;
    }
    apunte += double(reloj.elapsed());
  }
  st.SetBytesProcessed(st.iterations() * Documentos * TamanoImagen);
  // Where the time goes: the copy into the new file, and the second pass.
  st.counters["copia_ms"] = benchmark::Counter(copia, benchmark::Counter::kAvgIterations);
  st.counters["apunte_ms"] = benchmark::Counter(apunte, benchmark::Counter::kAvgIterations);
}

// The plain copy; with `duradera`, every copied file is also flushed to the disk.
void CopiaPlana(benchmark::State& st, bool duradera) {
  for (auto _ : st) {
    st.PauseTiming();
    QDir(banco->copias).removeRecursively();
    QDir().mkpath(banco->copias);
    Sincronizar();
    // The images are read from memory, as the transfer reads the volumes just restored.
    for (int id = 1; id <= Documentos; ++id) {
      QFile f(banco->planos + QStringLiteral("/%1.jpg").arg(id));
      if (f.open(QIODevice::ReadOnly)) benchmark::DoNotOptimize(f.readAll().size());
    }
    st.ResumeTiming();
    for (int id = 1; id <= Documentos; ++id) {
      const QString nombre = QStringLiteral("/%1.jpg").arg(id);
      if (!QFile::copy(banco->planos + nombre, banco->copias + nombre)) {
        st.SkipWithError("the plain copy failed");
        return;
      }
    }
    if (!duradera) continue;
    for (int id = 1; id <= Documentos; ++id) {
      QFile f(banco->copias + QStringLiteral("/%1.jpg").arg(id));
      if (!f.open(QIODevice::ReadWrite)) {
        st.SkipWithError("the plain copy could not be flushed");
        return;
      }
#ifdef Q_OS_WIN
      _commit(f.handle());
#else
      fsync(f.handle());
#endif
    }
  }
  st.SetBytesProcessed(st.iterations() * Documentos * TamanoImagen);
}

void BM_CopiaPlana(benchmark::State& st) { CopiaPlana(st, false); }
void BM_CopiaPlanaDuradera(benchmark::State& st) { CopiaPlana(st, true); }

void Ajustes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
  b->ReportAggregatesOnly(true);
  // The spread of the five runs, beside their median.
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
  b->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  });
}

BENCHMARK(BM_Traspaso)->Apply(Ajustes);
BENCHMARK(BM_CopiaPlana)->Apply(Ajustes);
BENCHMARK(BM_CopiaPlanaDuradera)->Apply(Ajustes);

// The console report, and at its end the transfer's median over each plain copy's.
class InformeCocientes : public InformeMedianas {
 public:
  void Cocientes() const {
    std::printf("\nmedian ratios, %d documents of %lld bytes\n", Documentos,
                static_cast<long long>(TamanoImagen));
    Cociente("BM_CopiaPlana", 2.0);
    Cociente("BM_CopiaPlanaDuradera", 2.0);
  }

 private:
  void Cociente(const std::string& plano, double objetivo) const {
    const auto t = m_medianas.find("BM_Traspaso");
    const auto p = m_medianas.find(plano);
    if (t == m_medianas.end() || p == m_medianas.end() || p->second <= 0) return;
    const double cociente = t->second / p->second;
    std::printf("transfer / %-22s %9.1f ms / %9.1f ms = %5.2fx (goal %.1fx: %s)\n", plano.c_str(),
                t->second, p->second, cociente, objetivo, cociente <= objetivo ? "met" : "missed");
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
  const QDir raiz(b.dir.path());
  for (const char* c :
       {"config", "share", "imagenes", "temp", "original", "planos", "copias", "cd"})
    raiz.mkpath(QString::fromLatin1(c));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(b.dir.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(b.dir.path() + QStringLiteral("/share")));
  b.bdd = b.dir.path() + u'/' + NombreFicheroBDD;
  b.imagenes = b.dir.path() + QStringLiteral("/imagenes");
  b.original = b.dir.path() + QStringLiteral("/original");
  b.planos = b.dir.path() + QStringLiteral("/planos");
  b.copias = b.dir.path() + QStringLiteral("/copias");
  b.salida = b.dir.path() + QStringLiteral("/cd/traspaso.mdb");
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  RutaBDD = PonerBarra(b.dir.path());
  RutaTemp = PonerBarra(b.dir.path() + QStringLiteral("/temp"));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  if (!GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(b.imagenes))) return 1;
  if (!PrepararArchivo()) {
    std::fprintf(stderr, "the archive could not be prepared\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InformeCocientes informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  informe.Cocientes();
  benchmark::Shutdown();
  Conexion.Cerrar();
  return 0;
}
