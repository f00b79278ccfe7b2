#pragma once
// The move of the archive from the command line, for a scheduled or unattended move:
//   karvolenta --move-archive postgresql://user@host/database?sslmode=require
//   karvolenta --move-archive /folder/for/the/files
// The archive the settings name is the source; the destination is a server URI (an empty
// database) or a folder. Progress goes to the standard output, the outcome to the standard
// error, in the user's language. Answers the process's exit code: 0 moved and checked, 1 not.

#include <QString>

int MoverArchivoDesdeOrdenes(const QString& destino);

// Whether a destination names a server (a connection URI or "key=value" words) rather than a
// folder.
bool EsDestinoServidor(const QString& destino);
