// The document query's text criterion over an archive of 100,000 documents of about 2 KB of
// text each, side by side with the same criterion as a LIKE '%word%' scan over the same text.
//
// The subject is what the screen does for a search: the statement composed from the typed words
// (ComponerConsultaDocumentos), its rows filled into the grid's model (Llenar), and the excerpts
// of the first screenful of rows (25) read and cut. The anchor is the same statement with the
// full-text condition replaced by one "Texto like ?" per word over TextosDocumentos, filled into
// the same model. Goals: the subject's median under 20 ms and its 99th percentile under 100 ms,
// over every query of the set and every round.
//
// The text: words drawn from a vocabulary of 20,000 made-up Catalan- and Spanish-looking words
// (some accented) with Zipf's law, as the words of real pages are distributed; so a word of rank
// r is in about 300 / (r * 10.5) of a document's words. The queries take words of several ranks:
// rare ones (a few hundred documents), common ones (a few thousand), two words together, and a
// prefix. The archive is built once in a temporary folder (TMPDIR to measure another disk) with
// one transaction through the C interface, and opened as the program opens it.
//
//   KARVOLENTA_BENCH_TEXTO_DOCS   documents (100000)
//   KARVOLENTA_BENCH_RONDAS       rounds of each query (30; the LIKE anchor runs 3)

#include "Medicion.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "data/TextosDocumentos.h"
#include "platform/db/Conexion.h"
#include "search/ConsDocumentosModelo.h"

namespace {

constexpr int Vocabulario = 20000;
constexpr int PalabrasDocumento = 300;  // about 2 KB of text
constexpr int FilasPantalla = 25;

int Entorno(const char* nombre, int porDefecto) {
  bool ok = false;
  const int v = qEnvironmentVariable(nombre).toInt(&ok);
  return ok && v > 0 ? v : porDefecto;
}

// The vocabulary: made-up words of two to four syllables, one in seven with an accent.
QStringList CrearVocabulario() {
  static const char* const silabas[] = {"ca", "re", "mi", "do", "ta", "llo", "ser", "pe", "ga",
                                        "nu", "fa", "ro", "ven", "tu", "que", "xi", "bo", "li",
                                        "sa", "mon", "ci", "dor", "pla", "gue", "ma", "ne"};
  static const char* const acentos[] = {"à", "è", "é", "í", "ó", "ú", "ñ", "ç"};
  std::mt19937 g(7);
  QStringList v;
  QSet<QString> vistas;
  while (v.size() < Vocabulario) {
    QString w;
    const int n = 2 + int(g() % 3);
    for (int i = 0; i < n; ++i) w += QLatin1String(silabas[g() % 26]);
    if (g() % 7 == 0) w += QString::fromUtf8(acentos[g() % 8]);
    if (vistas.contains(w)) continue;
    vistas.insert(w);
    v << w;
  }
  return v;
}

bool Paso(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ConstruirArchivo(const QString& ruta, int documentos, const QStringList& vocabulario) {
  if (!CrearBDD(ruta)) return false;
  bd::Conexion c;
  if (c.Abrir(ruta) != bd::Apertura::Abierta) return false;
  auto* db = static_cast<sqlite3*>(c.Manejador());
  if (!Paso(db, "BEGIN IMMEDIATE")) return false;
  // Zipf's law by its cumulative weights.
  std::vector<double> acumulado(Vocabulario);
  double total = 0;
  for (int r = 0; r < Vocabulario; ++r) acumulado[size_t(r)] = (total += 1.0 / (r + 1));
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(0, total);
  sqlite3_stmt* cat = nullptr;
  sqlite3_stmt* doc = nullptr;
  sqlite3_stmt* tex = nullptr;
  bool ok =
      sqlite3_prepare_v2(db, "insert into Categorias(IdCategoria,Nombre) values (?,?)", -1, &cat,
                         nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "insert into Documentos(IdDocumento,Descripcion,IdCategoria,"
                         "BaseDocumento,FechaDocumento) values (?,?,?,'Imagen0.mdb',?)",
                         -1, &doc, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "insert into TextosDocumentos(IdTexto,IdDocumento,Pagina,Texto,Palabras,"
                         "Motivo) values (? * 1024 + 1,?,1,?,x'',0)",
                         -1, &tex, nullptr) == SQLITE_OK;
  for (int k = 1; ok && k <= 100; ++k) {
    sqlite3_bind_int64(cat, 1, k);
    const QByteArray nombre = QByteArray("Categoria ") + QByteArray::number(k);
    sqlite3_bind_text(cat, 2, nombre.constData(), int(nombre.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(cat) == SQLITE_DONE;
    sqlite3_reset(cat);
  }
  for (int i = 1; ok && i <= documentos; ++i) {
    QString texto;
    texto.reserve(2400);
    for (int w = 0; w < PalabrasDocumento; ++w) {
      const auto it = std::lower_bound(acumulado.begin(), acumulado.end(), u(g));
      texto += vocabulario.at(int(std::min<ptrdiff_t>(it - acumulado.begin(), Vocabulario - 1)));
      texto += (w % 12 == 11) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    const QByteArray t = texto.toUtf8();
    const QByteArray descripcion = QByteArray("DOCUMENT ") + QByteArray::number(i);
    const QByteArray fecha =
        QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate).toUtf8();
    sqlite3_bind_int64(doc, 1, i);
    sqlite3_bind_text(doc, 2, descripcion.constData(), int(descripcion.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(doc, 3, 1 + i % 100);
    sqlite3_bind_text(doc, 4, fecha.constData(), int(fecha.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(tex, 1, i);
    sqlite3_bind_int64(tex, 2, i);
    sqlite3_bind_text(tex, 3, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(doc) == SQLITE_DONE && sqlite3_step(tex) == SQLITE_DONE;
    sqlite3_reset(doc);
    sqlite3_reset(tex);
  }
  sqlite3_finalize(cat);
  sqlite3_finalize(doc);
  sqlite3_finalize(tex);
  // The index merged as a long-lived archive's would be.
  ok = ok && Paso(db, "insert into TextosBusqueda(TextosBusqueda) values('optimize')");
  if (!ok || !Paso(db, "COMMIT")) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return false;
  }
  return true;
}

// The screen's search: statement, grid, and the first screenful's excerpts.
int Buscar(bd::Conexion& conexion, const QString& texto, qint64* bytes) {
  CriteriosDocumentos c;
  c.Texto = texto;
  const SentenciaDocumentos s = ComponerConsultaDocumentos(c, false);
  ModeloConsDocumentos modelo;
  modelo.PonerColumnas(ColumnasConsultaDocumentos());
  modelo.PonerTextoBuscado(PalabrasBusqueda(texto), &conexion);
  if (modelo.Llenar(conexion, s) == ModeloConsDocumentos::Llenado::Error) return -1;
  for (int i = 0; i < std::min(FilasPantalla, modelo.NumDocumentos()); ++i)
    *bytes += modelo.Extracto(i).size();
  return modelo.NumDocumentos();
}

// The same criterion as a scan: each word a LIKE over the stored text.
int BuscarLike(bd::Conexion& conexion, const QString& texto) {
  SentenciaDocumentos s = ComponerConsultaDocumentos(CriteriosDocumentos{}, false);
  QString condicion;
  // The words as typed: a LIKE folds letter case but not accents, as users type them.
  for (QString palabra : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    palabra.remove(QLatin1Char('*'));
    condicion += QStringLiteral(" and Texto like ?");
    s.Parametros << QStringLiteral("%") + palabra + QStringLiteral("%");
  }
  // The criterion goes where the text's would: before the order.
  const qsizetype orden = s.Sql.indexOf(QStringLiteral(" order by"));
  s.Sql.insert(orden, QStringLiteral(" and documentos.IdDocumento in (select IdDocumento from "
                                     "TextosDocumentos where 1=1") +
                          condicion + QStringLiteral(")"));
  ModeloConsDocumentos modelo;
  modelo.PonerColumnas(ColumnasConsultaDocumentos());
  if (modelo.Llenar(conexion, s) == ModeloConsDocumentos::Llenado::Error) return -1;
  return modelo.NumDocumentos();
}

double Percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(std::min<double>(v.size() - 1, std::ceil(p * v.size()) - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int documentos = Entorno("KARVOLENTA_BENCH_TEXTO_DOCS", 100000);
  const int rondas = Entorno("KARVOLENTA_BENCH_RONDAS", 30);
  QTemporaryDir dir;
  const QString ruta = dir.filePath(QStringLiteral("BDDKarvolenta.mdb"));
  const QStringList vocabulario = CrearVocabulario();
  QElapsedTimer reloj;
  reloj.start();
  if (!ConstruirArchivo(ruta, documentos, vocabulario)) return 1;
  std::printf("archive of %d documents built in %.1f s (%.0f MB)\n", documentos,
              reloj.elapsed() / 1000.0, QFileInfo(ruta).size() / 1e6);
  bd::Conexion conexion;
  if (conexion.Abrir(ruta) != bd::Apertura::Abierta || !PrepararBDDPrincipal(conexion)) return 1;

  // Rare, less rare and common words, two together, a prefix, and a word found nowhere.
  const auto w = [&](int rango) { return vocabulario.at(rango - 1); };
  const QStringList consultas{
      w(15000),
      w(8000),
      w(2000),
      w(600),
      w(900) + QLatin1Char(' ') + w(1200),
      w(300) + QLatin1Char(' ') + w(5000),
      w(4000).left(7) + QLatin1Char('*'),
      QStringLiteral("paraulaquenohies"),
  };
  std::vector<double> sujeto, ancla;
  qint64 bytes = 0;
  medicion::Cabecera();
  for (const QString& q : consultas) {
    std::vector<double> propios, like;
    int filas = -1, filasLike = -1;
    Buscar(conexion, q, &bytes);  // warm
    for (int r = 0; r < rondas; ++r) {
      QElapsedTimer t;
      t.start();
      filas = Buscar(conexion, q, &bytes);
      propios.push_back(t.nsecsElapsed() / 1e6);
      if (r < 3) {
        t.restart();
        filasLike = BuscarLike(conexion, q);
        like.push_back(t.nsecsElapsed() / 1e6);
      }
    }
    if (filas < 0 || filasLike < 0) {
      std::fprintf(stderr, "query failed: %s\n", qPrintable(q));
      return 1;
    }
    sujeto.insert(sujeto.end(), propios.begin(), propios.end());
    ancla.insert(ancla.end(), like.begin(), like.end());
    medicion::Nota(QStringLiteral("«%1»: %2 documents (LIKE: %3); index median %4 ms, p99 %5 "
                                  "ms; LIKE median %6 ms")
                       .arg(q)
                       .arg(filas)
                       .arg(filasLike)
                       .arg(Percentil(propios, 0.5), 0, 'f', 2)
                       .arg(Percentil(propios, 0.99), 0, 'f', 2)
                       .arg(Percentil(like, 0.5), 0, 'f', 1));
  }
  const double mediana = Percentil(sujeto, 0.5), p99 = Percentil(sujeto, 0.99);
  const double medianaLike = Percentil(ancla, 0.5);
  medicion::Fila(QStringLiteral("| text search, %1 documents × 2 KB, grid filled | LIKE '%word%' "
                                "scan | %2 ms (p99 %3 ms) | %4 ms | %5x | median < 20 ms, p99 < "
                                "100 ms: %6 |")
                     .arg(documentos)
                     .arg(mediana, 0, 'f', 2)
                     .arg(p99, 0, 'f', 2)
                     .arg(medianaLike, 0, 'f', 1)
                     .arg(mediana / std::max(medianaLike, 1e-9), 0, 'f', 4)
                     .arg(mediana < 20 && p99 < 100 ? QStringLiteral("met")
                                                    : QStringLiteral("MISSED"))
                     .toUtf8());
  return mediana < 20 && p99 < 100 ? 0 : 2;
}
