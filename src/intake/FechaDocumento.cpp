#include "intake/FechaDocumento.h"

#include <QRegularExpression>
#include <algorithm>

#include "data/TextosDocumentos.h"

namespace {

// The names of the months and their usual short forms, folded (lower case, no accents), in
// both languages.
struct NombreMes {
  const char* Nombre;
  int Mes;
};
constexpr NombreMes Meses[] = {
    // Catalan
    {"gener", 1},
    {"febrer", 2},
    {"marc", 3},
    {"abril", 4},
    {"maig", 5},
    {"juny", 6},
    {"juliol", 7},
    {"agost", 8},
    {"setembre", 9},
    {"octubre", 10},
    {"novembre", 11},
    {"desembre", 12},
    // Spanish
    {"enero", 1},
    {"febrero", 2},
    {"marzo", 3},
    {"mayo", 5},
    {"junio", 6},
    {"julio", 7},
    {"septiembre", 9},
    {"setiembre", 9},
    {"noviembre", 11},
    {"diciembre", 12},
    // Short forms of both
    {"gen", 1},
    {"ene", 1},
    {"feb", 2},
    {"febr", 2},
    {"mar", 3},
    {"abr", 4},
    {"mai", 5},
    {"may", 5},
    {"jun", 6},
    {"jul", 7},
    {"ago", 8},
    {"ag", 8},
    {"set", 9},
    {"sep", 9},
    {"sept", 9},
    {"oct", 10},
    {"nov", 11},
    {"des", 12},
    {"dic", 12},
};

int MesDeNombre(const QString& nombre) {
  for (const NombreMes& m : Meses)
    if (nombre == QLatin1String(m.Nombre)) return m.Mes;
  return 0;
}

QString AlternativaMeses() {
  // Longest first, so that "marzo" is not taken as "mar" and the rest left over.
  QStringList nombres;
  for (const NombreMes& m : Meses) nombres << QString::fromLatin1(m.Nombre);
  std::sort(nombres.begin(), nombres.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return nombres.join(QLatin1Char('|'));
}

int Anyo(const QString& texto, const QDate& hoy) {
  const int n = texto.toInt();
  if (texto.size() == 4) return n;
  // Two digits: this century up to next year, the last one before it.
  const int siglo = hoy.year() / 100 * 100;
  return siglo + n <= hoy.year() + 1 ? siglo + n : siglo - 100 + n;
}

// The forms, each with the places of day, month and year in its match (the month by number or
// by name).
struct Forma {
  QRegularExpression Patron;
  int Dia, Mes, Anyo;
  bool MesNombre;
};

const QList<Forma>& Formas() {
  static const QList<Forma> formas = [] {
    const QString meses = AlternativaMeses();
    const auto o = QRegularExpression::UseUnicodePropertiesOption;
    return QList<Forma>{
        // 12/03/2024, 12-03-24, 12.3.2024: the same separator twice.
        {QRegularExpression(
             QStringLiteral("(?<![\\d/.\\-])(\\d{1,2})([/"
                            ".\\-])(\\d{1,2})\\2(\\d{4}|\\d{2})(?![\\d]|[/.\\-]\\d)"),
             o),
         1, 3, 4, false},
        // 2024-03-12, 2024/03/12
        {QRegularExpression(
             QStringLiteral(
                 "(?<![\\d/.\\-])(\\d{4})([/\\-])(\\d{1,2})\\2(\\d{1,2})(?![\\d]|[/.\\-]\\d)"),
             o),
         4, 3, 1, false},
        // 12 de marc de 2024, 3 d'abril de 2024, 1r de gener 2024, 12 mar. 2024, 12-mar-2024,
        // 12 de marzo del 2024, 5 de mayo, 2024
        {QRegularExpression(
             QStringLiteral(
                 "(?<![\\w])(\\d{1,2})(?:r|n|er|o|º|ª)?[\\s\\-.]*(?:de[\\s]+|d['’´`]\\s*)?(") +
                 meses +
                 QStringLiteral(")\\.?(?:[\\s\\-.,/"
                                "]+(?:de|del)?[\\s]*|[\\s]*d['’´`][\\s]*|[\\s]*[\\-/.,][\\s]*)"
                                "'?(\\d{4}|\\d{2})(?!\\d)"),
             o),
         1, 2, 3, true},
    };
  }();
  return formas;
}

// The text folded as the search folds words, keeping every other character in its place: the
// positions found are the text's.
QString Plegado(const QString& texto) {
  QString s = texto;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c.unicode() < 128) {
      s[i] = c.toLower();
      continue;
    }
    const QString p = PlegarPalabra(QString(c));
    if (p.size() == 1) s[i] = p.at(0);
  }
  return s;
}

}  // namespace

QList<FechaEncontrada> FechasTexto(const QString& texto, const QDate& hoy) {
  const QString plegado = Plegado(texto);
  QList<FechaEncontrada> fechas;
  for (const Forma& f : Formas()) {
    for (auto it = f.Patron.globalMatch(plegado); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const int dia = m.captured(f.Dia).toInt();
      const int mes = f.MesNombre ? MesDeNombre(m.captured(f.Mes)) : m.captured(f.Mes).toInt();
      const QString anyo = m.captured(f.Anyo);
      if (f.Anyo == 1 && anyo.size() != 4) continue;
      const QDate d(Anyo(anyo, hoy), mes, dia);
      if (!d.isValid()) continue;
      // One date written once: a numeric form inside a longer match is not another date.
      bool repetida = false;
      for (const FechaEncontrada& e : fechas)
        if (e.Posicion == m.capturedStart(0)) repetida = true;
      if (!repetida) fechas << FechaEncontrada{d, m.capturedStart(0), m.capturedLength(0)};
    }
  }
  std::sort(fechas.begin(), fechas.end(), [](const FechaEncontrada& a, const FechaEncontrada& b) {
    return a.Posicion < b.Posicion;
  });
  return fechas;
}

QDate FechaDocumentoTexto(const QString& texto, const QDate& hoy) {
  const QDate limite = hoy.addDays(MargenFuturoDias);
  const QDate minima(1900, 1, 1);
  const qsizetype arriba = qsizetype(texto.size() * ParteSuperior) + 1;
  QDate primera;
  for (const FechaEncontrada& f : FechasTexto(texto, hoy)) {
    if (f.Fecha > limite || f.Fecha < minima) continue;
    if (f.Posicion < arriba) return f.Fecha;
    if (!primera.isValid()) primera = f.Fecha;
  }
  return primera;
}
