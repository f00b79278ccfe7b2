#pragma once
// The archive's key at the start: found, asked for, remembered on this workstation, or made
// for a new archive.
//
// A key is looked for in this order: the passphrase of KARVOLENTA_DB_PASSWORD (scripts and
// tests, used silently), the key this workstation's secret store keeps for the archive, the
// old shared key (an archive made before keys of its own opens as before, no question asked),
// and last the user, in FClaveArchivo, who may have it remembered here. With the environment's
// passphrase set nobody is asked: a script gets the failure, not a box. A key typed is wiped
// from memory once it has been stretched.

#include <QByteArray>
#include <QString>

namespace bd {
class Conexion;
}

// The setting that tells the user was told this workstation has no secret store.
inline const QString ClaveRegAvisoSinAlmacen = QStringLiteral("AvisoSinAlmacen");

// Before the main database file is opened: makes the process's current key the one that opens
// it (found as above, by the salt in its first bytes). A file that cannot be read, or that no
// key opens with the environment's passphrase set, is left for the opening to report. False
// only when the user cancels: the program then ends, with nothing touched.
bool ObtenerClaveFichero(const QString& rutaBDD);

// Once the shared connection is open on the archive (its file, or the server): on a server the
// key is found as for a file and checked against the archive's record of its keys (a record
// without a current key is an archive made before keys of its own, under the old shared key
// for its CD-ROM files); the archive's earlier keys become known; a change of key cut short is
// offered to be finished now; and a new archive made by this start has its key remembered and
// its recovery sheet offered. False when the start must end (the user cancelled, or the record
// cannot be read, already told); the connection is then closed.
bool CompletarClaveArchivo(bd::Conexion& principal);

// Just before a new archive is created at `rutaBDD` (a file path or a server path): its key,
// chosen or generated in FClaveNueva with a new salt (with KARVOLENTA_DB_PASSWORD set, that
// passphrase, without a box), becomes the process's current key, which the creation records.
// False when the user cancels: nothing is created.
bool PrepararClaveNueva(const QString& rutaBDD);

// The recovery sheet of the key `frase` of the archive at `rutaBDD` with this salt, when the
// user wants it (asked Yes/No with `pregunta`, or as for a new archive), on the printer or PDF
// file chosen.
void OfrecerHojaRecuperacion(const QString& frase, const QString& rutaBDD, const QByteArray& sal,
                             const QString& pregunta = QString());
