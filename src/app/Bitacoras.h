#pragma once
// The program's log (platform/Bitacora.h) in the user's data folder, opened at the start, and
// the folder shown to the user for support (Help menu).

#include <QString>

// Opens the log in the data folder's "logs" folder and writes the start's line: the program's
// version, the toolkit's, the system and the command line. `detallado`: --verbose.
void AbrirBitacoraPrograma(bool detallado);

// The folder the log is written in ("" when the system gives no data folder).
QString CarpetaBitacoraPrograma();

// Opens the log's folder in the desktop's file manager (made first when missing). False when
// nothing could open it.
bool MostrarCarpetaBitacora();
