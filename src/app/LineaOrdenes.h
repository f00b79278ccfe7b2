#pragma once
// The program's command line, read before any window opens, in the user's language (the one
// chosen at the first start; before that, the system's: Catalan or else Spanish):
//   --help, -h              the options, and the end of the process (code 0)
//   --version, -v           the name and version, and the end (code 0)
//   --reset-language        the language chooser again at this start
//   --verbose               the log in detail, also on the standard error (app/Bitacoras.h)
//   --move-archive DEST     the move of the archive without a window (MudanzaOrdenes.h)
//   --check                 the archive's check, for a scheduled job (CopiaOrdenes.h)
//   --backup DIR            a backup into a dated folder inside DIR (CopiaOrdenes.h)
//     --verify              ... comparing every file whole
//     --keep-last N, --keep-weekly N, --keep-monthly N
//                           ... keeping so many older backups (the settings' otherwise)
//   --restore DIR           the restore of the backup in the folder DIR (CopiaOrdenes.h); run
//                           again after an interrupted restore, it finishes it
//     --into FOLDER         ... into FOLDER instead, as a separate archive
//     --documents CODES     ... only those documents (codes with commas) into the archive
//     --replace             ... replacing those the archive has already
//     --skip-damaged        ... the rest of a backup with damaged volumes
//   --undo-restore          an interrupted restore undone (CopiaOrdenes.h)
//   --export FOLDER         the archive's documents exported into FOLDER (ExportacionOrdenes.h)
//     --codes A-B, --category N, --from DATE, --to DATE
//                           ... only the documents of those codes, category and dates
//   --change-key            the archive's key changed, the new key from the standard input
//                           (ClaveOrdenes.h)
// Hidden, for support: --recognition-threads FILE prints how many threads the recognition of
// the page in the image FILE took (recognition/HilosReconocimiento.h), and ends.
// An unknown option, a stray argument or a missing value is said on the standard error, and
// the process ends with code 2.

#include <QString>
#include <QStringList>

struct OrdenesPrograma {
  bool Salir = false;  // the command line has been answered: end with Codigo
  int Codigo = 0;
  bool ReiniciarIdioma = false;
  bool Detallado = false;  // --verbose
  QString MoverA;  // not empty: move the archive there and end
  bool Comprobar = false;  // check the archive and end
  QString CopiarEn;        // not empty: back the archive up there and end
  bool Verificar = false;  // with CopiarEn: compare every file whole
  int GuardarUltimas = -1, GuardarSemanales = -1, GuardarMensuales = -1;  // with CopiarEn; -1: the settings'
  QString RestaurarDe;     // not empty: restore that backup and end
  QString RestaurarEn;     // with RestaurarDe: into this folder, as a separate archive
  QString Documentos;      // with RestaurarDe: only these codes (as typed)
  bool Reemplazar = false;  // with Documentos: replace the codes that exist
  bool SinDanados = false;  // with RestaurarDe: the rest of a backup with damaged volumes
  bool DeshacerRestauracion = false;  // undo an interrupted restore and end
  bool CambiarClave = false;  // change the archive's key and end
  QString ExportarEn;         // not empty: export the archive there and end
  QString ExportarCodigos;    // with ExportarEn: the range of codes (as typed)
  qint64 ExportarCategoria = -1;            // with ExportarEn: the category; -1 any
  QString ExportarDesde, ExportarHasta;     // with ExportarEn: the dates (as typed)
  QString HilosReconocimiento;  // not empty: the threads a page's recognition takes, and end
};

// Reads the arguments (QCoreApplication::arguments(), the program's name first). Prints what
// the options ask for (help, version, a fault).
OrdenesPrograma LeerOrdenes(const QStringList& argumentos);

// Whether the command line (the raw argv) asks for something no window is needed for: any
// argument but the language's reset and the toolkit's own window options. The program then
// runs without a display, so that --help or a wrong option answers on a machine that has none.
bool OrdenesSinVentana(int argc, char* argv[]);
