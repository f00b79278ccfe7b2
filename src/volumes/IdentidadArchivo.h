#pragma once
// The archive's identity: a random number made once for each archive, kept in its main
// database (general parameter 1004) and written into every volume and every CD-ROM transfer
// file it makes (table IdentidadArchivo of that file). A file of the archive's form whose
// identity is another archive's is foreign: it opens with this archive's key (archives under
// the old shared key all do, and a salt of one's own per file tells nothing), but its pages
// are some other archive's documents, and are never shown or checked as this one's.
//
// An archive made before the identity gets it at its first start, and its volumes then too,
// under the main database's lock (PrepararIdentidad). Parameter 1005 says whether the volumes
// found then have been marked: a start cut short marks the rest at the next start.
//
// On a server the volumes are tables of the archive's own database: nothing from elsewhere can
// be put among them, and they carry no identity of their own.
//
// Nothing here opens a window: failures are left in the connection's list.

#include <QString>

namespace bd {
class Conexion;
}

constexpr qint32 ParIdentidadArchivo = 1004;
constexpr qint32 ParVolumenesMarcados = 1005;

// The identity the main database records; "" for an archive that has none yet. *ok false when
// it could not be read.
QString LeerIdentidadArchivo(bd::Conexion& principal, bool* ok = nullptr);

// The identity a volume or transfer file carries; "" for one made before identities. *ok false
// when it could not be read (the error in the list).
QString LeerIdentidadVolumen(bd::Conexion& volumen, bool* ok = nullptr);

// Writes the identity into a volume or transfer file that has none. False with the error in
// the list.
bool MarcarVolumen(bd::Conexion& volumen, const QString& identidad);

// The start's step: gives the archive open on `principal` its identity when it has none (its
// own transaction, committed before any volume is marked, so that a start cut short never
// marks volumes with an identity that was not kept), then marks every volume of the folder
// that carries none, and records that it did. A volume another archive marked is left as it
// is. Another workstation holding the lock leaves the work to a later start (true, nothing
// done). False with the error in the list.
bool PrepararIdentidad(bd::Conexion& principal, const QString& carpetaVolumenes);

// The identity of the archive the shared connection has open, as this process knows it: read
// once from the shared connection (on the thread that uses it) and kept for readers on any
// thread. "" when none is known.
QString IdentidadArchivo();
// The identity kept for readers on any thread, as IdentidadArchivo last read it. Thread-safe.
QString IdentidadConocida();

// Whether a volume or transfer file open on `volumen` may be read as this archive's: false
// only when it carries an identity and it is not this archive's (IdentidadConocida). Records
// no error.
bool VolumenPropio(bd::Conexion& volumen);
