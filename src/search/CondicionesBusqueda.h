#pragma once
// The conditions that the search screens build from what the user typed. Typed values reach
// the engine only as bound parameters; the condition text holds field names and "?" only.
//
// "Contains" conditions match the typed text literally: "%" and "_" typed by the user are
// escaped, so "50%" finds names containing "50%" and not every name containing "50".

#include <QString>
#include <QVariantList>

#include "data/ClaseCampo.h"

struct CriterioBusqueda;

// A condition for a where clause with its parameters, in order.
struct Condicion {
  QString Texto;            // "" for no condition
  QVariantList Parametros;  // one per "?" of Texto
  // The typed value can match no row (a letter where a number is compared): the search
  // answers "nothing found" without asking the engine.
  bool Imposible = false;

  bool Vacia() const { return Texto.isEmpty() && !Imposible; }
};

// A field or table name that may be put into a statement's text: letters, digits and "_",
// optionally qualified by a table ("documentos.iddocumento").
bool EsNombreSql(const QString& nombre);

// The text with "\", "%" and "_" escaped for a LIKE ... ESCAPE '\' pattern.
QString EscaparComodines(const QString& texto);

// The field contains the text anywhere, letters compared without regard to case in every
// alphabet (the engine's LIKE, platform/db/ComparacionLike.h).
Condicion CondicionContiene(const QString& campo, const QString& texto);

// The field equals the typed value read as: 0 and 1 a number, 2 a date (d/m[/y]), 3 and 4 the
// text itself. A value that is no number (or no date) for those kinds gives an impossible
// condition.
Condicion CondicionIgual(const QString& campo, qint16 tipo, const QString& texto);

// a and b joined with " and "; either alone when the other is empty.
Condicion PartAnd(const Condicion& a, const Condicion& b);

// The condition of one criterion of the query screen: empty for an empty value; kind 3 the
// field contains the value; 1 and 0 (and any other) the field equals the value as a number;
// 2 the field equals the value as a date.
Condicion Componer(const CriterioBusqueda& criterio);

// The condition of one option of the find dialog: kind 3 contains, 4 equals the text, 2 equals
// the date, 0 and 1 equal the number.
Condicion ComponerCond(const QString& campo, qint16 tipo, const QString& valor);

// A typed number as the engine should compare it: a whole number as an integer, else a
// double. False when the text is no number in the user's locale.
bool NumeroTecleado(const QString& texto, QVariant* valor);
