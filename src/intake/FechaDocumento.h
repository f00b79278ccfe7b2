#pragma once
// The date a document gives itself in its text, as Catalan and Spanish documents write it:
// "12/03/2024", "12-03-24", "12.3.2024", "2024-03-12", "12 de març de 2024", "3 d'abril de
// 2024", "12 de marzo de 2024", "1r de gener 2024", "12 mar. 2024", "12-mar-2024". Days come
// before months, as they do in both languages. A date that does not exist (31/02/2024) is no
// date.

#include <QDate>
#include <QList>
#include <QString>

// A date found in a text, with where it starts (in characters).
struct FechaEncontrada {
  QDate Fecha;
  qsizetype Posicion = 0;
  qsizetype Largo = 0;  // characters of the date as written
};

// Every date written in the text, in the order they appear. A two-digit year is of this
// century up to the year after `hoy`, of the last one otherwise.
QList<FechaEncontrada> FechasTexto(const QString& texto, const QDate& hoy = QDate::currentDate());

// Days after `hoy` a document's own date may still fall: a letter dated tomorrow, a clock
// that is a day ahead. Later dates are due dates or periods, not the document's date.
constexpr int MargenFuturoDias = 7;
// Share of the text taken as its top, where a document states its own date.
constexpr double ParteSuperior = 0.4;

// The document's own date: the first date in the top part of the text that is not later than
// `hoy` plus the margin nor before 1900; failing that, the first such date anywhere. An invalid
// QDate when there is none.
QDate FechaDocumentoTexto(const QString& texto, const QDate& hoy = QDate::currentDate());
