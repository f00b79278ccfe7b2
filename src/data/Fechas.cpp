/*
 * Reads a loosely typed date in one place, LeerFecha, and lets ValidarFecha write the completed
 * text back into the caller's string. The pattern splits the parts, each is checked against its
 * range, and the year is completed last. Text and date are filled separately, so a readable text
 * can come back without a date.
 */
#include "data/Fechas.h"

#include <QRegularExpression>

#include "data/Conversiones.h"

FechaTecleada LeerFecha(const QString& texto, const QDate& hoy) {
  // An empty year counts as "no year typed".
  static const QRegularExpression forma(QStringLiteral("^([0-9]+)/([0-9]+)(?:/([0-9]*))?$"));
  const QRegularExpressionMatch partes = forma.match(texto);
  if (!partes.hasMatch()) return {};
  // Kept as doubles until the ranges are checked: a long run of digits would overflow an int.
  const double dia = ValorNumero(partes.captured(1));
  if (dia < 1 || dia > 31) return {};
  const double mes = ValorNumero(partes.captured(2));
  if (mes < 1 || mes > 12) return {};
  double anio = hoy.year();
  if (partes.hasCaptured(3)) {
    const QString escrito = partes.captured(3);
    anio = ValorNumero(escrito);
    // The limit applies to what was typed, before two digits are completed.
    if (anio < 0 || anio > 2050) return {};
    const bool ceroEscrito = escrito == QLatin1String("0") || escrito == QLatin1String("00");
    // "0" and "00" go on to become 2000, while "" and "000" take the current year.
    if (!ceroEscrito && anio == 0) anio = hoy.year();
    // 90 becomes 2090 and 91 becomes 1991.
    if (anio < 100) anio += anio > 90 ? 1900 : 2000;
  }
  // February is allowed its 29 days here; a year without them gives no date below.
  int largoMes = 31;
  if (mes == 2)
    largoMes = 29;
  else if (mes == 4 || mes == 6 || mes == 9 || mes == 11)
    largoMes = 30;
  if (dia > largoMes) return {};

  const int d = int(dia), m = int(mes), a = int(anio);
  FechaTecleada leida;
  leida.Texto = QStringLiteral("%1/%2/%3")
                    .arg(d, 2, 10, QLatin1Char('0'))
                    .arg(m, 2, 10, QLatin1Char('0'))
                    .arg(a, 4, 10, QLatin1Char('0'));
  const QDate fecha(a, m, d);
  if (fecha.isValid() && fecha >= QDate(1900, 1, 1) && fecha <= QDate(2079, 1, 1))
    leida.Fecha = fecha;
  return leida;
}

FechaTecleada LeerFecha(const QString& texto) { return LeerFecha(texto, FechaHoy()); }

bool ValidarFecha(QString& texto, const QDate& hoy) {
  const FechaTecleada leida = LeerFecha(texto, hoy);
  if (!leida.Texto.isEmpty()) texto = leida.Texto;
  return leida.Fecha.isValid();
}

bool ValidarFecha(QString& texto) { return ValidarFecha(texto, FechaHoy()); }
