/*
 * Turns field names and typed values into pieces of a where clause, collecting the bound values in
 * the order of their "?" marks. Componer and ComponerCond pick the comparison by the field's kind;
 * typed numbers and dates go through ValorTecleado, and text it cannot read gives a condition
 * marked Imposible, with no SQL. PartAnd joins pieces and carries that mark along. Field names are
 * written into the text as received, so a name from outside the code has to pass EsNombreSql
 * first.
 */
#include "search/CondicionesBusqueda.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

#include "data/Conversiones.h"
#include "data/Fechas.h"
#include "search/PeticionBusqueda.h"

namespace {

// "campo op ?", spaced or joined as the query writes it.
QString Comparacion(const QString& campo, QLatin1String operador, Escritura escritura) {
  if (escritura == Escritura::Junta) return campo + operador + QLatin1Char('?');
  return campo + QLatin1Char(' ') + operador + QStringLiteral(" ?");
}

}  // namespace

bool EsNombreSql(const QString& nombre) {
  // Built once, at the first call. At most one dot is accepted: "documentos.iddocumento" passes,
  // "a.b.c" and "1a" do not.
  static const QRegularExpression patron(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  return patron.match(nombre).hasMatch();
}

QString EscaparComodines(const QString& texto) {
  QString r;
  r.reserve(texto.size() + 4);
  for (QChar c : texto) {
    // The backslash is escaped too, being the escape character itself: "a\b_" becomes "a\\b\_".
    if (c == u'\\' || c == u'%' || c == u'_') r += u'\\';
    r += c;
  }
  return r;
}

bool NumeroTecleado(const QString& texto, QVariant* valor) {
  if (!EsNumero(texto)) return false;
  const double v = ValorNumero(texto);
  if (!std::isfinite(v)) return false;
  if (valor) {
    // Below 9.0e15 a double still holds whole numbers exactly (the limit is 2^53, about 9.007e15)
    // and the cast cannot overflow. "12" gives the integer 12, "12.5" stays a double.
    if (v == std::floor(v) && std::fabs(v) < 9.0e15)
      *valor = qlonglong(v);
    else
      *valor = v;
  }
  return true;
}

bool ValorTecleado(const QString& texto, qint16 tipo, QVariant* valor) {
  switch (tipo) {
    case CampoFecha: {
      const QDate fecha = LeerFecha(texto).Fecha;
      if (!fecha.isValid()) return false;
      if (valor) *valor = fecha;
      return true;
    }
    case CampoTexto:
    case CampoTextoIgual:
      if (valor) *valor = texto;
      return true;
    default:
      return NumeroTecleado(texto, valor);
  }
}

Condicion CondicionIgual(const QString& campo, const QVariant& valor, Escritura escritura) {
  Condicion c;
  c.Texto = Comparacion(campo, QLatin1String("="), escritura);
  c.Parametros.append(valor);
  return c;
}

Condicion CondicionIgual(const QString& campo, qint16 tipo, const QString& texto) {
  QVariant valor;
  if (!ValorTecleado(texto, tipo, &valor)) {
    Condicion c;
    // Texto stays empty here, so a caller has to look at Imposible: the empty text alone would
    // read as no condition.
    c.Imposible = true;
    return c;
  }
  return CondicionIgual(campo, valor);
}

Condicion CondicionRango(const QString& campo, const QVariant& desde, const QVariant& hasta,
                         Escritura escritura) {
  Condicion c;
  const bool conDesde = desde.isValid();
  const bool conHasta = hasta.isValid();
  if (!conDesde && !conHasta) return c;
  const QString mayor = Comparacion(campo, QLatin1String(">="), escritura);
  // A last date includes its whole day: a date stored with a time of day compares above the
  // bare date, so the field must lie before the next day.
  const bool hastaFecha = hasta.typeId() == QMetaType::QDate;
  const QString menor =
      Comparacion(campo, hastaFecha ? QLatin1String("<") : QLatin1String("<="), escritura);
  // The lower end is bound first, as its "?" comes first in the text. With 31 March as `hasta` the
  // bound value is 1 April.
  if (conDesde) c.Parametros.append(desde);
  if (conHasta) c.Parametros.append(hastaFecha ? QVariant(hasta.toDate().addDays(1)) : hasta);
  if (conDesde && conHasta)
    c.Texto = QLatin1Char('(') + mayor + QStringLiteral(" and ") + menor + QLatin1Char(')');
  else
    c.Texto = conDesde ? mayor : menor;
  return c;
}

Condicion CondicionPatron(const QString& campo, const QString& patron) {
  Condicion c;
  c.Texto = campo + QStringLiteral(" like ?");
  c.Parametros.append(patron);
  return c;
}

Condicion CondicionContiene(const QString& campo, const QString& texto) {
  Condicion c;
  c.Texto = campo + QStringLiteral(" like ? escape '\\'");
  // "50%" is bound as "%50\%%": the outer signs are wildcards, the inner one is literal.
  c.Parametros.append(QStringLiteral("%") + EscaparComodines(texto) + QStringLiteral("%"));
  return c;
}

Condicion PartAnd(const Condicion& a, const Condicion& b) {
  Condicion c;
  // The mark survives even though an impossible side has no text and the other side's text is
  // kept.
  c.Imposible = a.Imposible || b.Imposible;
  if (a.Texto.isEmpty()) {
    c.Texto = b.Texto;
    c.Parametros = b.Parametros;
  } else if (b.Texto.isEmpty()) {
    c.Texto = a.Texto;
    c.Parametros = a.Parametros;
  } else {
    // No parentheses are added, so a piece containing "or" must bring its own.
    c.Texto = a.Texto + QStringLiteral(" and ") + b.Texto;
    c.Parametros = a.Parametros + b.Parametros;
  }
  return c;
}

Condicion Componer(const CriterioBusqueda& criterio) {
  if (criterio.Valor.isEmpty()) return {};
  switch (criterio.Tipo) {
    case CampoTexto:
      return CondicionContiene(criterio.Campo, criterio.Valor);
    case CampoFecha:
      return CondicionIgual(criterio.Campo, CampoFecha, criterio.Valor);
    default:
      return CondicionIgual(criterio.Campo, CampoNumero, criterio.Valor);
  }
}

// Unlike Componer, an empty value is not skipped: with CampoTexto it gives the pattern "%%".
Condicion ComponerCond(const QString& campo, qint16 tipo, const QString& valor) {
  switch (tipo) {
    case CampoTexto:
      return CondicionContiene(campo, valor);
    case CampoTextoIgual:
      return CondicionIgual(campo, CampoTextoIgual, valor);
    case CampoFecha:
      return CondicionIgual(campo, CampoFecha, valor);
    default:
      return CondicionIgual(campo, CampoNumero, valor);
  }
}
