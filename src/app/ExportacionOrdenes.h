#pragma once
// The export of the archive from the command line:
//   karvolenta --export FOLDER [--codes A-B] [--category N] [--from DATE --to DATE]
// Each document the filter selects goes into FOLDER (new or empty) as a file named by its code
// and description, with index.csv and index.json (documents/ExportacionArchivo.h). Progress
// goes to the standard error, the outcome to the standard output, in the user's language.
// Exit codes: 0 done and checked, 1 not done (the folder not empty, the archive not readable,
// the final check failed), 4 stopped because a file could not be written (a full disk).

#include <QDate>
#include <QString>

constexpr int CodigoExportacionSinEspacio = 4;

// A date as the user types it on the command line: dd/mm/yyyy (or d/m/yyyy) or yyyy-mm-dd.
// Invalid for anything else.
QDate LeerFechaOrdenes(const QString& texto);

struct OrdenesPrograma;
int ExportarDesdeOrdenes(const OrdenesPrograma& ordenes);

// The outcome of an export in the user's words, as the screen and the command line tell it.
struct ResultadoExportacion;
QString TextoResultadoExportacion(const ResultadoExportacion& r, const QString& carpeta);
