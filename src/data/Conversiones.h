#pragma once
// Conversions between the fields of the database and the texts of the entry fields, by the
// field's type code; and what a typed key or text becomes before a field or a statement takes
// it.

#include <QDate>
#include <QString>
#include <QVariant>

#include "platform/db/Conexion.h"

// The text an entry field shows for the field: "0" for a null number, "" for another null,
// "dd/mm/yyyy" for a date, else the value in the user's locale.
QString CampoATexto(const bd::Campo& campo);

// The value to store into the field for the text. *ok is false (and the error recorded for the
// caller to show) when the text cannot become the field's type, a date that is no date.
QVariant TextoACampo(const QString& Texto, const bd::Campo& campo, bool* ok = nullptr);
// The same, for a field known only by its type code and defined size.
QVariant TextoACampo(const QString& Texto, int tipo, int tamanoDefinido, bool* ok = nullptr);

// The text's number by the user's locale (sign, digits, decimal and grouping separators,
// exponent); 0 for "", for "," and for any text that is not a number.
double ValorNumero(const QString& Texto);
// True when ValorNumero reads a number in the text rather than answering 0 for it.
bool EsNumero(const QString& Texto);

// The field's value unchanged; null stays a null QVariant.
QVariant CampoAValor(const bd::Campo& campo);

// "0" for "", else the text's number written back as plain digits: what may be put into the
// text of a statement.
QString TextoANumero(const QString& Texto);

// Today's date, without a time.
QDate FechaHoy();

// "dd/mm/yyyy".
QString FormatoFecha(const QDate& fecha);

// Key codes the entry fields' filter treats apart.
constexpr qint16 TeclaRetroceso = 8;
constexpr qint16 TeclaEnter = 13;

// Filters one typed key by the field's mode (0 whole number, 1 decimal with comma, 2 date,
// 3 and 4 capitals, 5 code, 6 decimal with point, 7 free text). The code is changed in place
// (0: the key is dropped) and returned.
qint16 FiltrarTecla(qint16& KeyAscii, qint16 Modo);

// Each apostrophe doubled, for a text that goes into a quoted literal.
QString DoblarApostrofes(const QString& texto);
