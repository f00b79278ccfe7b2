#pragma once
// The main database: its schema, its creation and its location at start-up.

#include <QString>
#include <QStringList>

// The statements that build a new main database, in order.
QStringList SentenciasEsquema();

// Creates the main database at the full path: tables, view and first rows. A file of that path
// is replaced. False after an error, which has been reported; the file this call began is then
// removed, so that no empty database is taken for the archive later.
bool CrearBDD(const QString& NomBDD);

// Lets the user choose the main database's folder and creates the database there when none
// exists. True when a main database exists afterwards where "DirBDD" says.
bool LocalizarBDD();
