// The document query over 100,000 documents with a description criterion: the rows filled into
// the grid's model (and, once more, shown in the screen's grid), against the same statement
// run bare on the engine, through the engine layer and through the engine's own C interface,
// reading the same five fields of every row. The medians of five repetitions are compared at
// the end.
//
// Goal: the query filled into the grid within 3 times the bare query.
// The database goes to a temporary folder: set TMPDIR to measure another disk.

#include <benchmark/benchmark.h>

#include "InformeMedianas.h"
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "search/ConsDocumentos.h"
#include "search/ConsDocumentosModelo.h"

namespace {

constexpr int NumDocumentos = 100000;
constexpr int NumCategorias = 40;
// Half of the descriptions contain it, at varying places.
const QString TextoBuscado = QStringLiteral("FACTURA");

const char* const Palabras[] = {"ALBARA",     "CONTRACTE", "NOTA",   "REBUT",
                                "PRESSUPOST", "CARTA",     "NOMINA", "INFORME"};

bool LlenarArchivo() {
  if (!Conexion.IniciarTransaccion()) return false;
  for (int c = 1; c <= NumCategorias; ++c)
    if (!Conexion.Ejecutar(
            QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (?,?)"),
            {c, QStringLiteral("Categoria de documents %1").arg(c)}))
      return false;
  const QDate inicio(2015, 1, 1);
  for (int i = 1; i <= NumDocumentos; ++i) {
    const QString palabra = QString::fromLatin1(Palabras[i % 8]);
    const QString descripcion =
        (i % 2 == 0) ? QStringLiteral("%1 %2 NUM %3 PROVEIDOR %4")
                           .arg(palabra, TextoBuscado)
                           .arg(i)
                           .arg(i % 97)
                     : QStringLiteral("%1 NUM %2 CLIENT %3").arg(palabra).arg(i).arg(i % 89);
    if (!Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                          "IdCategoria,BaseDocumento,Usuario,Fecha,"
                                          "FechaDocumento) values (?,?,?,?,0,?,?)"),
                           {i, descripcion, 1 + i % NumCategorias, QStringLiteral("Imagen0.mdb"),
                            inicio.addDays(i % 3000), inicio.addDays((i * 7) % 3650)}))
      return false;
  }
  return Conexion.Confirmar();
}

SentenciaDocumentos Sentencia() {
  CriteriosDocumentos c;
  c.Descripcion = TextoBuscado;
  return ComponerConsultaDocumentos(c);
}

// The statement through the engine layer: every row, the five fields read as values.
void BM_ConsultaDesnuda(benchmark::State& st) {
  const SentenciaDocumentos s = Sentencia();
  for (auto _ : st) {
    bd::Consulta cursor = Conexion.Seleccionar(s.Sql, s.Parametros);
    qint64 filas = 0;
    for (; !cursor.Fin(); cursor.Siguiente(), ++filas)
      for (int i = 0; i < 5; ++i) {
        QVariant v = cursor.Valor(i);
        benchmark::DoNotOptimize(v);
      }
    if (!cursor.Valida() || filas != NumDocumentos / 2) {
      st.SkipWithError("the bare query failed");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * NumDocumentos / 2);
}

// The statement through the engine's own interface: the floor of what any reader pays.
void BM_ConsultaMotor(benchmark::State& st) {
  auto* db = static_cast<sqlite3*>(Conexion.Manejador());
  const QByteArray sql =
      Sentencia().Sql.replace(QLatin1Char('?'), QStringLiteral("'%FACTURA%'")).toUtf8();
  for (auto _ : st) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
      st.SkipWithError("the statement did not compile");
      break;
    }
    qint64 filas = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++filas;
      benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
      benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 2));
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 3));
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 4));
    }
    sqlite3_finalize(stmt);
    if (filas != NumDocumentos / 2) {
      st.SkipWithError("the engine's query failed");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * NumDocumentos / 2);
}

// The query filled into the grid's model.
void BM_ConsultaModelo(benchmark::State& st) {
  const SentenciaDocumentos s = Sentencia();
  ModeloConsDocumentos modelo;
  modelo.PonerColumnas(ColumnasConsultaDocumentos());
  for (auto _ : st) {
    if (modelo.Llenar(Conexion, s) != ModeloConsDocumentos::Llenado::ConFilas ||
        modelo.NumDocumentos() != NumDocumentos / 2) {
      st.SkipWithError("the model was not filled");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * NumDocumentos / 2);
}

// The screen's search: the criteria read from the fields, the model filled, the grid laid out
// and painted.
void BM_ConsultaPantalla(benchmark::State& st) {
  ConsDocumentos pantalla;
  pantalla.findChild<QLineEdit*>(QStringLiteral("TDescripcion"))->setText(TextoBuscado);
  pantalla.show();
  QApplication::processEvents();
  for (auto _ : st) {
    if (!pantalla.MostrarFlex() || pantalla.Modelo()->NumDocumentos() != NumDocumentos / 2) {
      st.SkipWithError("the search failed");
      break;
    }
    QApplication::processEvents();
    pantalla.repaint();
  }
  st.SetItemsProcessed(st.iterations() * NumDocumentos / 2);
}

void Opciones(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ConsultaMotor)->Apply(Opciones);
BENCHMARK(BM_ConsultaDesnuda)->Apply(Opciones);
BENCHMARK(BM_ConsultaModelo)->Apply(Opciones);
BENCHMARK(BM_ConsultaPantalla)->Apply(Opciones);

// The console report, and at its end the model's and the screen's medians over the bare
// query's, beside the goal.
class InformeCocientes : public InformeMedianas {
 public:
  // On a machine shared with other work the wall clock also counts the time others had the
  // processor; the processor time of this process is given beside it.
  void Cocientes() const {
    std::printf("\nmedian ratios, %d documents, %d listed\n", NumDocumentos, NumDocumentos / 2);
    for (const auto* tiempos : {&m_medianas, &m_cpu}) {
      std::printf("%s time:\n", tiempos == &m_medianas ? "real" : "processor");
      for (const char* base : {"BM_ConsultaDesnuda", "BM_ConsultaMotor"}) {
        Cociente(*tiempos, "model ", "BM_ConsultaModelo", base);
        Cociente(*tiempos, "screen", "BM_ConsultaPantalla", base);
      }
    }
  }

 private:
  static void Cociente(const std::map<std::string, double>& tiempos, const char* que,
                       const std::string& medido, const std::string& base) {
    const auto m = tiempos.find(medido);
    const auto b = tiempos.find(base);
    if (m == tiempos.end() || b == tiempos.end() || b->second <= 0) return;
    const double cociente = m->second / b->second;
    std::printf("%s / %-19s %8.2f ms / %8.2f ms = %5.2fx (goal 3.0x: %s)\n", que, base.c_str(),
                m->second, b->second, cociente, cociente <= 3.0 ? "met" : "missed");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  // Settings and data of a throw-away user, so that the bench never touches the real ones.
  QDir(dir.path()).mkpath(QStringLiteral("config"));
  QDir(dir.path()).mkpath(QStringLiteral("share"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/share")));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  const QString bdd = dir.path() + QStringLiteral("/") + NombreFicheroBDD;
  if (!CrearBDD(bdd) || Conexion.Abrir(bdd) != bd::Apertura::Abierta || !LlenarArchivo()) {
    std::fprintf(stderr, "the archive could not be built\n");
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
