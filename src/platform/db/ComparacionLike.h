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

struct sqlite3;

namespace bd {

// Puts this LIKE in place of the engine's, with and without ESCAPE, on the connection.
// The engine's result code: SQLITE_OK on success.
int RegistrarLike(sqlite3* db);

}  // namespace bd
