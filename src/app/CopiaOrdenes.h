#pragma once
// The archive's check, backup and restore from the command line, for scheduled jobs:
//   karvolenta --check            the report on the standard output; code 0 when sound
//   karvolenta --backup DIR       a new dated backup folder inside DIR; --verify compares every
//                                 file whole, --keep-last/-weekly/-monthly N the retention
//   karvolenta --restore DIR      the backup in the folder DIR restored over the archive; the
//                                 interrupted restore of DIR finished
//     --into FOLDER               ... into FOLDER, as a separate archive
//     --documents CODES [--replace]  ... only those documents, into the archive
//     --skip-damaged              ... the rest of a backup whose volumes do not all verify
//   karvolenta --undo-restore     the interrupted restore undone
// The archive is the one the settings name. Progress goes to the standard error, the outcome
// to the standard output (a failure's text to the standard error), in the user's language.
// Exit codes: 0 done (and, for the check, sound), 1 not, 3 an interrupted restore (the check
// does not look further: the files may be a mix of two archives).

#include <QString>

int ComprobarDesdeOrdenes();
// The backup's exit codes: 0 done, 1 not, 4 no room in the destination, 5 the destination cannot
// be written, 6 done but it found something damaged (its report says what).
constexpr int CodigoDestinoLleno = 4;
constexpr int CodigoDestinoSoloLectura = 5;
constexpr int CodigoCopiaConDanos = 6;
struct OrdenesPrograma;
int CopiarDesdeOrdenes(const OrdenesPrograma& ordenes);
struct OrdenesPrograma;
constexpr int CodigoRestauracionInterrumpida = 3;
int RestaurarDesdeOrdenes(const OrdenesPrograma& ordenes);
int DeshacerRestauracionDesdeOrdenes();

// How many older backups are kept, as the settings say (RetencionCopias' defaults when unset),
// and the settings changed.
struct RetencionCopias;
RetencionCopias LeerRetencion();
void GrabarRetencion(const RetencionCopias& retencion);

// The archive as the settings name it, without a window: the language, the server and the
// folder of the main database. The full path of the main database (a server's path on a
// server).
QString PrepararArchivoOrdenes();
