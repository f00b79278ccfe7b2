#pragma once
// The one place where a page's stored bytes become a picture: every reader of a page (the
// viewer, the page strip, the preloader, printing, recognition, the exports) decodes through
// here, so that all of them see the same page.
//
// - The rotation a file asks for (a camera's EXIF orientation) is applied: the picture is the
//   page as it is meant to be seen. The stored bytes are never changed.
// - The toolkit's image reader refuses by default any picture above 128 MB of memory, below the
//   program's own bound on a page (PixelesMaximosImagen dots, 4 bytes each); the reader is given
//   that bound instead, once for the process.
// - The page's true resolution is given with it (ResolucionPagina): the one its file states, or
//   the one a page drawn at 300 dpi by an older version should have stated (see there).
//
// Nothing here opens a window. Safe on any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

// The largest page the program keeps, in dots: an A3 page at 600 dpi is 70 million, A4 at 600
// dpi 35 million. Its 8-bit colour picture stays within BytesMaximosImagen.
constexpr qint64 PixelesMaximosImagen = 64'000'000;
// The memory a decoded page may take: the image reader's allocation limit.
constexpr int MegasMaximosImagen = 256;

// Resolutions outside these bounds are taken as not stated (a missing field, nonsense).
constexpr double PppMinimoPagina = 50;
constexpr double PppMaximoPagina = 2400;
// The resolution pages drawn from a PDF have always been drawn at.
constexpr double PppDibujoPdf = 300;

enum class EstadoImagenPagina {
  Correcta,
  NoEsImagen,  // no picture format this program reads, or a header that makes no sense
  Danada,      // the picture's data is broken or cut short
  Enorme,      // more than PixelesMaximosImagen dots
};

// What the header of a page's bytes says, nothing decoded.
struct CabeceraPagina {
  EstadoImagenPagina Estado = EstadoImagenPagina::NoEsImagen;
  QSize Tamano;            // in dots, as the page is seen (its rotation applied)
  QSize TamanoGuardado;    // in dots, as the bytes hold it (before the rotation)
  QByteArray Formato;      // "jpeg", "png", "tiff"...
  double PppDeclarada = 0; // the horizontal resolution the file states; 0 when none
  double Ppp = 0;          // the page's true resolution (ResolucionPagina); 0 when unknown
  // The turn and mirroring the file asks for, as the toolkit's QImageIOHandler::Transformations
  // (0: as stored). Applied first the mirrorings, then a quarter turn clockwise.
  int Transformacion = 0;
  bool Gira90 = false;     // the rotation swaps width and height
};

// Reads the header only.
CabeceraPagina LeerCabeceraPagina(const QByteArray& datos);

struct ImagenPagina {
  EstadoImagenPagina Estado = EstadoImagenPagina::NoEsImagen;
  QImage Imagen;           // as the page is seen; its dots per metre say the resolution
  CabeceraPagina Cabecera; // of the whole page (Imagen may be smaller when asked)
};

// Decodes the page. With `caja` not empty, the picture comes at most that large, its shape kept
// (a JPEG is decoded straight to that size: a 300 dpi page is never held whole). The picture's
// dots per metre are set to its true resolution, scaled with it, when it is known.
ImagenPagina LeerImagenPagina(const QByteArray& datos, const QSize& caja = {});
// The same, from a file; Danada when the file cannot be read.
ImagenPagina LeerImagenPaginaFichero(const QString& ruta, const QSize& caja = {});
CabeceraPagina LeerCabeceraPaginaFichero(const QString& ruta);

// The page's true resolution from what its file states. A stated resolution within bounds is
// the page's, with one exception: pages drawn from a PDF at 300 dpi by earlier versions went
// into JPEGs that say the toolkit's default, 96 dpi (or nothing). A page whose stated
// resolution is 96 or less, or none, and which at that resolution would be larger than any
// paper (above 18 inches on its long side: A3 and tabloid are 16.5 and 17), is taken at 300 dpi
// when that makes it a common paper size (A5, A4, A3, letter, legal, tabloid, either way, within
// 3%); otherwise the stated resolution holds. A picture that states none is taken at 300 dpi on
// the same condition, and is otherwise of unknown resolution (0): it is fitted to an A4 sheet.
double ResolucionPagina(const QSize& tamano, double declarada);

// The sheet a page is printed or exported on, in points (1/72 inch): its size at its true
// resolution, or, when that is unknown (0), an A4 sheet turned the page's way.
QSizeF HojaPagina(const QSize& tamano, double ppp);

// Sets the image reader's allocation limit to the program's bound. LeerImagenPagina does it;
// code that still reads pictures with the toolkit directly calls this first.
void PrepararLectorImagenes();
