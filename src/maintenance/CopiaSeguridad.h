#pragma once
// Backups of the archive that can be restored, taken while other workstations keep working.
//
// A backup is a folder "Karvolenta-<yyyyMMdd-HHmmss>" inside the folder the user chose, holding
// the main database and every image volume as files of the archive's own form (keyed with the
// archive's password, readable by the program and the engine's shell as they are) and a
// manifest naming each file with its size and SHA-256. The folder is written under the name
// "<name>.parcial" and takes its final name only once every file and the manifest are on the
// disk: a backup that was stopped, failed or killed never passes for a complete one.
//
// Each file is read while the engine's read lock on it is held (bd::LeerFicheroBajoBloqueo,
// platform/db/Integridad.h): no workstation can commit to that file meanwhile, so the copy is
// one committed state of it, byte for byte the file as the engine left it (its own key and salt).
// Where the system can, it copies the file itself, from the engine's own descriptor, while a
// thread hashes it, and the disk finishes writing one file while the next is copied: the copy
// goes at the pace of a file copy rather than of deciphering and ciphering every page again. The
// lock is held for one file at a time, so the others go on saving; a save into the volume being
// copied waits for the copy (up to the engine's ordinary wait of a few seconds).
//
// The volumes are copied first and the main database last, and while its read lock is held the
// newest volumes are brought up to it (copied again when they changed, or when they were begun
// meanwhile). An image is written to its volume before the document's row names it, and a row
// leaves a volume only after the main database stopped naming it, so every image the copied
// main database names is in the copied volumes; what they hold beyond it is rows nobody names.
//
// A volume unchanged since the latest complete backup in the same folder is not copied again:
// every commit rewrites the file's first page, which the cipher writes anew each time, so the
// same size and the same first 64 KiB mean the same file. It is
// linked to the earlier backup's copy (a hard link: backups are never written after they are
// complete), or copied from it where links cannot be made.
//
// Restoring a backup is maintenance/Restauracion.h.
//
// An archive on a database server is backed up by copying every table into files of the same
// form (the move of transfer/MudanzaArchivo.h, which checks each image as it reads it back); such a
// backup is restored by moving it into an empty server database.
//
// Storage work: it reports, never shows. What went wrong is in the answer's text.

#include <QList>
#include <QString>
#include <functional>

inline const QString NombreManifiesto = QStringLiteral("MANIFIESTO.txt");
inline const QString PrefijoCopia = QStringLiteral("Karvolenta-");
inline const QString SufijoParcial = QStringLiteral(".parcial");

struct EntradaManifiesto {
  QString Fichero;  // file name inside the backup's folder
  qint64 Tamano = 0;
  QByteArray Sha256;  // hex, lower case
};

// Reads the manifest of the backup in `carpeta`. False with *fallo (user's language) when it is
// missing or not a manifest of this program.
bool LeerManifiesto(const QString& carpeta, QList<EntradaManifiesto>& entradas,
                    QString* fallo = nullptr);

// The SHA-256 (hex) of the whole file; empty when it cannot be read. `seguir`, when given, is
// asked between pieces; its false ends the reading with an empty answer.
QByteArray HuellaFichero(const QString& ruta, const std::function<bool(qint64 leidos)>& seguir = {});

// The latest complete backup inside `destino` (its folder's full path); "" when none.
QString UltimaCopia(const QString& destino);

// Called now and then with the share done (0-100, -1 when unknown) and the file in hand; false
// stops the work. Runs on the caller's thread.
using AvisoCopia = std::function<bool(int porcentaje, const QString& detalle)>;

struct ResultadoCopiaSeguridad {
  bool Hecha = false;
  bool Parada = false;
  QString Carpeta;  // the backup's folder, when made
  QString Informe;  // why it failed, in the user's language
  int Copiados = 0;
  int Reutilizados = 0;  // volumes unchanged since the earlier backup
  qint64 Bytes = 0;      // bytes copied
};

// Backs up the archive whose main database is `rutaPrincipal` (a file's full path, or a
// server's path) and whose volumes are in `carpetaVolumenes` (trailing separator) into a new
// dated folder inside `destino`, which is made when missing.
ResultadoCopiaSeguridad HacerCopiaSeguridad(const QString& rutaPrincipal,
                                            const QString& carpetaVolumenes,
                                            const QString& destino, const AvisoCopia& aviso = {});
