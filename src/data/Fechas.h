#pragma once
// Dates as the user types them: a loosely typed day/month[/year], completed to "dd/mm/yyyy".
// The date fields (ValidarFecha) and the search conditions read dates here and nowhere else, so
// that the date a field shows is the date a query compares.

#include <QDate>
#include <QString>

// A typed date once read.
struct FechaTecleada {
  // The completed "dd/mm/yyyy"; "" when the text is no day/month[/year] of digits or its day,
  // month or year is out of range. It is filled also for a date that names no calendar day
  // (29/02/2023) or lies outside the range below: the field then shows what was understood.
  QString Texto;
  // The date; a null date unless Texto names a calendar day from 1/1/1900 to 1/1/2079.
  QDate Fecha;
};

// Reads a day/month or day/month/year of digits. The day must be 1 to 31 and no more than the
// month can have (February 29), the month 1 to 12, a typed year 0 to 2050. A year of one or two
// digits is completed: above 90 to the 1900s, else to the 2000s; a missing or empty year, or one
// of three or more zeros, is the year of `hoy`.
FechaTecleada LeerFecha(const QString& texto, const QDate& hoy);
// The same, with today's date.
FechaTecleada LeerFecha(const QString& texto);

// Completes the text in place and answers whether it is a valid date (LeerFecha): a text that
// was read becomes its "dd/mm/yyyy", even when that is no valid date; any other is left as it
// was.
bool ValidarFecha(QString& texto, const QDate& hoy);
bool ValidarFecha(QString& texto);
