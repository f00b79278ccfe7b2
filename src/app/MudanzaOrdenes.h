#pragma once
// The move of the archive from the command line, for a scheduled or unattended move:
//   karvolenta --move-archive postgresql://user@host/database?sslmode=require
//   karvolenta --move-archive /folder/for/the/files
// The archive the settings name is the source; the destination is a server URI (an empty
// database) or a folder. Progress goes to the standard output, the outcome to the standard
// error, in the user's language. Answers the process's exit code: 0 moved and checked, 1 not.

#include <QString>

struct UbicacionArchivo;

int MoverArchivoDesdeOrdenes(const QString& destino);

// Whether a destination names a server (a connection URI or "key=value" words) rather than a
// folder.
bool EsDestinoServidor(const QString& destino);

// At the start: what a move cut short left where the program is to open its archive is cleared,
// after a box that says so, and the start goes on (what was left is no archive). False, after a
// box that says so, when another move is working there right now: the start must not make an
// archive of its own where that one is being built.
bool LimpiarMudanzaCortada(const UbicacionArchivo& lugar);
// The same for the archive the settings name, making no folder on the way: at the first start
// the data folder is made later, the user's alone.
bool LimpiarMudanzaCortadaAlArrancar();
