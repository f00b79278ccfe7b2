#pragma once
// The main database: its schema, and its creation.

#include <QString>
#include <QStringList>

namespace bd {
class Conexion;
}

// The statements that build a new main database, in order: tables, view, first rows, and the
// indexes of SentenciasIndices.
QStringList SentenciasEsquema();

// The indexes the document query's criteria use: the documents by category and by date. A
// category or a range of dates then reads its own documents, not the whole table. The category
// index holds every field the query lists of a document (its code, date and description
// besides the category): a category's documents are read out of the index alone, one run of
// neighbouring entries, and not looked up one by one wherever they lie in a large table. They
// change no column, so a version of the program that does not know them opens and changes the
// file as before. The last statement drops the earlier category index, of the category alone.
QStringList SentenciasIndices();
QStringList NombresIndices();

// What a main database on a server has beyond the file's schema: the folding of the
// descriptions that the document query compares (platform/db/ComparacionLike.h) and its
// trigram index. Each statement makes only what is missing.
QStringList SentenciasServidor();

// The main database as the program keeps it open, once it is open: a page cache that keeps
// what was deciphered from one query to the next (the engine drops it when another
// workstation changes the file), and the indexes of SentenciasIndices, made when the archive
// was made by an older version. Making them needs the write lock for a moment: when another
// workstation holds it, or the file cannot be written, nothing is made and nothing is reported
// (the connection's error list is left empty) and the next start tries again. The documents'
// text tables (PrepararTextos) are made on the same terms. On a server, what SentenciasServidor
// makes is made too, without the lock, and silently left for a later start when it cannot be.
// True when the indexes are there.
bool PrepararBDDPrincipal(bd::Conexion& conexion);

// Creates the main database at the full path: tables, view and first rows. A file of that path
// is replaced. False with the error recorded for MostrarErrores; the file this call began is then
// removed, so that no empty database is taken for the archive later.
bool CrearBDD(const QString& NomBDD);
