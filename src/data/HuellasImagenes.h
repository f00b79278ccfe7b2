#pragma once
// The SHA-256 of every page of the archive, kept in the main database (table HuellasImagenes:
// IdDocumento, IdImagen, Huella as 64 hex digits), so that the archive's check can tell a page
// that reads as a sound page of some volume from the page that was stored: a volume put back
// from elsewhere, a row changed by hand, a page of another archive under the same key.
//
// The hash is of the page's own bytes (the JPEG as stored, not its ciphered or sealed form), so
// it stays the same through a compaction, a transfer to a CD-ROM file, a change of key and a
// move between files and a server. It is written with the save that stores the page, in the
// main database's transaction that writes the document's row, and deleted with the document.
//
// An archive made before this table has pages with no hash: they are "not yet known" until the
// archive's check reads them sound for the first time and records what it read
// (maintenance/ComprobacionArchivo.h).
//
// On a database server the hashes are sealed under the archive's key, as its pages are
// (data/ValoresSellados.h); in files they are kept as they are, the file being ciphered whole.
//
// Nothing here opens a window: failures are left in the connection's list.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/db/ClaveCifrado.h"

namespace bd {
class Conexion;
}

// The statement that makes the table, in the file engine's dialect (the server's engine
// translates it).
QStringList SentenciasHuellas();

// Makes the table in an archive that lacks it, under the write lock, once. True when it is
// there. False with the list empty when another workstation held the lock (a later start tries
// again), with the engine's errors otherwise.
bool PrepararHuellas(bd::Conexion& conexion);
// Whether the archive has the table. Records no error.
bool TablaHuellas(bd::Conexion& conexion);

// The hash of a page's bytes: 64 lower-case hex digits.
QString HuellaDe(const QByteArray& datos);

// Records the hash of page `pagina` of the document, replacing any before it. True also when
// the archive has no table yet (nothing to keep). False with the error in the list.
bool GrabarHuella(bd::Conexion& conexion, qint64 IdDocumento, qint64 pagina, const QString& huella);
// Drops the hashes of the document's pages above `ultima` (0: every page). True also without
// the table.
bool BorrarHuellas(bd::Conexion& conexion, qint64 IdDocumento, qint64 ultima = 0);

// The page's key in the map of LeerHuellas.
inline quint64 ClaveHuella(qint64 IdDocumento, qint64 pagina) {
  return (quint64(IdDocumento) << 11) ^ quint64(pagina & 0x7ff);
}
struct HuellaGuardada {
  qint64 IdDocumento = 0;
  qint64 Pagina = 0;
  QString Huella;
};
// Every recorded hash. False with the error in the list when the table cannot be read (an
// archive without it reads as none recorded).
bool LeerHuellas(bd::Conexion& conexion, QHash<quint64, HuellaGuardada>& huellas);

// Records a hash the check read for the first time: only while the page is still the
// document's as it was read (the document still names `base`) and no hash has been recorded
// for it meanwhile. *hecho says whether it was written. Run under the main database's write
// lock. False with the error in the list.
bool AnotarHuellaNueva(bd::Conexion& conexion, qint64 IdDocumento, qint64 pagina,
                       const QString& base, const QString& huella, bool* hecho = nullptr);

// Seals every page's hash of an archive on a server again under `nueva`, as the change of the
// archive's key does to its texts (ResellarTextosServidor, data/TextosDocumentos.h): hashes in
// the clear sealed only when `claroAdmitido`, ones that do not open left and counted in
// *danados, batches in transactions of their own. True when every row is done.
bool ResellarHuellasServidor(bd::Conexion& principal, const bd::cifrado::Llave& nueva,
                             bool claroAdmitido, qint64* danados = nullptr);

// Copies every hash from one main database to another that has the table (a move between
// files and a server). True also when the origin has none.
bool CopiarHuellas(bd::Conexion& origen, bd::Conexion& destino);
