#pragma once
// The one builder of the conditions that the search and selection screens put into a where
// clause: equality, a range between two ends, and LIKE. Typed values reach the engine only as
// bound parameters; the condition text holds field names, operators and "?" only.
//
// "Contains" conditions match the typed text literally: "%" and "_" typed by the user are
// escaped, so "50%" finds names containing "50%" and not every name containing "50". A pattern
// condition (CondicionPatron) keeps the wildcards of its pattern.

#include <QString>
#include <QVariant>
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

// How a comparison is written: "campo >= ?" or "campo>=?". The engine reads both alike; each
// query keeps the spelling its statements have always had, which is what their logs show.
enum class Escritura { Espaciada, Junta };

// A field or table name that may be put into a statement's text: letters, digits and "_",
// optionally qualified by a table ("documentos.iddocumento").
bool EsNombreSql(const QString& nombre);

// The text with "\", "%" and "_" escaped for a LIKE ... ESCAPE '\' pattern.
QString EscaparComodines(const QString& texto);

// A typed number as the engine should compare it: a whole number as an integer, else a
// double. False when the text is no number in the user's locale.
bool NumeroTecleado(const QString& texto, QVariant* valor);

// A typed text as a value of the field's kind: CampoFecha a date (LeerFecha, data/Fechas.h),
// CampoTexto and CampoTextoIgual the text itself, any other kind a number (NumeroTecleado).
// False when the text is no date (or no number) for those kinds.
bool ValorTecleado(const QString& texto, qint16 tipo, QVariant* valor);

// The field equals the value: "campo = ?".
Condicion CondicionIgual(const QString& campo, const QVariant& valor,
                         Escritura escritura = Escritura::Espaciada);

// The field equals the typed value read by its kind (ValorTecleado). A value that is no number
// (or no date) for those kinds gives an impossible condition.
Condicion CondicionIgual(const QString& campo, qint16 tipo, const QString& texto);

// The field lies between two values, ends included: "campo >= ?" with only `desde`,
// "campo <= ?" with only `hasta`, both in parentheses joined by " and " when both are given,
// no condition when neither is (a null QVariant is no end). A date as `hasta` is compared as
// "campo < ?" with the next day, so that a date stored with a time of day still counts as its
// day.
Condicion CondicionRango(const QString& campo, const QVariant& desde, const QVariant& hasta,
                         Escritura escritura = Escritura::Espaciada);

// The field matches a LIKE pattern whose own "%" and "_" keep their meaning: "campo like ?".
Condicion CondicionPatron(const QString& campo, const QString& patron);

// The field contains the text anywhere, letters compared without regard to case in every
// alphabet (the engine's LIKE, platform/db/ComparacionLike.h).
Condicion CondicionContiene(const QString& campo, const QString& texto);

// a and b joined with " and "; either alone when the other is empty.
Condicion PartAnd(const Condicion& a, const Condicion& b);

// The condition of one criterion of the query screen: empty for an empty value; CampoTexto the
// field contains the value; CampoFecha the field equals the value as a date; any other kind
// the field equals the value as a number.
Condicion Componer(const CriterioBusqueda& criterio);

// The condition of one option of the find dialog: CampoTexto contains, CampoTextoIgual equals
// the text, CampoFecha equals the date, any other kind equals the number.
Condicion ComponerCond(const QString& campo, qint16 tipo, const QString& valor);
