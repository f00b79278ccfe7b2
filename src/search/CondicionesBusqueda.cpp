#include "search/CondicionesBusqueda.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

#include "data/Conversiones.h"
#include "data/Fechas.h"
#include "search/PeticionBusqueda.h"

bool EsNombreSql(const QString& nombre) {
  static const QRegularExpression patron(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  return patron.match(nombre).hasMatch();
}

QString EscaparComodines(const QString& texto) {
  QString r;
  r.reserve(texto.size() + 4);
  for (QChar c : texto) {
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
    if (v == std::floor(v) && std::fabs(v) < 9.0e15)
      *valor = qlonglong(v);
    else
      *valor = v;
  }
  return true;
}

Condicion CondicionContiene(const QString& campo, const QString& texto) {
  Condicion c;
  c.Texto = campo + QStringLiteral(" like ? escape '\\'");
  c.Parametros.append(QStringLiteral("%") + EscaparComodines(texto) + QStringLiteral("%"));
  return c;
}

Condicion CondicionIgual(const QString& campo, qint16 tipo, const QString& texto) {
  Condicion c;
  QVariant valor;
  switch (tipo) {
    case CampoFecha: {
      QString fecha = texto;
      if (!ValidarFecha(fecha)) {
        c.Imposible = true;
        return c;
      }
      valor = QDate::fromString(fecha, QStringLiteral("dd/MM/yyyy"));
      break;
    }
    case CampoTexto:
    case CampoTextoIgual:
      valor = texto;
      break;
    default:
      if (!NumeroTecleado(texto, &valor)) {
        c.Imposible = true;
        return c;
      }
      break;
  }
  c.Texto = campo + QStringLiteral(" = ?");
  c.Parametros.append(valor);
  return c;
}

Condicion PartAnd(const Condicion& a, const Condicion& b) {
  Condicion c;
  c.Imposible = a.Imposible || b.Imposible;
  if (a.Texto.isEmpty()) {
    c.Texto = b.Texto;
    c.Parametros = b.Parametros;
  } else if (b.Texto.isEmpty()) {
    c.Texto = a.Texto;
    c.Parametros = a.Parametros;
  } else {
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
