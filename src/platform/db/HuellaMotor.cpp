/*
 * Registers a one-argument SQL function whose callback hashes the value in the engine's memory and
 * hands back the digest as a blob.
 */
#include "platform/db/HuellaMotor.h"

#include <sqlite3.h>

#include <QByteArray>

#include "platform/Huella.h"

namespace bd {

namespace {

void Sha256Sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // With no result set, the engine returns NULL.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  const int n = sqlite3_value_bytes(argv[0]);
  const void* p = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? sqlite3_value_text(argv[0])
                                                             : sqlite3_value_blob(argv[0]);
  // The value's own bytes, not a copy of them: pages are large.
  const QByteArray h =
      Sha256(n > 0 && p ? QByteArray::fromRawData(static_cast<const char*>(p), n) : QByteArray());
  // An empty digest means hashing failed, since even empty input has a 32-byte one; the statement
  // then fails.
  if (h.isEmpty()) {
    sqlite3_result_error(ctx, "sha256 failed", -1);
    return;
  }
  // SQLITE_TRANSIENT makes the engine copy the bytes before `h` is destroyed.
  sqlite3_result_blob(ctx, h.constData(), int(h.size()), SQLITE_TRANSIENT);
}

}  // namespace

int RegistrarHuella(sqlite3* db) {
  return sqlite3_create_function(db, "sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 &Sha256Sql, nullptr, nullptr);
}

}  // namespace bd
