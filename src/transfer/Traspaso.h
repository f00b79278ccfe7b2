#pragma once
// Moving documents' images out of the image volumes into a stand-alone file for a CD-ROM.
//
// The move is made in two passes so that no image is ever lost. The first pass copies each
// document's row from its volume into the new file and changes nothing in the archive. The
// second pass handles only the documents the first pass copied: for each it first writes the
// marker "$$$" + file name into BaseDocumento and only after that commit removes the row from
// the volume. A failure between the two leaves an unreferenced row in the volume, never a
// document whose volume lacks its image.
//
// Another workstation may give a document a new image between the passes, and it usually
// lands in the same volume, in place of the row that was copied. So the first pass takes a
// fingerprint of each document's rows, and the second pass marks a document only while its rows
// are still the ones copied and BaseDocumento still names their volume, and deletes its rows
// only while it still carries the marker; both checks run under the main database's write
// lock, which every image store holds until the document's row is written. The rows are known
// to be the ones copied without reading them again while nobody has written to their volume
// since the copy read them (the engine's data version of the connection the copy read them
// through, kept open for that, with the file still the one at the volume's path); otherwise
// they are read and their fingerprint compared.
//
// Failures are recorded for MostrarErrores (the current run-time error or the shared
// connection's errors); the caller shows them.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "transfer/SeleccionDocumentos.h"

// Prefix of BaseDocumento for a document whose image is on a CD-ROM file.
inline const QString MarcaCDROM = QStringLiteral("$$$");
// BaseDocumento holds at most this many characters.
constexpr int LongitudBaseDocumento = 100;

// The characters of the path after its last separator ("/" or the platform's); "" for "".
QString NombreFichero(const QString& Ruta);

// "" when a transfer file may be written at the path; otherwise the user's text saying why
// not: the path is the main database, an image volume or a scratch file of the image folder,
// whose contents creating the transfer file would destroy, or its name does not fit into
// BaseDocumento after the marker, or the name is still the marker of documents moved earlier
// (two discs with one file name cannot be told apart when the images are read back), or the
// file exists and holds images, which creating the transfer file would destroy.
QString ComprobarDestinoTraspaso(const QString& ruta);

// The name the next transfer file is offered under: "CD" and a number of at least three
// digits, ".MDB", one above the highest any document's marker carries and not yet a file in
// the folder ("" for no folder).
QString NombreTraspasoSiguiente(const QString& carpeta);

namespace bd {
class Conexion;
}

// A document to move, as the selection found it.
struct DocumentoTraspaso {
  qint64 IdDocumento = 0;
  QString BaseDocumento;  // as read: the volume's file name
  QString RutaVolumen;    // the volume's full path, found without regard to letter case
  QByteArray Huella;      // set by the copy: fingerprint of the rows it copied
  // Set by the copy: the connection it read the rows through, open until the second pass ends,
  // and that connection's data version as it read them.
  std::shared_ptr<bd::Conexion> Origen;
  qint64 VersionOrigen = -1;
};

// The documents that meet the conditions and are not yet on a CD-ROM, in ascending code
// order, with no row limit and whether or not their category exists. False when the engine
// failed (errors in the shared connection's list).
bool DocumentosATraspasar(const CondicionSql& condiciones, QList<DocumentoTraspaso>& documentos);

// What the passes are doing, for the progress display.
enum class FaseTraspaso { Copiando, Apuntando };
// Called with the document in hand. During the copy, answering false stops the transfer
// before anything in the archive has changed; during the second pass the answer is ignored.
// It is never called while the main database's write lock is held, so it may let window
// events run.
using AvisoTraspaso = std::function<bool(FaseTraspaso fase, qint64 IdDocumento)>;

enum class EstadoCopia {
  Copiado,  // every document is in the new file
  Fallo,    // a document could not be copied: Fallido names it, the error is recorded
  Error,    // the new file could not be opened or written as a whole: the error is recorded
  Parado,   // the user stopped it
};

struct ResultadoCopia {
  EstadoCopia Estado = EstadoCopia::Error;
  qint64 Fallido = 0;  // code of the document that could not be copied
};

// The first pass: copies each document's rows from its volume into the transfer file at the
// path (already created, empty). The file receives all rows in one transaction; when the pass
// does not end with Copiado the file is left without rows. Nothing in the archive changes.
// On Copiado each document's Huella holds the fingerprint of what was copied, and Origen the
// volume's connection the second pass checks it through.
ResultadoCopia CopiarDocumentos(QList<DocumentoTraspaso>& documentos,
                                const QString& rutaDestino, const AvisoTraspaso& aviso = {});

struct ResultadoApunte {
  int Movidos = 0;     // documents now marked and, as far as possible, gone from their volume
  bool Error = false;  // the pass stopped on an error, which is recorded
};

// The second pass, over the documents the first pass copied: marks each one "$$$" + NewRutaBDD
// in the main database, then removes its rows from its volume. A document whose BaseDocumento
// or whose image changed (or that was deleted) since it was copied stops the pass, as does any
// engine failure; the documents before it are moved, it and the rest stay in their volumes. A
// document given a new image after it was marked keeps that image: its rows are not deleted.
ResultadoApunte ApuntaNewBDD(const QList<DocumentoTraspaso>& copiados, const QString& NewRutaBDD,
                             const AvisoTraspaso& aviso = {});
