#pragma once
// The process-wide state every layer above shares: the shared connection, the catalogue of the
// current language and the program's paths. Start-up fills it; nothing here opens a window.

#include <QString>

#include "i18n/ClaseTrad.h"
#include "platform/Rutas.h"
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

// Removes FicheroImgTemp, the deciphered copy of the last image shown. Start-up arranges for it
// to run when the program ends normally.
void BorrarImagenTemporal();
