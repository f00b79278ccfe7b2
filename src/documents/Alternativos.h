#pragma once
// Where a document's stored image lies, and its export to a file.
//
// A document's BaseDocumento names a volume of the image folder, or "$$$" followed by the name
// of a transfer file: an alternative document, whose image was moved to a file in the volume
// format meant to be burnt on a CD-ROM. That file is read at the root of the drive the CDROM
// setting names; the user is asked to insert the disc when it is not there.

#include <QString>
#include <QStringList>
#include <functional>

#include "volumes/SoportesTraspaso.h"

class QWidget;
class VisorImagen;

// Full path of the database that holds the image of a document with that BaseDocumento: the
// volume in the image folder, or the transfer file at the root of the CD-ROM drive. For an
// alternative document whose file is not there the insert-disc message is shown and the path
// is given all the same, so that the caller's attempt to open it fails in its usual way. Empty
// when no drive is known for an alternative document, or when the name is no plain file name
// (a name that would reach outside its folder).
//
// With `pantalla`, the screen that shows the document: a file asked for once is not asked for
// again on that screen while it is open. The question offers "Buscar..." to point at the file
// elsewhere (a copy on another medium or folder, remembered for the next time) and a retry
// once the medium is in.
QString DocAlternativo(const QString& BaseDoc, QWidget* pantalla = nullptr);



// How many pages the document has where its BaseDocumento says, without asking for a disc: 0
// without an image, -1 when it cannot be known now.
int PaginasDocumento(qint64 IdDocumento, const QString& BaseDocumento);

// True when a file of that path exists. A drive without its disc counts as a missing file; a
// folder that cannot be read is reported and counts as missing.
bool DocAltPreparado(const QString& NomDoc);

// The root of the medium alternative documents are read from (the CDROM setting); empty when
// none is known. A removable medium that is not at its stored root but is mounted elsewhere
// under its stored label is found there. When the setting is missing, the last CD-ROM drive of
// the system is taken and kept as the setting.
QString UnidadCDROM();

// Exports the stored image of the document (not an image loaded or scanned but not yet
// saved) to a file the user chooses: a JPEG file with the bytes as they were stored, or a
// searchable PDF of the page (SacarPdfBuscable), written whole or not at all. BaseDocActual is
// the document's BaseDocumento; the viewer, when given, shows "Imatge NO DISPONIBLE" for an
// image that cannot be read. Every outcome is told to the user: "Procès finalitzat amb èxit",
// "Procès abortat" (no image, no file chosen, the PDF stopped), or the error. True when the
// file was written.
// `pagina` (from 1) is the page exported as an image or searchable PDF. With `paginas` (the
// files of every page, in order, asked for only when chosen; an empty list when they could
// not be had, already reported) the dialog also offers the whole document as one PDF
// (SacarPdfPaginas), with the words of each page from `palabras` when given.
bool SacarAFichero(const QString& IdDocumento, const QString& BaseDocActual,
                   QWidget* ventana = nullptr, VisorImagen* visor = nullptr, int pagina = 1,
                   const std::function<QStringList()>& paginas = {},
                   const std::function<QList<QByteArray>()>& palabras = {});

// Writes the bytes of the file Origen into Destino, replacing it only once the copy is
// complete. False with the current run-time error set (not shown) on failure.
bool CopiarFichero(const QString& Origen, const QString& Destino);
