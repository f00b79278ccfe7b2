#pragma once
// The engine's LIKE with the letter case of every alphabet folded, not only ASCII's.
//
// The engine's own LIKE folds A-Z and nothing else, so "àngel" does not find "ÀNGEL". Users
// type descriptions in capitals (the text boxes turn letters into capitals as they are typed)
// but paste them as they come, and the query must find the same rows either way. This LIKE
// keeps the engine's rules — "%" any run of characters, "_" exactly one character (a code
// point, not a byte), the ESCAPE character makes the next one literal, a NULL operand gives
// NULL, an escape at the end of the pattern matches nothing — and compares characters by their
// simple Unicode case folding. Accents are not folded: "angel" does not find "ÀNGEL".

//
// On a database server the same comparison is a case-sensitive LIKE between two texts folded
// by a function of the archive's database, karvolenta_plegar, made from this file's folding
// table: the two engines fold exactly the same letters the same way, whatever the server's
// collations and their version of Unicode. The folded description can then be read with the
// plain byte comparison of the "C" collation, and a trigram index over it serves a pattern.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace bd {

// Puts this LIKE in place of the engine's, with and without ESCAPE, on the connection.
// The engine's result code: SQLITE_OK on success.
int RegistrarLike(sqlite3* db);

// A character's simple case folding, as this LIKE compares it.
char32_t PlegarCaracter(char32_t c);

// The statements that give a server's database the folding function (made when the current
// schema lacks it, so that an archive's own is never replaced under its index) and the
// trigram extension when the server has it and lets it be made. Safe to run again, and by two
// sessions at once.
QStringList SentenciasPlegadoServidor();
// The index of a table's text column folded, for the patterns of LikePlegadoServidor: a
// trigram index when the server has the extension, none otherwise (the plain scan of the "C"
// comparison is fast already). One statement, safe to run again.
QString SentenciaIndicePlegadoServidor(const QString& indice, const QString& tabla,
                                       const QString& columna);
// "campo LIKE ?" (no ESCAPE: the pattern's "%" and "_" are wildcards and nothing else is
// special, as in the file engine) in the server's dialect, over the folded texts; the pattern
// must be given through PatronPlegadoServidor.
QString LikePlegadoServidor(const QString& campo);
QString PatronPlegadoServidor(const QString& patron);

}  // namespace bd
