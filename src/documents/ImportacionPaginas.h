#pragma once
// Pages of a document taken from files: PDF documents (every page), TIFF images (every page),
// PNG and JPEG images, in the order the files are given. Each page is written as it is made
// into a file of its own in a folder the caller gives, so that only about one page is in memory
// at a time, however long the files are.
//
// How a page is stored:
// - a JPEG file goes in byte for byte, once it is checked to be a whole JPEG;
// - a page of one bit per dot (pure black and white: a fax, a line-art scan) as a 1-bit PNG,
//   which keeps it exact and small;
// - any other page as a JPEG of quality CalidadPaginas, in grey when the page has no colour.
//   Transparency is laid on white paper; 16-bit samples are brought to 8 bits.
// - a PDF page is drawn at 300 dpi; when it carries text of its own, that text and the place of
//   its words on the drawn page come with it, so that the text search finds the page without
//   recognising it.
// That is how pages were stored before the files themselves were kept. Now every file taken is
// kept whole as the document's original (volumes/OriginalesDocumento.h), and each of its pages
// is a reference to it: nothing is drawn at import. The file is still read through (every TIFF
// and PNG page decoded, a JPEG checked whole, a PDF's pages measured and their text taken) so
// that a damaged file is refused now rather than found when shown.
//
// Limits, checked before anything is decoded: a page of more than PixelesMaximosPagina dots is
// refused (an image's header, a PDF page's size at 300 dpi), as is a JPEG file larger than
// BytesMaximosJpeg; a document holds at most PaginasMaximas pages (volumes/VolumenesImagen.h).
//
// Nothing here opens a window: the result says what failed, where, and TextoFalloImportacion
// puts it in the user's words.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

struct PaginaNueva {
  QString Fichero;      // the page's stored bytes in the caller's folder: a reference to its
                        // original (volumes/OriginalesDocumento.h) for an imported file
  QString Texto;        // the page's own text (a PDF page), "" when none
  QByteArray Palabras;  // CodificarPalabras of that text's words on the page image; empty when none
};

// The JPEG quality of a page that is not a JPEG file already. Above the scanner's 70: an
// imported page is often born digital, with sharp letters and thin lines that lower qualities
// ring around.
constexpr int CalidadPaginas = 85;
// Resolution of a PDF page drawn into an image.
constexpr int PppPaginasPdf = 300;
// The largest page, in dots: an A3 page at 600 dpi is 70 million, A4 at 600 dpi 35 million.
// Up to this a page's 8-bit colour image stays within 256 MB.
constexpr qint64 PixelesMaximosPagina = 64'000'000;
// The largest JPEG file taken (it is read whole to be checked and copied).
constexpr qint64 BytesMaximosJpeg = 256LL * 1024 * 1024;

enum class FalloImportacion {
  Ninguno,
  NoLegible,          // the file cannot be opened
  FormatoDesconocido, // neither a PDF nor a TIFF, PNG or JPEG image
  PdfDanado,          // a PDF too damaged to be read
  PdfConClave,        // a PDF that needs a password to be opened
  PaginaDanada,       // a page (or the file of an image) is damaged or incomplete
  PaginaNoAdmitida,   // a page whose kind of image cannot be read
  PaginaEnorme,       // a page above PixelesMaximosPagina, or a JPEG file above its limit
  DemasiadasPaginas,  // the page would be the document's 1024th; for a PDF or a TIFF told
                      // before any page is read, with PaginasFichero set
  OriginalEnorme,     // a file larger than one image volume takes (Tamano in Bytes)
  NoEscrito,          // the page could not be written into the folder
  Parado,             // stopped when asked to
};

struct ResultadoImportacion {
  // The pages made, in order, their files in the folder. After a failure: the pages made before
  // it (the caller keeps or deletes them); after a stop: none, their files deleted.
  QList<PaginaNueva> Paginas;
  FalloImportacion Fallo = FalloImportacion::Ninguno;
  QString Fichero;  // the file the failure is in
  int Pagina = 0;   // its page, counted from 1; 0 when the failure is of the whole file
  QSize Tamano;     // the size of a page refused as too large
  QString Detalle;  // the system's own words, for a write that failed
  int PaginasFichero = 0;  // the pages of the file refused for having too many
  int Sitio = 0;           // the pages the document still had room for then
  qint64 Bytes = 0;        // the size of a file refused as too large
};

// How the files are taken.
struct OpcionesImportacion {
  // A PDF or TIFF with more pages than the document has room for gives its first pages, as
  // many as fit, instead of being refused.
  bool Recortar = false;
  // The password of an encrypted PDF, by its path. It is never stored: the session keeps it in
  // memory to draw the pages (ClaveOriginal).
  QHash<QString, QByteArray> Claves;
  // The largest file taken (what one image volume holds); 0 for no bound.
  qint64 BytesMaximos = 0;
};

// Where the work is, for a progress line: file `Fichero` of `Ficheros` (from 1), named
// `Nombre`, page `Pagina` of `Paginas` of that file done (Paginas 0 while it is being opened).
struct AvanceImportacion {
  int Fichero = 0;
  int Ficheros = 0;
  QString Nombre;
  int Pagina = 0;
  int Paginas = 0;
};
// Called on the thread that runs the import, before each file and after each page; false stops
// the import.
using SeguirImportacion = std::function<bool(const AvanceImportacion&)>;

// Turns the files into pages written into `carpeta` (which must exist) for a document that has
// `existentes` pages already. The pages of a PDF are drawn by as many threads as the processor
// has cores (two at most), each with the file opened on its own.
ResultadoImportacion ImportarFicheros(const QStringList& ficheros, const QString& carpeta,
                                      int existentes, const SeguirImportacion& seguir = {},
                                      const OpcionesImportacion& opciones = {});

// The failure in the user's words, naming the file and the page: one of the catalogue's
// (101, 70) to (101, 78). "" for Ninguno and Parado.
QString TextoFalloImportacion(const ResultadoImportacion& resultado);

// Deletes the pages' files.
void BorrarPaginas(const QList<PaginaNueva>& paginas);

// The file dialog's filter of the formats taken: (101, 80) and the patterns.
QString FiltroImportacion();
