#pragma once
// Restoring a backup made by HacerCopiaSeguridad (maintenance/CopiaSeguridad.h).
//
// Restore checks the backup against its manifest before it replaces anything and restores only
// what verifies. It takes the archive to itself first (ArchivoExclusivo, platform/
// PresenciaArchivo.h) and refuses while any other program has the archive open. The restored
// files are written beside the ones they replace, under a name of their own, and made durable;
// then a journal of the restore ("Karvolenta-restauracion.txt" beside the main database) names
// every step and is made durable before the first rename. Each step sets one file of the archive
// aside into "Karvolenta-reemplazados-<date>" beside it and puts the restored file in its place;
// what a step has done is seen from which of its files exist, so a restore cut at any moment can
// be finished or undone from the journal alone, as often as needed. The restored archive is
// checked (ComprobarArchivo); one that fails is taken out and the replaced files are put back.
// Only then does the journal go.
//
// Nothing ever deletes a file set aside: the replaced archive stays in its folder until the user
// discards it (DescartarApartado) or puts it back (ReponerApartado, itself a restore with its own
// journal, whose replaced files are kept in turn).
//
// Other kinds: a backup restored into a folder of its own as a separate archive, to look into
// (RestaurarEnCarpeta); chosen documents copied from a backup into the live archive
// (RestaurarDocumentos); and a backup with a damaged volume, whose other files are restored
// when the caller accepts the documents named as lost.
//
// Storage work: it reports, never shows. What went wrong is in the answer's text.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "maintenance/CopiaSeguridad.h"

namespace bd {
class Conexion;
}

struct ResultadoRestauracion {
  bool Hecha = false;
  bool Parada = false;
  bool OtrosPuestos = false;  // refused: other programs have the archive open
  bool Interrumpida = false;  // refused: an interrupted restore must be finished or undone first
  QString Informe;            // why it failed, or what the check found, in the user's language
  QStringList Apartados;      // the folders where the replaced files are kept
  QStringList Danados;        // files of the backup that did not verify
  QList<qint64> Perdidos;     // documents whose images were in those files
  QList<qint64> Existentes;   // (documents) codes the live archive has already
  QList<qint64> Restaurados;  // (documents) codes restored
};

struct OpcionesRestauracion {
  // A backup whose volumes do not all verify: restore the rest (the documents of the damaged
  // ones are named in Perdidos). Without it such a backup restores nothing.
  bool SinDanados = false;
};

// Restores the backup in `copia` (one dated folder) over the archive at `rutaPrincipal` and
// `carpetaVolumenes`. The caller closes its own connections to the archive first. When a
// restore of the same backup was interrupted, this finishes it; one of another backup is undone
// first (refused with Interrumpida when it cannot be).
ResultadoRestauracion RestaurarCopia(const QString& copia, const QString& rutaPrincipal,
                                     const QString& carpetaVolumenes, const AvisoCopia& aviso = {},
                                     const OpcionesRestauracion& opciones = {});

// The journal of a restore in progress, beside the main database; "" for a server's path.
QString RutaDiarioRestauracion(const QString& rutaPrincipal);
// Whether a restore of the archive was interrupted; *copia gets the backup it was restoring.
bool HayRestauracionInterrumpida(const QString& rutaPrincipal, QString* copia = nullptr);
// Finishes the interrupted restore from its journal (and checks the result, as a restore does).
ResultadoRestauracion TerminarRestauracion(const QString& rutaPrincipal,
                                           const QString& carpetaVolumenes,
                                           const AvisoCopia& aviso = {});
// Undoes it: the files it had put in place go, the ones it had set aside return.
ResultadoRestauracion DeshacerRestauracion(const QString& rutaPrincipal,
                                           const QString& carpetaVolumenes);

// The backup restored into `carpeta` (made when missing; it must hold no archive) as a separate
// archive: its main database and volumes side by side there, checked.
ResultadoRestauracion RestaurarEnCarpeta(const QString& copia, const QString& carpeta,
                                         const AvisoCopia& aviso = {},
                                         const OpcionesRestauracion& opciones = {});

// The documents `codigos` of the backup (their rows and pages) into the live archive open on the
// shared connection (Conexion), each document's pages into the archive's current volume, under
// the write lock a save takes, with the text the backup has of each page (the pages without one
// are queued for recognition, as after a save). Codes the archive has
// already are refused (listed in Existentes) unless `reemplazar`. A code the backup lacks, or
// whose pages are not in a volume that verifies, fails the whole restore, which then changes
// nothing.
ResultadoRestauracion RestaurarDocumentos(const QString& copia, const QList<qint64>& codigos,
                                          bool reemplazar);

// A replaced archive kept aside: the folders of one date (one beside the main database, one
// beside the volumes when they are elsewhere).
struct ArchivoApartado {
  QString Sello;          // the date of its folder's name
  QStringList Carpetas;   // full paths
  qint64 Bytes = 0;
};
QList<ArchivoApartado> ArchivosApartados(const QString& rutaPrincipal,
                                         const QString& carpetaVolumenes);
// Removes a kept archive for good. False with *fallo when a folder cannot be removed, or while an
// interrupted restore still names it.
bool DescartarApartado(const ArchivoApartado& apartado, const QString& rutaPrincipal,
                       QString* fallo = nullptr);
// Puts a kept archive back in place of the live one, which is kept aside in turn.
ResultadoRestauracion ReponerApartado(const ArchivoApartado& apartado,
                                      const QString& rutaPrincipal,
                                      const QString& carpetaVolumenes);

// For the tests of cut restores: called before each rename of a restore, numbered from 1.
void PonerAntesDeRenombrar(std::function<void(int renombrado)> llamada);
