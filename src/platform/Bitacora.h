#pragma once
// The program's log for support: one logging category per layer, written to a file in the
// user's data folder that rotates at a bound (the file and a few earlier ones: a few MB in
// all). A line holds the time, the level, the category, the thread and the message.
//
// What goes into the log is chosen where it is written: the program's version, the archive's
// identity, what failed and how long long work took. Never a key, a password, a passphrase, a
// server's password or a document's text (its words, its description): the log is read by
// whoever the office sends it to.
//
// Without --verbose, the categories log from their information messages up and the messages
// go to the file only; with it, their debug messages too, and every line also goes to the
// standard error output. Messages of other categories (the toolkit's own) reach the file from
// their warnings up, and the standard error output as before.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcPrograma)        // karvolenta.app: start, end, the command line
Q_DECLARE_LOGGING_CATEGORY(lcBd)              // karvolenta.db: files and servers, keys' timing
Q_DECLARE_LOGGING_CATEGORY(lcVolumenes)       // karvolenta.volumes
Q_DECLARE_LOGGING_CATEGORY(lcReconocimiento)  // karvolenta.recognition
Q_DECLARE_LOGGING_CATEGORY(lcMantenimiento)   // karvolenta.maintenance: backups, checks, keys
Q_DECLARE_LOGGING_CATEGORY(lcTraspaso)        // karvolenta.transfer: moves, removable media
Q_DECLARE_LOGGING_CATEGORY(lcDocumentos)      // karvolenta.documents

struct OpcionesBitacora {
  qint64 BytesMaximos = 1024 * 1024;  // a file is rotated before it would grow past this
  int Anteriores = 3;                 // earlier files kept (karvolenta.log.1, .2, ...)
  bool Detallada = false;             // --verbose: debug messages, and the standard error
};

// The log's folder in the data folder `carpetaDatos`.
QString CarpetaBitacora(const QString& carpetaDatos);
// The log file's name in its folder.
inline QString NombreBitacora() { return QStringLiteral("karvolenta.log"); }

// Writes the log into `carpeta` (made when missing, the user's alone) from now on, through the
// toolkit's message handler. False when the folder or the file cannot be made; the messages
// then go where they went before. Called again, it writes into the new folder.
bool AbrirBitacora(const QString& carpeta, const OpcionesBitacora& opciones = {});
// Back to the toolkit's own handler, the file closed.
void CerrarBitacora();
