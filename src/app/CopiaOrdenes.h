#pragma once
// The archive's check, backup and restore from the command line, for scheduled jobs:
//   karvolenta --check            the report on the standard output; code 0 when sound
//   karvolenta --backup DIR       a new dated backup folder inside DIR
//   karvolenta --restore DIR      the backup in the folder DIR restored over the archive
// The archive is the one the settings name. Progress goes to the standard error, the outcome
// to the standard output (a failure's text to the standard error), in the user's language.
// Exit codes: 0 done (and, for the check, sound), 1 not.

#include <QString>

int ComprobarDesdeOrdenes();
int CopiarDesdeOrdenes(const QString& destino);
int RestaurarDesdeOrdenes(const QString& copia);

// The archive as the settings name it, without a window: the language, the server and the
// folder of the main database. The full path of the main database (a server's path on a
// server).
QString PrepararArchivoOrdenes();
