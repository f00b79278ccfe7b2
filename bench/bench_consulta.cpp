// The document query, side by side with the engine's own C interface (bench/Medicion.h).
//
// 1. The description criterion matching half of the documents, at 100,000 and 200,000
//    documents: the rows filled into the grid's model (ModeloConsDocumentos::Llenar), and the
//    screen's search (ConsDocumentos::MostrarFlex, with the grid laid out and painted), each
//    against the same statement with the same parameters run through sqlite3_prepare_v2 /
//    sqlite3_step / sqlite3_column_* on the same connection handle, reading the same five
//    columns (text pointer and length, or the integer). Goal: within 1.5x.
// 2. The category, date and code criteria, each returning exactly 1,000 documents, filled into
//    the model at 200,000 documents against the same at 20,000 documents: a criterion must not
//    cost more because the archive is larger. Goal: within 1.2x.
//
// Every archive is built once, in a temporary folder (set TMPDIR to measure another disk), with
// one transaction of prepared statements through the C interface. Every archive is opened as the
// program opens its main database (AbrirComoPrograma).
//
// The archives: documents 1..N; N/1000 categories, document i in category 1 + i % (N/1000),
// so each category has 1,000 documents; the document dates run over N/10 days from 1/1/1970,
// document i on day (7 i) mod (N/10), so each day has 10 documents; half of the descriptions
// contain FACTURA.

#include "Medicion.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "search/ConsDocumentos.h"
#include "search/ConsDocumentosModelo.h"

namespace {

// Where the anchors leave what they read, so that no read is optimised away.
volatile quint64 Sumidero = 0;

const QString TextoBuscado = QStringLiteral("FACTURA");
const QDate Origen(1970, 1, 1);
constexpr int FilasCriterio = 1000;

const char* const Palabras[] = {"ALBARA",     "CONTRACTE", "NOTA",   "REBUT",
                                "PRESSUPOST", "CARTA",     "NOMINA", "INFORME"};

int NumCategorias(int documentos) { return documentos / 1000; }
int DiasFechas(int documentos) { return documentos / 10; }

// The main database opened as the program opens it at start-up.
bool AbrirComoPrograma(bd::Conexion& conexion, const QString& ruta) {
  return conexion.Abrir(ruta) == bd::Apertura::Abierta && PrepararBDDPrincipal(conexion);
}

bool Paso(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool BindTexto(sqlite3_stmt* st, int i, const QByteArray& t) {
  return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// A new main database at `ruta` with `documentos` documents.
bool ConstruirArchivo(const QString& ruta, int documentos) {
  if (!CrearBDD(ruta)) return false;
  bd::Conexion c;
  if (c.Abrir(ruta) != bd::Apertura::Abierta) return false;
  auto* db = static_cast<sqlite3*>(c.Manejador());
  if (!Paso(db, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  sqlite3_stmt* cat = nullptr;
  sqlite3_stmt* doc = nullptr;
  ok = sqlite3_prepare_v2(db, "insert into Categorias(IdCategoria,Nombre,Usuario) values (?,?,0)",
                          -1, &cat, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db,
                          "insert into Documentos(IdDocumento,Descripcion,IdCategoria,"
                          "BaseDocumento,Usuario,Fecha,FechaDocumento) "
                          "values (?,?,?,'Imagen0.mdb',0,?,?)",
                          -1, &doc, nullptr) == SQLITE_OK;
  for (int k = 1; ok && k <= NumCategorias(documentos); ++k) {
    sqlite3_bind_int64(cat, 1, k);
    ok = BindTexto(cat, 2, QStringLiteral("Categoria de documents %1").arg(k).toUtf8()) &&
         sqlite3_step(cat) == SQLITE_DONE;
    sqlite3_reset(cat);
  }
  const QDate alta(2015, 1, 1);
  for (int i = 1; ok && i <= documentos; ++i) {
    const QString palabra = QString::fromLatin1(Palabras[i % 8]);
    const QString descripcion =
        (i % 2 == 0) ? QStringLiteral("%1 %2 NUM %3 PROVEIDOR %4")
                           .arg(palabra, TextoBuscado)
                           .arg(i)
                           .arg(i % 97)
                     : QStringLiteral("%1 NUM %2 CLIENT %3").arg(palabra).arg(i).arg(i % 89);
    sqlite3_bind_int64(doc, 1, i);
    sqlite3_bind_int64(doc, 3, 1 + i % NumCategorias(documentos));
    ok = BindTexto(doc, 2, descripcion.toUtf8()) &&
         BindTexto(doc, 4, alta.addDays(i % 3000).toString(Qt::ISODate).toUtf8()) &&
         BindTexto(doc, 5,
                   Origen.addDays((qint64(i) * 7) % DiasFechas(documentos))
                       .toString(Qt::ISODate)
                       .toUtf8()) &&
         sqlite3_step(doc) == SQLITE_DONE;
    sqlite3_reset(doc);
  }
  sqlite3_finalize(cat);
  sqlite3_finalize(doc);
  if (!ok || !Paso(db, "COMMIT")) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return false;
  }
  c.Cerrar();
  return true;
}

// The statement through the C interface: prepared, bound with the statement's parameters as
// the engine layer binds them, stepped to the end, the five columns read as the grid needs
// them. False when it fails or the rows are not `filas`.
bool ConsultaMotor(bd::Conexion& conexion, const SentenciaDocumentos& s, int filas) {
  auto* db = static_cast<sqlite3*>(conexion.Manejador());
  const QByteArray sql = s.Sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
    return false;
  for (int i = 0; i < s.Parametros.size(); ++i) {
    const QVariant& v = s.Parametros.at(i);
    switch (v.typeId()) {
      case QMetaType::LongLong:
      case QMetaType::Int:
        sqlite3_bind_int64(st, i + 1, v.toLongLong());
        break;
      case QMetaType::QDate:
        BindTexto(st, i + 1, v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
        break;
      default:
        BindTexto(st, i + 1, v.toString().toUtf8());
        break;
    }
  }
  qint64 n = 0;
  quint64 suma = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++n;
    suma += quint64(sqlite3_column_int64(st, 0));
    const unsigned char* fecha = sqlite3_column_text(st, 1);
    suma += quint64(sqlite3_column_bytes(st, 1)) + (fecha ? fecha[0] : 0);
    suma += quint64(sqlite3_column_int64(st, 2));
    const unsigned char* nombre = sqlite3_column_text(st, 3);
    suma += quint64(sqlite3_column_bytes(st, 3)) + (nombre ? nombre[0] : 0);
    const unsigned char* descripcion = sqlite3_column_text(st, 4);
    suma += quint64(sqlite3_column_bytes(st, 4)) + (descripcion ? descripcion[0] : 0);
  }
  sqlite3_finalize(st);
  Sumidero = suma;
  return rc == SQLITE_DONE && n == filas;
}

bool LlenarModelo(ModeloConsDocumentos& modelo, bd::Conexion& conexion,
                  const SentenciaDocumentos& s, int filas) {
  return modelo.Llenar(conexion, s) == ModeloConsDocumentos::Llenado::ConFilas &&
         modelo.NumDocumentos() == filas;
}

SentenciaDocumentos PorDescripcion() {
  CriteriosDocumentos c;
  c.Descripcion = TextoBuscado;
  return ComponerConsultaDocumentos(c);
}

// The three criteria that return exactly FilasCriterio documents of an archive of that size.
SentenciaDocumentos PorCategoria(int documentos) {
  CriteriosDocumentos c;
  c.IdCategoria = QString::number(NumCategorias(documentos) / 2);
  return ComponerConsultaDocumentos(c);
}
SentenciaDocumentos PorFechas(int documentos) {
  const QDate desde = Origen.addDays(DiasFechas(documentos) / 2);
  CriteriosDocumentos c;
  c.FechaIni = desde.toString(QStringLiteral("dd/MM/yyyy"));
  c.FechaFin = desde.addDays(FilasCriterio / 10 - 1).toString(QStringLiteral("dd/MM/yyyy"));
  return ComponerConsultaDocumentos(c);
}
SentenciaDocumentos PorCodigos(int documentos) {
  CriteriosDocumentos c;
  c.IdDocIni = QString::number(documentos / 2);
  c.IdDocFin = QString::number(documentos / 2 + FilasCriterio - 1);
  return ComponerConsultaDocumentos(c);
}

std::string Miles(int n) { return std::to_string(n / 1000) + "k"; }

// The description criterion over the archive open on the shared connection: the model, then
// the screen.
bool MedirDescripcion(int documentos) {
  const int filas = documentos / 2;
  const SentenciaDocumentos s = PorDescripcion();
  const auto motor = [&s, filas] { return ConsultaMotor(Conexion, s, filas); };
  bool ok = true;

  {
    ModeloConsDocumentos modelo;
    modelo.PonerColumnas(ColumnasConsultaDocumentos());
    medicion::Caso c;
    c.nombre = "model filled, description, " + Miles(documentos) + " docs (" +
               std::to_string(filas) + " rows)";
    c.piso = "C API, same statement and columns";
    c.sujeto = [&] { return LlenarModelo(modelo, Conexion, s, filas); };
    c.ancla = motor;
    c.rondas = 7;
    c.objetivo = 1.5;
    ok = medicion::Medir(c) && ok;
  }
  {
    ConsDocumentos pantalla;
    pantalla.findChild<QLineEdit*>(QStringLiteral("TDescripcion"))->setText(TextoBuscado);
    pantalla.show();
    QApplication::processEvents();
    medicion::Caso c;
    c.nombre = "screen's search, laid out and painted, description, " + Miles(documentos) +
               " docs (" + std::to_string(filas) + " rows)";
    c.piso = "C API, same statement and columns";
    c.sujeto = [&] {
      if (!pantalla.MostrarFlex() || pantalla.Modelo()->NumDocumentos() != filas) return false;
      QApplication::processEvents();
      pantalla.repaint();
      return true;
    };
    c.ancla = motor;
    c.rondas = 7;
    c.objetivo = 1.5;
    ok = medicion::Medir(c) && ok;
  }
  return ok;
}

// The three criteria at the large archive (the shared connection) against the small one.
bool MedirCriterios(bd::Conexion& pequeno, int docsPequeno, int docsGrande) {
  struct Criterio {
    const char* nombre;
    SentenciaDocumentos (*sentencia)(int);
  };
  const Criterio criterios[] = {{"category", &PorCategoria},
                                {"dates", &PorFechas},
                                {"codes", &PorCodigos}};
  bool ok = true;
  for (const Criterio& k : criterios) {
    const SentenciaDocumentos grande = k.sentencia(docsGrande);
    const SentenciaDocumentos chico = k.sentencia(docsPequeno);
    ModeloConsDocumentos mGrande, mChico;
    mGrande.PonerColumnas(ColumnasConsultaDocumentos());
    mChico.PonerColumnas(ColumnasConsultaDocumentos());
    medicion::Caso c;
    c.nombre = std::string("model filled, ") + k.nombre + " criterion, " + Miles(docsGrande) +
               " docs (" + std::to_string(FilasCriterio) + " rows)";
    c.piso = "same at " + Miles(docsPequeno) + " docs";
    c.sujeto = [&] { return LlenarModelo(mGrande, Conexion, grande, FilasCriterio); };
    c.ancla = [&] { return LlenarModelo(mChico, pequeno, chico, FilasCriterio); };
    c.rondas = 11;
    c.pasos = 25;
    c.objetivo = 1.2;
    ok = medicion::Medir(c) && ok;
    // Beside it, for scale: the same criterion at the large archive through the C interface.
    medicion::Caso m;
    m.nombre = std::string("model filled, ") + k.nombre + " criterion, " + Miles(docsGrande) +
               " docs, against the engine";
    m.piso = "C API, same statement and columns";
    m.sujeto = c.sujeto;
    m.ancla = [&] { return ConsultaMotor(Conexion, grande, FilasCriterio); };
    m.rondas = 7;
    m.pasos = 25;
    ok = medicion::Medir(m) && ok;
  }
  return ok;
}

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

  constexpr int Pequeno = 20000;
  constexpr int Medianos[] = {100000, 200000};
  const auto ruta = [&dir](int documentos) {
    QDir(dir.path()).mkpath(QString::number(documentos));
    return dir.path() + QStringLiteral("/%1/").arg(documentos) + NombreFicheroBDD;
  };
  for (int n : {Pequeno, Medianos[0], Medianos[1]}) {
    if (!ConstruirArchivo(ruta(n), n)) {
      std::fprintf(stderr, "the archive of %d documents could not be built\n", n);
      return 1;
    }
  }

  medicion::Cabecera();
  bool ok = true;
  for (int n : Medianos) {
    if (!AbrirComoPrograma(Conexion, ruta(n))) return 1;
    medicion::Nota(QStringLiteral("document query: %1 documents in %2 categories, the "
                                  "description criterion lists %3")
                       .arg(n)
                       .arg(NumCategorias(n))
                       .arg(n / 2));
    ok = MedirDescripcion(n) && ok;
    if (n != Medianos[1]) Conexion.Cerrar();
  }
  {
    bd::Conexion pequeno;
    if (!AbrirComoPrograma(pequeno, ruta(Pequeno))) return 1;
    medicion::Nota(QStringLiteral("criteria: %1 documents against %2, each criterion lists %3 "
                                  "at both")
                       .arg(Medianos[1])
                       .arg(Pequeno)
                       .arg(FilasCriterio));
    ok = MedirCriterios(pequeno, Pequeno, Medianos[1]) && ok;
  }
  Conexion.Cerrar();
  return ok ? 0 : 1;
}
