#pragma once
// The SQL function sha256(value) in the file engine, as the database server has it built in:
// the 32 bytes of the SHA-256 of a blob (or of a text's UTF-8 bytes), NULL for NULL. With it
// one statement asks either engine for the digests of what it holds, and the bytes are hashed
// where they lie instead of being sent to the program first.

struct sqlite3;

namespace bd {

// Puts the function on the connection. The engine's result code: SQLITE_OK on success.
int RegistrarHuella(sqlite3* db);

}  // namespace bd
