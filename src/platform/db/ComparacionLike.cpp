#include "platform/db/ComparacionLike.h"

#include <sqlite3.h>

#include <QChar>
#include <memory>
#include <string>

namespace bd {

namespace {

// Pattern symbols that are no character: code points end at U+10FFFF.
constexpr char32_t CualquierTexto = 0xFFFFFFFF;  // "%"
constexpr char32_t UnCaracter = 0xFFFFFFFE;      // "_"
// What a byte that starts no character reads as, as the engine reads it.
constexpr char32_t Sustituto = 0xFFFD;

inline char32_t PlegarAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? char32_t(c + ('a' - 'A')) : char32_t(c);
}

inline char32_t Plegar(char32_t c) {
  return c < 0x80 ? PlegarAscii(static_cast<unsigned char>(c)) : QChar::toCaseFolded(c);
}

// One character of UTF-8 text at `p`, which moves past it. Forgiving, as the engine is with
// the text it is given: a malformed sequence reads as U+FFFD and never runs past `fin`.
char32_t LeerUtf8(const unsigned char*& p, const unsigned char* fin) {
  const unsigned char c = *p++;
  if (c < 0x80) return c;
  if (c < 0xC0 || c >= 0xF8) return Sustituto;
  int resto = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t v = c & (0x3F >> resto);
  for (; resto > 0 && p < fin && (*p & 0xC0) == 0x80; --resto) v = (v << 6) | (*p++ & 0x3F);
  return resto > 0 || v > 0x10FFFF ? Sustituto : v;
}

bool EsAscii(const unsigned char* p, int n) {
  unsigned char o = 0;
  for (int i = 0; i < n; ++i) o |= p[i];
  return o < 0x80;
}

// A pattern read once per statement: folded characters and wildcard symbols.
struct Patron {
  std::u32string simbolos;
  char32_t escape = 0;     // 0: no ESCAPE clause
  bool imposible = false;  // ends in an escape: matches nothing, as in the engine
};

std::unique_ptr<Patron> Compilar(const unsigned char* p, int n, char32_t escape) {
  auto patron = std::make_unique<Patron>();
  patron->escape = escape;
  patron->simbolos.reserve(size_t(n));
  const unsigned char* fin = p + n;
  while (p < fin) {
    char32_t c = LeerUtf8(p, fin);
    if (escape != 0 && c == escape) {
      if (p == fin) {
        patron->imposible = true;
        break;
      }
      patron->simbolos.push_back(Plegar(LeerUtf8(p, fin)));
    } else if (c == '%') {
      // A run of "%" is one.
      if (patron->simbolos.empty() || patron->simbolos.back() != CualquierTexto)
        patron->simbolos.push_back(CualquierTexto);
    } else if (c == '_') {
      patron->simbolos.push_back(UnCaracter);
    } else {
      patron->simbolos.push_back(Plegar(c));
    }
  }
  return patron;
}

// The text against the pattern, character by character; `plegado` gives the text's character
// i folded. On a mismatch the last "%" takes one more character and the rest is tried again:
// with only "%" and "_" that last "%" is the only choice worth revisiting. After a "%" the text
// is skipped up to the next place the following character could match ("%FACTURA%" looks for
// the next F, not at every character of the text).
template <typename Texto>
bool Coincide(const std::u32string& patron, size_t n, Texto plegado) {
  constexpr size_t Ninguna = size_t(-1);
  size_t i = 0, j = 0;
  size_t estrella = Ninguna, marca = 0;
  const auto saltar = [&] {
    if (i >= patron.size() || patron[i] == UnCaracter || patron[i] == CualquierTexto) return;
    while (j < n && plegado(j) != patron[i]) ++j;
    marca = j;
  };
  while (j < n) {
    if (i < patron.size()) {
      const char32_t s = patron[i];
      if (s == CualquierTexto) {
        estrella = i++;
        marca = j;
        saltar();
        continue;
      }
      if (s == UnCaracter || s == plegado(j)) {
        ++i;
        ++j;
        continue;
      }
    }
    if (estrella == Ninguna) return false;
    i = estrella + 1;
    j = ++marca;
    saltar();
  }
  while (i < patron.size() && patron[i] == CualquierTexto) ++i;
  return i == patron.size();
}

bool CoincideTexto(const Patron& patron, const unsigned char* t, int n) {
  if (patron.imposible) return false;
  // Most text in the archive is plain ASCII: read it byte by byte, with no decoding and no
  // table lookups beyond A-Z.
  if (EsAscii(t, n))
    return Coincide(patron.simbolos, size_t(n), [t](size_t j) { return PlegarAscii(t[j]); });
  thread_local std::u32string plegado;
  plegado.clear();
  const unsigned char* fin = t + n;
  while (t < fin) plegado.push_back(Plegar(LeerUtf8(t, fin)));
  return Coincide(patron.simbolos, plegado.size(), [](size_t j) { return plegado[j]; });
}

// like(pattern, text) and like(pattern, text, escape): "text LIKE pattern [ESCAPE escape]".
// The checks and their order are the engine's own.
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* patron = sqlite3_value_text(argv[0]);
  const int bytesPatron = sqlite3_value_bytes(argv[0]);
  const auto* texto = sqlite3_value_text(argv[1]);
  const int bytesTexto = sqlite3_value_bytes(argv[1]);
  if (bytesPatron >
      sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
    sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  char32_t escape = 0;
  if (argc == 3) {
    const auto* e = sqlite3_value_text(argv[2]);
    if (!e) return;
    const unsigned char* p = e;
    const unsigned char* fin = e + sqlite3_value_bytes(argv[2]);
    escape = p < fin ? LeerUtf8(p, fin) : 0;
    if (escape == 0 || p != fin) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
  }
  if (!patron || !texto) return;

  // The pattern is usually the same for every row of a statement: kept with the statement.
  std::unique_ptr<Patron> nuevo;
  const auto* compilado = static_cast<const Patron*>(sqlite3_get_auxdata(ctx, 0));
  if (!compilado || compilado->escape != escape) {
    nuevo = Compilar(patron, bytesPatron, escape);
    compilado = nuevo.get();
  }
  sqlite3_result_int(ctx, CoincideTexto(*compilado, texto, bytesTexto) ? 1 : 0);
  // Last: the engine may drop the pattern at once, within this call.
  if (nuevo)
    sqlite3_set_auxdata(ctx, 0, nuevo.release(), [](void* p) { delete static_cast<Patron*>(p); });
}

}  // namespace

char32_t PlegarCaracter(char32_t c) { return Plegar(c); }

namespace {

// The letters outside ASCII that fold to another character, in groups by script: the function
// looks at a group only when the text has a character in its range, so a description in
// Catalan is run through the 31 letters of Latin-1 and not through the Cyrillic or Cherokee
// ones. Few groups: each is a regular expression, and the server keeps only a few dozen
// of them compiled per session.
struct GrupoPlegado {
  char32_t desde = 0, hasta = 0;
  QString origen, destino;
};

QList<GrupoPlegado> GruposPlegado() {
  // Where a group ends: Latin-1, the other Latin letters, Greek, Cyrillic, the rest of the
  // first alphabets, the Latin and Greek additions, the rest of the first plane, the others.
  static const char32_t Limites[] = {0x100, 0x250, 0x400, 0x530, 0x1E00, 0x2000, 0x10000};
  const auto bloque = [](char32_t c) {
    int b = 0;
    for (char32_t l : Limites)
      if (c >= l) ++b;
    return b;
  };
  QList<GrupoPlegado> grupos;
  int ultimo = -1;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char32_t p = Plegar(c);
    if (p == c) continue;
    if (bloque(c) != ultimo) {
      grupos.append({c, c, {}, {}});
      ultimo = bloque(c);
    }
    GrupoPlegado& g = grupos.last();
    g.hasta = c;
    g.origen += QString::fromUcs4(&c, 1);
    g.destino += QString::fromUcs4(&p, 1);
  }
  return grupos;
}

}  // namespace

QStringList SentenciasPlegadoServidor() {
  // ASCII is folded by lower() under the "C" collation, which folds A-Z alone; a text of ASCII
  // alone (its bytes are its characters) needs nothing else. Each group is one translate(),
  // given no letters to change when the text has none of its range. Written as one expression,
  // the function is put into the statements that call it (and into its index) by the server's
  // planner, with no call per row. The letters are no quotes or brackets: they go into the
  // statement and the ranges as they are.
  QString plegado = QStringLiteral("lower(texto COLLATE \"C\")");
  for (const GrupoPlegado& g : GruposPlegado()) {
    const QString desde = QString::fromUcs4(&g.desde, 1), hasta = QString::fromUcs4(&g.hasta, 1);
    plegado = QStringLiteral("translate(%1, CASE WHEN texto COLLATE \"C\" ~ '[%2-%3]' THEN '%4' "
                             "ELSE '' END, '%5')")
                  .arg(plegado, desde, hasta, g.origen, g.destino);
  }
  // Below U+0250 the simple folding is the lower case of every letter but three (µ, ſ, and the
  // dotted capital I, which folds to itself): a text of those letters alone is folded at once
  // by the lower case of the root locale, which has no context there (none but the Greek
  // sigma's, and Turkish and Lithuanian rules under their own locales alone).
  const QString funcion =
      QStringLiteral("CREATE FUNCTION karvolenta_plegar(texto text) RETURNS text LANGUAGE sql "
                     "IMMUTABLE PARALLEL SAFE AS $f$ SELECT CASE WHEN octet_length(texto) = "
                     "char_length(texto) THEN lower(texto COLLATE \"C\") "
                     "WHEN texto COLLATE \"C\" !~ '[\u00b5\u0130\u017f\u0250-\U0010ffff]' "
                     "THEN lower(texto COLLATE \"und-x-icu\") COLLATE \"C\" ELSE %1 END $f$")
          .arg(plegado);
  return {
      QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON "
                     "n.oid = p.pronamespace WHERE p.proname = 'karvolenta_plegar' AND n.nspname "
                     "= current_schema()) THEN %1; END IF; "
                     "EXCEPTION WHEN duplicate_function OR unique_violation THEN NULL; END $$")
          .arg(funcion),
      // A server without the extension's files, or a user who may not make it: no trigram
      // index, the rest as usual.
      QStringLiteral("DO $$ BEGIN CREATE EXTENSION IF NOT EXISTS pg_trgm; "
                     "EXCEPTION WHEN OTHERS THEN NULL; END $$"),
  };
}

QString SentenciaIndicePlegadoServidor(const QString& indice, const QString& tabla,
                                       const QString& columna) {
  return QStringLiteral("DO $$ BEGIN IF to_regclass('%1') IS NULL AND EXISTS (SELECT 1 FROM "
                        "pg_extension WHERE extname = 'pg_trgm') THEN CREATE INDEX %1 ON %2 "
                        "USING gin ((karvolenta_plegar(%3)) COLLATE \"C\" gin_trgm_ops); END IF; "
                        "EXCEPTION WHEN duplicate_table OR unique_violation THEN NULL; END $$")
      .arg(indice.toLower(), tabla, columna);
}

QString LikePlegadoServidor(const QString& campo) {
  return QStringLiteral("karvolenta_plegar(%1) COLLATE \"C\" ~~ karvolenta_plegar(?)").arg(campo);
}

QString PatronPlegadoServidor(const QString& patron) {
  // The server's LIKE takes "\" as its escape; the file engine's has none unless told.
  return QString(patron).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

int RegistrarLike(sqlite3* db) {
  const int banderas = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "like", 2, banderas, nullptr, &Like, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "like", 3, banderas, nullptr, &Like, nullptr, nullptr);
  return rc;
}

}  // namespace bd
