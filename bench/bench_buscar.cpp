// The query screen listing 100,000 categories, side by side with the engine's own C interface
// (bench/Medicion.h): the screen's search (count, read, texts cut to their widths, rows into the
// grid's model, progress and pending events, the grid laid out and painted) against the same
// select ("select IdCategoria,Nombre from Categorias") through sqlite3_prepare_v2 /
// sqlite3_step / sqlite3_column_* on the same connection handle, reading the same two columns.
// The screen's count is its own cost: the anchor does not count. Goal: within 3x.
//
// The archive is built once in a temporary folder (set TMPDIR to measure another disk) with
// one transaction of prepared statements, and opened as the program opens its main database.

#include "Medicion.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "search/ModeloResultados.h"
#include "search/PantBuscar.h"

namespace {

// Where the anchors leave what they read, so that no read is optimised away.
volatile quint64 Sumidero = 0;

constexpr int kCategorias = 100000;

// The main database opened as the program opens it at start-up.
bool AbrirComoPrograma(bd::Conexion& conexion, const QString& ruta) {
  return conexion.Abrir(ruta) == bd::Apertura::Abierta && PrepararBDDPrincipal(conexion);
}

bool PrepararBase(const QString& ruta) {
  if (!CrearBDD(ruta)) return false;
  bd::Conexion c;
  if (c.Abrir(ruta) != bd::Apertura::Abierta) return false;
  auto* db = static_cast<sqlite3*>(c.Manejador());
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db,
                               "insert into Categorias (IdCategoria, Nombre, Usuario) "
                               "values (?, ?, 0)",
                               -1, &st, nullptr) == SQLITE_OK;
  for (int i = 1; ok && i <= kCategorias; ++i) {
    const QByteArray nombre = QStringLiteral("CATEGORIA NUMERO %1 DE LA PROVA").arg(i).toUtf8();
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, nombre.constData(), int(nombre.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  c.Cerrar();
  return ok;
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

// The screen's select through the C interface, both columns read.
bool SelectMotor() {
  auto* db = static_cast<sqlite3*>(Conexion.Manejador());
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "select IdCategoria,Nombre from Categorias", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  qint64 filas = 0;
  quint64 suma = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++filas;
    suma += quint64(sqlite3_column_int64(st, 0));
    const unsigned char* nombre = sqlite3_column_text(st, 1);
    suma += quint64(sqlite3_column_bytes(st, 1)) + (nombre ? nombre[0] : 0);
  }
  sqlite3_finalize(st);
  Sumidero = suma;
  return rc == SQLITE_DONE && filas == kCategorias;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  // A private settings and data home: nothing of the user's is read or written.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  const QString ruta = dir.path() + QStringLiteral("/") + NombreFicheroBDD;
  if (!PrepararBase(ruta) || !AbrirComoPrograma(Conexion, ruta)) {
    std::fprintf(stderr, "the archive could not be built\n");
    return 1;
  }

  medicion::Cabecera();
  medicion::Nota(QStringLiteral("query screen: %1 categories listed").arg(kCategorias));
  bool ok = false;
  {
    PedirCategorias();
    PantBuscar pantalla(Busqueda);
    pantalla.show();
    QApplication::processEvents();
    medicion::Caso c;
    c.nombre = "query screen's search, laid out and painted, 100k categories";
    c.piso = "C API, same select and columns";
    c.sujeto = [&] {
      if (!pantalla.Buscar() || pantalla.Resultados()->FilasDatos() != kCategorias) return false;
      QApplication::processEvents();
      pantalla.repaint();
      return true;
    };
    c.ancla = &SelectMotor;
    c.rondas = 9;
    c.objetivo = 3.0;
    ok = medicion::Medir(c);
  }
  Conexion.Cerrar();
  return ok ? 0 : 1;
}
