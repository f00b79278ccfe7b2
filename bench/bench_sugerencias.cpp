// The proposal for one incoming document at an archive of 100,000 filed documents of about
// 2 KB of text each in 20 categories, side by side with reading that document's text alone.
//
// The subject is what the inbox asks for a document whose text has arrived: SugerirDocumento
// (its text read and opened, the model in memory checked against the archive's versions, the
// categories read, the category weighed, the date and description found). The anchor is its
// floor: the same document's text read (TextosDocumento). Goal: the subject's median under
// 50 ms. Also noted: counting the whole model (ReconstruirSugerencias), a process's first
// proposal (the model read from the archive), and the learning of one filed document
// (AprenderDocumento), which is what filing adds.
//
// The text: words of a vocabulary of 20,000 made-up words drawn with Zipf's law, as the words
// of real pages are, and one word in ten from 150 words of the document's category. The
// archive is built in a temporary folder (TMPDIR to measure another disk) with one transaction
// through the C interface, and opened as the program opens it.
//
//   KARVOLENTA_BENCH_SUGERENCIAS_DOCS   documents (100000)

#include "Medicion.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "data/TextosDocumentos.h"
#include "intake/Sugerencias.h"
#include "platform/db/Conexion.h"

namespace {

constexpr int Vocabulario = 20000;
constexpr int PalabrasDocumento = 300;
constexpr int Categorias = 20;
constexpr int PalabrasCategoria = 150;

int Entorno(const char* nombre, int porDefecto) {
  bool ok = false;
  const int v = qEnvironmentVariable(nombre).toInt(&ok);
  return ok && v > 0 ? v : porDefecto;
}

QStringList CrearVocabulario(int n, unsigned semilla) {
  static const char* const silabas[] = {"ca", "re",  "mi", "do",  "ta",  "llo", "ser", "pe", "ga",
                                        "nu", "fa",  "ro", "ven", "tu",  "que", "xi",  "bo", "li",
                                        "sa", "mon", "ci", "dor", "pla", "gue", "ma",  "ne"};
  static const char* const acentos[] = {"à", "è", "é", "í", "ó", "ú", "ñ", "ç"};
  std::mt19937 g(semilla);
  QStringList v;
  QSet<QString> vistas;
  while (v.size() < n) {
    QString w;
    const int k = 2 + int(g() % 3);
    for (int i = 0; i < k; ++i) w += QLatin1String(silabas[g() % 26]);
    if (g() % 7 == 0) w += QString::fromUtf8(acentos[g() % 8]);
    if (vistas.contains(w)) continue;
    vistas.insert(w);
    v << w;
  }
  return v;
}

struct Generador {
  QStringList comunes, propias;  // propias: Categorias × PalabrasCategoria
  std::vector<double> acumulado;
  double total = 0;
  std::mt19937 g{11};

  Generador() {
    const QStringList todas = CrearVocabulario(Vocabulario + Categorias * PalabrasCategoria, 7);
    comunes = todas.mid(0, Vocabulario);
    propias = todas.mid(Vocabulario);
    acumulado.resize(Vocabulario);
    for (int r = 0; r < Vocabulario; ++r) acumulado[size_t(r)] = (total += 1.0 / (r + 1));
  }
  QString Texto(int categoria, int numero) {
    std::uniform_real_distribution<double> u(0, total);
    QString texto =
        QStringLiteral("Empresa %1, SL\nData: %2\n")
            .arg(numero)
            .arg(QDate(2000, 1, 1).addDays(numero % 9000).toString(QStringLiteral("dd/MM/yyyy")));
    texto.reserve(2400);
    for (int w = 0; w < PalabrasDocumento; ++w) {
      if (g() % 10 == 0) {
        texto += propias.at(categoria * PalabrasCategoria + int(g() % PalabrasCategoria));
      } else {
        const auto it = std::lower_bound(acumulado.begin(), acumulado.end(), u(g));
        texto += comunes.at(int(std::min<ptrdiff_t>(it - acumulado.begin(), Vocabulario - 1)));
      }
      texto += (w % 12 == 11) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return texto;
  }
};

bool Paso(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Documents 1..documentos filed (category 1 + i % Categorias); the next ones, with no category,
// are the incoming documents the proposals are asked for.
bool ConstruirArchivo(const QString& ruta, int documentos, int entrantes, Generador& gen) {
  if (!CrearBDD(ruta)) return false;
  bd::Conexion c;
  if (c.Abrir(ruta) != bd::Apertura::Abierta) return false;
  auto* db = static_cast<sqlite3*>(c.Manejador());
  if (!Paso(db, "BEGIN IMMEDIATE")) return false;
  sqlite3_stmt* cat = nullptr;
  sqlite3_stmt* doc = nullptr;
  sqlite3_stmt* tex = nullptr;
  bool ok =
      sqlite3_prepare_v2(db, "insert into Categorias(IdCategoria,Nombre) values (?,?)", -1, &cat,
                         nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "insert into Documentos(IdDocumento,Descripcion,IdCategoria,"
                         "BaseDocumento) values (?,?,?,'Imagen0.mdb')",
                         -1, &doc, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "insert into TextosDocumentos(IdTexto,IdDocumento,Pagina,Texto,Palabras,"
                         "Motivo) values (? * 1024 + 1,?,1,?,x'',0)",
                         -1, &tex, nullptr) == SQLITE_OK;
  for (int k = 1; ok && k <= Categorias; ++k) {
    sqlite3_bind_int64(cat, 1, k);
    const QByteArray nombre = QByteArray("CATEGORIA ") + QByteArray::number(k);
    sqlite3_bind_text(cat, 2, nombre.constData(), int(nombre.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(cat) == SQLITE_DONE;
    sqlite3_reset(cat);
  }
  for (int i = 1; ok && i <= documentos + entrantes; ++i) {
    const int categoria = i % Categorias;
    const QByteArray t = gen.Texto(categoria, i).toUtf8();
    const QByteArray descripcion = QByteArray("DOCUMENT ") + QByteArray::number(i);
    sqlite3_bind_int64(doc, 1, i);
    sqlite3_bind_text(doc, 2, descripcion.constData(), int(descripcion.size()), SQLITE_TRANSIENT);
    if (i <= documentos)
      sqlite3_bind_int64(doc, 3, 1 + categoria);
    else
      sqlite3_bind_null(doc, 3);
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
  if (!ok || !Paso(db, "COMMIT")) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int documentos = Entorno("KARVOLENTA_BENCH_SUGERENCIAS_DOCS", 100000);
  constexpr int Entrantes = 200;
  QTemporaryDir dir;
  const QString ruta = dir.filePath(QStringLiteral("BDDKarvolenta.mdb"));
  Generador gen;
  QElapsedTimer reloj;
  reloj.start();
  if (!ConstruirArchivo(ruta, documentos, Entrantes, gen)) return 1;
  std::printf("archive of %d documents built in %.1f s\n", documentos, reloj.elapsed() / 1000.0);
  bd::Conexion conexion;
  if (conexion.Abrir(ruta) != bd::Apertura::Abierta || !PrepararBDDPrincipal(conexion)) return 1;

  reloj.restart();
  if (!ReconstruirSugerencias(conexion)) {
    std::fprintf(stderr, "%s\n", qPrintable(conexion.TextoErrores()));
    return 1;
  }
  const double reconstruir = reloj.elapsed() / 1000.0;
  OlvidarModelosSugerencias();
  reloj.restart();
  Sugerencia s;
  if (!SugerirDocumento(conexion, documentos + 1, s)) return 1;
  const double primera = reloj.nsecsElapsed() / 1e6;
  medicion::Nota(QStringLiteral("model counted from %1 documents in %2 s (file now %3 MB); a "
                                "process's first proposal (model read) %4 ms")
                     .arg(documentos)
                     .arg(reconstruir, 0, 'f', 1)
                     .arg(QFileInfo(ruta).size() / 1e6, 0, 'f', 0)
                     .arg(primera, 0, 'f', 1));

  // Each step takes the next incoming document; the anchor reads the same one's text.
  int siguiente = 0, siguienteAncla = 0, aciertos = 0, preguntas = 0;
  medicion::Cabecera();
  medicion::Caso caso;
  caso.nombre =
      "proposal for one incoming document, " + std::to_string(documentos) + " documents filed";
  caso.piso = "its text read";
  caso.rondas = 5;
  caso.pasos = 20;
  caso.sujeto = [&] {
    const qint64 id = documentos + 1 + (siguiente++ % Entrantes);
    Sugerencia r;
    if (!SugerirDocumento(conexion, id, r)) return false;
    ++preguntas;
    if (r.IdCategoria == 1 + id % Categorias) ++aciertos;
    return true;
  };
  caso.ancla = [&] {
    const qint64 id = documentos + 1 + (siguienteAncla++ % Entrantes);
    return !TextosDocumento(conexion, id).isEmpty();
  };
  // The goal is absolute (50 ms); the ratio to the floor is reported beside it.
  medicion::Serie serie;
  for (int r = 0; r < caso.rondas; ++r) {
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < caso.pasos; ++p)
      if (!caso.sujeto()) return 1;
    serie.ms.push_back(t.nsecsElapsed() / 1e6 / caso.pasos);
  }
  if (!medicion::Medir(caso)) return 1;
  medicion::Nota(QStringLiteral("proposal median %1 ms (min %2, max %3) over %4 rounds; "
                                "proposed category right for %5 of %6")
                     .arg(serie.Mediana(), 0, 'f', 2)
                     .arg(serie.Min(), 0, 'f', 2)
                     .arg(serie.Max(), 0, 'f', 2)
                     .arg(caso.rondas)
                     .arg(aciertos)
                     .arg(preguntas));

  // Filing: one incoming document given its category and learned, as the inbox will file it.
  medicion::Serie aprender;
  for (int r = 0; r < 5; ++r) {
    const qint64 id = documentos + 1 + r;
    if (!conexion.Ejecutar(QStringLiteral("update Documentos set IdCategoria = ? where "
                                          "IdDocumento = ?"),
                           {1 + id % Categorias, id}))
      return 1;
    QElapsedTimer t;
    t.start();
    if (!AprenderDocumento(conexion, id)) return 1;
    aprender.ms.push_back(t.nsecsElapsed() / 1e6);
  }
  medicion::Nota(QStringLiteral("learning one filed document: median %1 ms (min %2, max %3)")
                     .arg(aprender.Mediana(), 0, 'f', 2)
                     .arg(aprender.Min(), 0, 'f', 2)
                     .arg(aprender.Max(), 0, 'f', 2));
  const bool cumplido = serie.Mediana() < 50;
  medicion::Fila(QStringLiteral("| proposal, %1 documents filed | goal | %2 ms (%3-%4) | 50 ms | "
                                "- | median < 50 ms: %5 |")
                     .arg(documentos)
                     .arg(serie.Mediana(), 0, 'f', 2)
                     .arg(serie.Min(), 0, 'f', 2)
                     .arg(serie.Max(), 0, 'f', 2)
                     .arg(cumplido ? QStringLiteral("met") : QStringLiteral("MISSED"))
                     .toUtf8());
  return cumplido ? 0 : 2;
}
