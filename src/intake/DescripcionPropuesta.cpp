#include "intake/DescripcionPropuesta.h"

#include <QRegularExpression>
#include <QStringList>
#include <iterator>

#include "data/TextosDocumentos.h"
#include "intake/FechaDocumento.h"

namespace {

// The labels a sender's line starts with, folded.
constexpr const char* EtiquetasRemitente[] = {"de",   "remitent", "remitente", "emisor",
                                              "from", "emissor",  "expedidor"};

// Lines that head a document without naming it: page numbers, greetings, the usual labels.
constexpr const char* LineasVacias[] = {
    "pagina",     "pag",         "page",       "full",        "hoja",     "benvolgut",
    "benvolguda", "benvolguts",  "estimat",    "estimada",    "estimado", "estimados",
    "senyor",     "senyora",     "senor",      "senora",      "sr",       "sra",
    "att",        "atentamente", "atentament", "cordialment", "hola"};

QString Limpia(const QString& linea) {
  QString s = linea.simplified();
  // Leaders and rules drawn with characters ("-----", "=====", "____") are no text.
  static const QRegularExpression rayas(QStringLiteral("[-=_*~.·•|]{3,}"));
  s.replace(rayas, QStringLiteral(" "));
  s = s.simplified();
  while (!s.isEmpty() && QStringLiteral(":;,-–—|").contains(s.front())) s.remove(0, 1);
  while (!s.isEmpty() && QStringLiteral(":;,-–—|").contains(s.back())) s.chop(1);
  return s.trimmed();
}

int Letras(const QString& s) {
  int n = 0;
  for (QChar c : s)
    if (c.isLetter()) ++n;
  return n;
}

// A line worth proposing: a few letters, more letters than anything else, and not just a date
// or a greeting.
bool Significativa(const QString& s) {
  const int letras = Letras(s);
  int visibles = 0;
  for (QChar c : s)
    if (!c.isSpace()) ++visibles;
  if (letras < 4 || letras * 2 < visibles) return false;
  QStringList palabras;
  for (const PalabraTexto& p : PartirPalabras(s)) {
    const QString w = s.mid(p.Inicio, p.Largo);
    if (Letras(w) > 0) palabras << PlegarPalabra(w);
  }
  if (!palabras.isEmpty() && palabras.size() <= 3)
    for (const char* v : LineasVacias)
      if (palabras.first() == QLatin1String(v)) return false;
  // A line that is a date and little else ("Barcelona, 12 de març de 2024") names no document.
  for (const FechaEncontrada& f : FechasTexto(s)) {
    const QString resto = s.left(f.Posicion) + QLatin1Char(' ') + s.mid(f.Posicion + f.Largo);
    int otras = 0;
    for (const PalabraTexto& p : PartirPalabras(resto))
      if (Letras(resto.mid(p.Inicio, p.Largo)) > 0) ++otras;
    if (otras <= 2) return false;
  }
  return true;
}

QString Propuesta(const QString& s) { return s.toUpper().left(LargoDescripcion).trimmed(); }

}  // namespace

QString DescripcionTexto(const QString& texto) {
  const QStringList lineas = texto.split(QRegularExpression(QStringLiteral("[\\r\\n\\f\\v]")));
  // A sender named as such.
  static const QRegularExpression etiqueta(QStringLiteral("^\\s*([\\p{L}]+)\\s*:\\s*(.+)$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  for (const QString& l : lineas) {
    const QRegularExpressionMatch m = etiqueta.match(l);
    if (!m.hasMatch()) continue;
    const QString nombre = PlegarPalabra(m.captured(1));
    for (const char* e : EtiquetasRemitente) {
      if (nombre != QLatin1String(e)) continue;
      const QString valor = Limpia(m.captured(2));
      if (Letras(valor) >= 3) return Propuesta(valor);
    }
  }
  for (const QString& l : lineas) {
    const QString s = Limpia(l);
    if (Significativa(s)) return Propuesta(s);
  }
  return {};
}
