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
// A file unchanged since the latest complete backup in the same folder is not copied again: it
// is linked to the earlier backup's copy (a hard link: backups are never written after they are
// complete), or copied from it where links cannot be made. Unchanged means the same bytes, and
// it is told in one of two ways:
// - whole: the file's SHA-256 equals the earlier manifest's, and the earlier copy, read again,
//   still matches its manifest. A damaged earlier copy is not linked: the file is copied afresh
//   and the answer says so.
// - quickly: the same size, the same modification time, and the same first page as the earlier
//   backup recorded, the copy's size and time as recorded too. The engine writes the first page
//   anew at every save (the cipher gives it a fresh IV), so a save always changes it; a first
//   page whose bytes changed otherwise fails the cipher's check and no longer reads as a
//   database's, so the engine does not open the file and the backup says so.
// The quick way cannot see bytes that rot on a disk, so every file is compared whole on the
// first backup in a folder, on every CopiasEntreVerificaciones-th backup after one that did, and
// whenever the caller asks (OpcionesCopia::Verificar). A file whose whole hash differs from the
// earlier copy's although no save happened since (the same first page) may be damaged: it is
// copied as it is, the earlier copy is kept beside it as "<name>.anterior" (listed in the
// manifest; a restore leaves it out), and the answer says so. Such a copy goes on into later
// backups until the file is saved again.
//
// Once a backup is complete and read back, the older ones beyond what RetencionCopias keeps are
// removed; never when the new backup found something damaged. Removing one only takes its
// names away: files a later backup links to stay, as that backup's own.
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
#include <QStringList>
#include <functional>

inline const QString NombreManifiesto = QStringLiteral("MANIFIESTO.txt");
inline const QString PrefijoCopia = QStringLiteral("Karvolenta-");
inline const QString SufijoParcial = QStringLiteral(".parcial");

inline const QString SufijoAnterior = QStringLiteral(".anterior");

// A whole comparison of every file on every this-many-th backup.
constexpr int CopiasEntreVerificaciones = 7;

struct EntradaManifiesto {
  QString Fichero;  // file name inside the backup's folder
  qint64 Tamano = 0;
  QByteArray Sha256;  // hex, lower case
  // What lets the next backup tell the archive's file unchanged without reading it; 0 and empty
  // in manifests of earlier versions, which are read as before.
  qint64 Modificado = 0;       // the archive file's modification time when it was read
  qint64 ModificadoCopia = 0;  // the copy's own modification time
  QByteArray Sello;            // SHA-256 (hex) of the file's first page as it lies on the disk
};

// The manifest's own form. Lines of three tab-separated fields (name, size, SHA-256) as from the
// first version; what was added since is on lines beginning with "#+", which earlier versions
// read as comments: "#+estado" (a file's times and first page), "#+serie" (backups since the last
// whole comparison) and last "#+resumen", the SHA-256 of every byte before it, so that a damaged
// manifest is told from a damaged file.

// Reads the manifest of the backup in `carpeta`. False with *fallo (user's language) when it is
// missing, not a manifest of this program, or damaged. *serie, when given, gets the backups made
// since the last one that compared every file whole (0: this one did; -1 when the manifest does
// not say).
bool LeerManifiesto(const QString& carpeta, QList<EntradaManifiesto>& entradas,
                    QString* fallo = nullptr, int* serie = nullptr);

// Writes the manifest of the backup in `carpeta` (replacing one there in one step). False when
// it cannot be written.
bool EscribirManifiesto(const QString& carpeta, const QList<EntradaManifiesto>& entradas,
                        int serie = 0);

// The SHA-256 (hex) of the whole file; empty when it cannot be read. `seguir`, when given, is
// asked between pieces; its false ends the reading with an empty answer.
QByteArray HuellaFichero(const QString& ruta,
                         const std::function<bool(qint64 leidos)>& seguir = {});

// The latest complete backup inside `destino` (its folder's full path); "" when none.
QString UltimaCopia(const QString& destino);

// Called now and then with the share done (0-100, -1 when unknown) and the file in hand; false
// stops the work. Runs on the caller's thread.
using AvisoCopia = std::function<bool(int porcentaje, const QString& detalle)>;

// How many backups a folder keeps: the latest `Ultimas`, and the latest of each of the last
// `Semanales` weeks and of the last `Mensuales` months that have one. `Ultimas` 0 keeps them all.
struct RetencionCopias {
  int Ultimas = 7;
  int Semanales = 4;
  int Mensuales = 12;
};

struct OpcionesCopia {
  bool Verificar = false;  // every file compared whole in this backup, whatever the schedule
  RetencionCopias Retencion;
};

enum class FalloCopia {
  Ninguno,
  Parada,              // stopped by the caller
  DestinoLleno,        // no room left in the destination (or the file size the system allows)
  DestinoSoloLectura,  // the destination cannot be written
  Otro,
};

struct ResultadoCopiaSeguridad {
  bool Hecha = false;
  bool Parada = false;
  FalloCopia Fallo = FalloCopia::Ninguno;
  QString Carpeta;  // the backup's folder, when made
  QString Informe;  // why it failed, or what it did (TextoCopia), in the user's language
  int Copiados = 0;
  int Reutilizados = 0;          // files unchanged since the earlier backup
  qint64 Bytes = 0;              // bytes copied
  int CopiadosPorSistema = 0;    // of Copiados, those whose bytes the system copied itself
  bool Verificada = false;       // every file compared whole
  int CopiasHastaVerificar = 0;  // backups after this one before one compares whole (0: the next)
  QString CopiaAnterior;         // the earlier backup this one was compared with
  bool ManifiestoAnteriorDanado = false;  // its manifest did not read: all was copied afresh
  QStringList CopiasDanadas;              // files whose earlier copy did not match its manifest
  QStringList PosiblesDanos;  // archive files changed without a save since the earlier backup
  QStringList Conservadas;    // "<name>.anterior" copies this backup holds
  QStringList Retiradas;      // older backups removed by the retention (folder names)
  QString AvisoRetencion;     // why the retention removed nothing or not all it should
  bool Danos() const {
    return ManifiestoAnteriorDanado || !CopiasDanadas.isEmpty() || !PosiblesDanos.isEmpty();
  }
};

// Backs up the archive whose main database is `rutaPrincipal` (a file's full path, or a
// server's path) and whose volumes are in `carpetaVolumenes` (trailing separator) into a new
// dated folder inside `destino`, which is made when missing. A backup that fails leaves nothing
// of its own behind and touches no earlier one.
ResultadoCopiaSeguridad HacerCopiaSeguridad(const QString& rutaPrincipal,
                                            const QString& carpetaVolumenes, const QString& destino,
                                            const AvisoCopia& aviso = {},
                                            const OpcionesCopia& opciones = {});

// What a done backup did, in the user's language: the counts, how unchanged files were told,
// what was found damaged and what the retention removed.
QString TextoCopia(const ResultadoCopiaSeguridad& r);

// Backups left before the next one in `destino` compares every file whole (0: the next does).
int CopiasHastaVerificacion(const QString& destino);

// Of the backup folders `nombres` ("Karvolenta-<yyyyMMdd-HHmmss>[-n]"), the ones the retention
// removes. Names that carry no date are kept.
QStringList CopiasSobrantes(const QStringList& nombres, const RetencionCopias& retencion);
