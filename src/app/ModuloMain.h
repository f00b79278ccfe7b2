#pragma once
// Start-up and the process-wide state every screen shares.

#include <QString>

#include "i18n/ClaseTrad.h"
#include "platform/db/Conexion.h"

// The message catalogue of the current language.
extern ClaseTrad Traduccion;
// The one connection to the main database, open from start-up until the main window closes.
extern bd::Conexion Conexion;
// Folder of the main database, exactly as the settings hold it.
extern QString RutaBDD;
// The temporary folder, always under the default data folder, with its separator.
extern QString RutaTemp;
// The one temporary image file through which images pass between volumes, scanner and viewer.
extern QString FicheroImgTemp;

// The main database's file name.
inline const QString NombreFicheroBDD = QStringLiteral("BDDKarvolenta.mdb");

// Runs the start-up sequence. Returns true when the main window is shown and the program
// should run its event loop; false when it must end.
bool Main();

// A folder path with the platform's separator at its end; "" stays "".
QString PonerBarra(const QString& Texto);

// Removes FicheroImgTemp, the deciphered copy of the last image shown. Start-up arranges for it
// to run when the program ends normally.
void BorrarImagenTemporal();
