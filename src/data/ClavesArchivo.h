#pragma once
// The archive's record of its keys, in its main database (table ClavesArchivo):
//   row 0   the current key's salt and identifier: on a server, where the main database is
//           no file with a salt of its own, this is how a workstation knows the archive and
//           tells a right key from a wrong one before anything is read;
//   rows >0 the archive's earlier keys, each sealed under the current key, so that files that
//           could not be given the new key (CD-ROM transfer files on a disc, older backups)
//           still open;
//   row -1  a change of key under way: the next key, sealed under the current one, so that a
//           change cut short is finished by the next start or a second run.
// An archive made before keys of its own has no such table, or no row 0.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/db/ClaveCifrado.h"

namespace bd {
class Conexion;
}

// The statement that makes the table (in the file engine's dialect).
QStringList SentenciasClaves();

struct EstadoClaves {
  bool Leido = false;         // false: the table could not be read (the error in the list)
  bool Propia = false;        // the archive has a key of its own (row 0)
  QByteArray Sal;             // row 0's salt
  QByteArray Identificador;   // row 0's identifier
  bool CambioPendiente = false;  // row -1
  QByteArray IdentificadorPendiente;  // the next key's identifier
};

// What the record says; a missing table reads as an archive without a key of its own.
EstadoClaves LeerEstadoClaves(bd::Conexion& c);

// Whether this key is the archive's current one, by the record's identifier.
bool EsLlaveDelArchivo(const EstadoClaves& estado, const bd::cifrado::Llave& llave);

// Writes the record for `actual` with these earlier keys, each sealed under it, and drops a
// pending change; the table is made when missing. Runs in a transaction of its own unless one
// is open. False with the error in the connection's list.
bool GrabarClaves(bd::Conexion& c, const bd::cifrado::Llave& actual,
                  const QList<bd::cifrado::Llave>& anteriores);

// The earlier keys, opened with `actual`. Keys that do not open (sealed under another key)
// are left out; false only when the table cannot be read.
bool LeerLlavesAnteriores(bd::Conexion& c, const bd::cifrado::Llave& actual,
                          QList<bd::cifrado::Llave>& anteriores);

// The pending change: the next key, sealed under the current one (row -1).
bool GrabarCambioPendiente(bd::Conexion& c, const bd::cifrado::Llave& actual,
                           const bd::cifrado::Llave& siguiente);
// The next key of a pending change, opened with `actual`; false when there is none or it does
// not open.
bool LeerCambioPendiente(bd::Conexion& c, const bd::cifrado::Llave& actual,
                         bd::cifrado::Llave& siguiente);

// Once the main database is open: the key that opened it (on a server, the process's current
// key, checked against the record) becomes the process's current key, and the archive's
// earlier keys become known, for the CD-ROM transfer files and backups that still have one.
// False when a server archive's record names another key than the current one.
bool CargarLlavesArchivo(bd::Conexion& principal);
