#pragma once
// The archive's key for the command line, without a window:
//   karvolenta --change-key   the archive's key changed: the new key read twice from the
//                             standard input (the second line confirms it), never from the
//                             command line; a change cut short is finished instead
// The current key comes as at a start: KARVOLENTA_DB_PASSWORD (scripts), the old shared key of
// an archive made before keys of their own, or asked on the terminal. Progress goes to the
// standard error. Exit codes: 0 done, 1 not, 2 bad input.

#include <QString>

// Makes the archive's key the process's current key before a command opens the archive at
// `rutaBDD` (its main database: a file or a server path). False with the reason on the
// standard error.
bool PrepararLlaveOrdenes(const QString& rutaBDD);

int CambiarClaveDesdeOrdenes();
