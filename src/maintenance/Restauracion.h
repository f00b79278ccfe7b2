#pragma once
// Restoring a backup made by HacerCopiaSeguridad (maintenance/CopiaSeguridad.h).
//
// Restore checks the whole backup against its manifest before it replaces anything, puts the
// files in place under the main database's exclusive lock, keeps the files it replaced aside in
// "Karvolenta-reemplazados-<date>" beside them, checks the restored archive (ComprobarArchivo)
// and only then removes what it kept aside; a restored archive that fails its check is taken
// out again and the replaced files are put back.
//
// Storage work: it reports, never shows. What went wrong is in the answer's text.

#include <QString>

#include "maintenance/CopiaSeguridad.h"

struct ResultadoRestauracion {
  bool Hecha = false;
  bool Parada = false;
  QString Informe;  // why it failed, or what the check found, in the user's language
};

// Restores the backup in `copia` (one dated folder) over the archive at `rutaPrincipal` and
// `carpetaVolumenes`. Nothing may have the archive's files open while it runs: the caller closes
// its own connections first, and another workstation's lock makes it refuse.
ResultadoRestauracion RestaurarCopia(const QString& copia, const QString& rutaPrincipal,
                                     const QString& carpetaVolumenes, const AvisoCopia& aviso = {});
