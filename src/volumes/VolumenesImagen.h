#pragma once
// The image volumes: the series of encrypted database files, side by side in the image folder,
// that hold the documents' images, one row per document and volume.
//
// A volume is "Imagen" + n + ".mdb" (n from 0 to 32767) with the one table imgpedidos
// (iddocumento, idimagen, datos); the image is the whole file in one blob. The current volume
// is general parameter 1001; it moves on to the next number when a new document finds it at
// the size limit of parameter 1002. Each volume is read through a connection kept open while the
// program uses it (platform/db/ConexionesGuardadas.h); a store writes through one of its own.
// Images are shown from memory; export and printing have them in the temporary file
// FicheroImgTemp.
//
// Volume files are found without regard to letter case: "imagen0.mdb" and "Imagen0.mdb" are the
// same volume, as on the file systems the archive was first kept on.

#include <QString>

#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "data/ValoresSellados.h"

// Where a loaded image is shown: the document screen's viewer.
class VisorImagen {
 public:
  virtual ~VisorImagen() = default;
  // Draws the image of the file; the result is the viewer's own business.
  virtual bool CargarImagen(const QString& fichero) = 0;
  // Shows a text in place of the image.
  virtual void TextoImagen(const QString& texto) = 0;
};

// Nothing here opens a window: a failure is recorded (base/Errores.h) or left in the shared
// connection's list, for the screen that called to show with MostrarErrores once it has
// released the main database's lock.

// Creates an empty volume (or a transfer file, which has the same form) at the full path,
// replacing a file of that name in any letter case. False with the error recorded; a file that
// was created but could not get its table is removed again.
// The file is marked with the identity of the archive the shared connection has open
// (volumes/IdentidadArchivo.h); the second form marks it with the one given ("" for none).
bool CrearVolumenImagen(const QString& ruta);
bool CrearVolumenImagen(const QString& ruta, const QString& identidad);

// The image folder with one trailing separator; the program's own folder when no image folder
// is known.
QString RutaVolumenes();

// The full path of the file the name stands for in the folder, whatever its letter case; the
// path as given when no such file exists.
QString LocalizarVolumen(const QString& ruta);

// The file name (no folder) of the volume to write into. With ComprobarLimite, a current
// volume at or above the size limit is rolled over to the next number under the write lock of
// the main database: the number is read again under the lock, so two workstations reaching the
// limit together create one volume, and the number moves on only once its file exists. A lock
// held by another workstation, or a next volume that cannot be created, leaves this save in the
// current volume; for the second, *aviso (when given) is set and the reason recorded, to be
// shown after the save.
// "" on failure (the current volume's file is missing, the number is out of range, the engine
// failed) with the error left for the caller's MostrarErrores: in the shared connection's list
// or as the current run-time error.
// When the caller already holds the main database's write lock (a transaction on Conexion), the
// roll-over runs inside it and is made durable by the caller's commit.
QString VolumenActual(bool ComprobarLimite, bool* aviso = nullptr);

// Takes the pessimistic lock that guards the row of the current-volume number: the write lock
// of the connection. False with the errors cleared when another workstation holds it
// (HayBloqueo; *ajeno is then true); false with the error recorded for any other failure.
bool BloquearRegistro(bd::Conexion& conexion, bool* ajeno = nullptr);

// Stores the file FicheroImagen as the image of the document in the volume VolumenActual(Alta)
// chooses, replacing the document's row there if it has one. True when stored, with NombreBDD
// set to the volume's file name. The row is written in one transaction: a store that fails
// leaves the volume's earlier content for the document. False for an empty FicheroImagen, and
// with the error recorded for any failure. *aviso as VolumenActual sets it: stored, but the
// series could not move on.
bool GrabarImagen(const QString& IdDocumento, QString& NombreBDD, bool Alta,
                  const QString& FicheroImagen, bool* aviso = nullptr);

// The pages a document may have: the text search keys a page in ten bits.
constexpr int PaginasMaximas = 1023;

// A document of several pages: page n is the row with idimagen n, and every page of a document
// is in the one volume its BaseDocumento names. Stores the files, in order, as pages 1..n of
// the document in the volume VolumenActual(Alta) chooses (so a roll-over happens before the
// first page, never between two), and removes the document's rows above n there; all in one
// transaction, so a store that fails leaves the volume's earlier rows for the document. As
// GrabarImagen otherwise; false for no file or more than PaginasMaximas. The pages' hashes
// (data/HuellasImagenes.h) are written on the shared connection: inside its transaction when
// the caller holds one (a save), before the volume's commit, and a failure there fails the
// store; without one, after the commit and only as far as the main database lets them (a hash
// left from the page before shows in the check as an altered page).
bool GrabarPaginas(const QString& IdDocumento, QString& NombreBDD, bool Alta,
                   const QStringList& FicherosPaginas, bool* aviso = nullptr);

// How many pages the document has in the database at the full path NomBDD: 0 with no row, -1
// when the database cannot be read. Records no error.
int ContarPaginas(const QString& IdDocumento, const QString& NomBDD);

// Reads the document's image out of the database at the full path NomBDD into FicheroImgTemp
// and, unless SinCargar, hands that file to the viewer. True when the document has a row there.
// No row: false, and the temporary file is left as it was. A database that cannot be read
// (missing, wrong password, not a database, a row unreadable or damaged): false, and the viewer
// shows "Imatge NO DISPONIBLE" instead of an error box. A server's value that does not open
// (LecturaImagen::Danada): false, and the viewer says the page is damaged. The viewer may be
// null.
// `pagina`: the page's number, from 1.
bool LoadImagen(const QString& IdDocumento, const QString& NomBDD, bool SinCargar,
                VisorImagen* visor, int pagina = 1);

// How reading an image out of a volume ended.
enum class LecturaImagen {
  Leida,         // the bytes are the image (empty for a row without one)
  SinFila,       // the volume has no row for the document
  NoDisponible,  // the volume cannot be read: missing, wrong password, not a volume, damaged
  Danada,        // on a server, the row's value does not open as this page's: moved to
                 // another row, altered, sealed under a key not known, or in the clear in an
                 // archive with a key of its own (data/ValoresSellados.h); never shown
  Ajena,         // the file carries another archive's identity (volumes/IdentidadArchivo.h):
                 // its pages are that archive's documents, never shown as this one's
};
// Reads the document's image out of the database at the full path NomBDD into `datos`, in one
// buffer, without any file: what showing a document needs. *sello (when given) gets the stamp
// of the volume the bytes came from; while SelloVolumen(NomBDD) gives the same stamp, the bytes
// are still the document's image. Safe on any thread. Records no error.
// `pagina` is the page's number, from 1.
LecturaImagen LeerImagen(const QString& IdDocumento, const QString& NomBDD, QByteArray& datos,
                         bd::Sello* sello = nullptr, int pagina = 1);
// Replaces FicheroImgTemp with the bytes of an image read out of a volume (for printing and
// export). False when it cannot be written; the earlier file is then left as it was.
bool EscribirImagenTemporal(const QByteArray& datos);
// The stamp of the volume at the full path NomBDD as it is now; invalid when it cannot be read.
bd::Sello SelloVolumen(const QString& NomBDD);
// Closes the volumes this process keeps open for reading: when the reading is over, and before
// this process replaces a volume's file.
void SoltarVolumenes();
// Deletes the document's row from the database at the full path NomBDD. True when the delete
// ran (also when there was no row); false with the error recorded.
bool BorrarImagenBDD(const QString& IdDocumento, const QString& NomBDD);

// "Imagen" + n + ".mdb".
QString NombreVolumen(qint32 numero);

// Highest volume number: the numbers are 16-bit values.
constexpr qint32 VolumenMaximo = 32767;

// The failure of a volume's or a transfer file's own connection as the current run-time
// error: the ways an open fails in the user's words, any other failure with the engine's own
// number and text after the file's name.
void PonerErrorFichero(const QList<bd::ErrorMotor>& errores, bd::Apertura apertura,
                       const QString& ruta);

// Seals every image of one volume's table on the server again under `nueva`: what the change of
// the archive's key does to a server's volumes. Each value is read with whichever known key
// opens it (platform/db/ClaveCifrado.h: the current key and the earlier ones must be known); a
// value already under `nueva` is passed over, so a second run after a stop or a failure only
// does what is left. A value in the clear is sealed too when `claroAdmitido` (an archive
// getting its first key of its own); otherwise, as a value that opens with no known key, it is
// left as it is and counted in *danados (when given): the archive's check reports it.
// The work goes in batches, each in its own transaction on `volumen` (which must have none
// open), with `aviso` told after each; answering false stops it after that batch. True when
// every value is done; false when stopped (the error list empty) or on a failure (the error in
// `volumen`'s list; the batches before it stay done).
bool ResellarVolumenServidor(bd::Conexion& volumen, const bd::cifrado::Llave& nueva,
                             const AvisoResellado& aviso = {}, bool claroAdmitido = false,
                             qint64* danados = nullptr);
