#pragma once
// What the archive's check and its backups ask of the engine beyond statements: the engine's
// own check of a whole file, and the file's bytes read under the engine's read lock.

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/Conexion.h"

namespace bd {

// The engine's own check of the whole file, every page of it (the integrity check): true with
// `fallos` empty when it is sound; true with the engine's findings in `fallos` (at most a
// hundred) when it is damaged, also when the engine cannot even read its structure; false with
// the error in the connection's list when the check could not run. `seguir`, when given, is
// called every so many engine steps (on this thread, so it may let window events run); its
// false stops the check, which then fails. A connection to the server answers true at once:
// the server keeps its own pages, and the caller reads the tables through to find what the
// server cannot serve.
bool ComprobarIntegridad(Conexion& conexion, QStringList& fallos,
                         const std::function<bool()>& seguir = {});

// Reads a file's own bytes as they lie on the disk (ciphered, so keyed as the file is) while
// the connection holds the file's read lock: no connection of any process can commit a change
// meanwhile, so what is read is one committed state of the whole file, and a journal left by a
// writer that crashed has been rolled back first. `trabajo` runs inside the lock; its false ends
// the work. The reads go through the engine's own handle of the file: a second handle of this
// process would, once closed, give up every lock the engine holds on the file (the system's
// locks belong to the process, not to the handle). False with the error in the connection's list
// (also when `trabajo` answered false). Not on a server, and not within a transaction.
using LectorFichero = std::function<bool(qint64 desde, char* datos, qint64 largo)>;
struct FicheroBloqueado {
  qint64 Tamano = 0;
  LectorFichero Leer;
  // The system's descriptor of the file where the engine's handle is a plain system file
  // (-1 elsewhere): for copies and hashes the system makes without passing every byte through
  // the program. It is the engine's own: for reads at given offsets and mappings only, never
  // moved, locked or closed. Always -1 while ForzarCopiaPorPrograma (platform/CopiaFicheros.h)
  // holds.
  int Descriptor = -1;
};
bool LeerFicheroBajoBloqueo(Conexion& conexion,
                            const std::function<bool(const FicheroBloqueado& fichero)>& trabajo);

}  // namespace bd
