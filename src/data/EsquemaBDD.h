#pragma once
// The main database: its schema, and its creation.

#include <QString>
#include <QStringList>

// The statements that build a new main database, in order.
QStringList SentenciasEsquema();

// Creates the main database at the full path: tables, view and first rows. A file of that path
// is replaced. False with the error recorded for MostrarErrores; the file this call began is then
// removed, so that no empty database is taken for the archive later.
bool CrearBDD(const QString& NomBDD);
