#pragma once
// Printing a document: its stored image scaled to fit the page, one page per copy, and a
// three-line header with its code, date, description and category above the image.
//
// Page coordinates follow the old printer object the layout was drawn for: vertical values are
// twips (1/1440 inch) from the top of the printable area; horizontal values are units of which
// the page's full width counts as many as it has twips, spread over the printable width. On a
// page printable to its edges (a PDF file) a unit is a twip.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The document screen's print command (F10): the printer dialog with the header offered and
// ticked, then ImpDocumento with its copies. FicheroImagen is the stored image at full
// resolution (FicheroImgTemp after LoadImagen). True when the document went to the printer or
// the PDF file; false when the dialog was cancelled or printing failed (already reported).
bool RutinaImprimir(const QString& IdDocumento, const QString& FicheroImagen,
                    QWidget* ventana = nullptr);
// The same for a document of several pages: `paginas` gives their files, in order, once the
// dialog is answered (an empty list: they could not be had, already reported).
bool RutinaImprimir(const QString& IdDocumento, const std::function<QStringList()>& paginas,
                    QWidget* ventana = nullptr);

// Prints the image of the file, and the header of the document when Cabecera, NumCopias times
// (0 counts as 1), on the program's current printer. True when printed. An image that fits the
// page only below a tenth of its size shows (101, 54); any other failure is reported through
// MostrarErrores. Either way nothing is printed: a print job is cancelled, a PDF file is left
// as it was.
bool ImpDocumento(qint16 NumCopias, bool Cabecera, const QString& IdDocumento,
                  const QString& FicheroImagen);
// Every page of the document, each copy in page order: each page scaled by the same rule on a
// sheet of its own, the header on the first page of each copy. A page that cannot be read stops
// the print before anything is sent.
bool ImpDocumento(qint16 NumCopias, bool Cabecera, const QString& IdDocumento,
                  const QStringList& FicherosPaginas);

// --- Page geometry, in the units above --------------------------------------------------------

struct EscalaImagen {
  bool Cabe = false;  // some factor from 1.0 down to 0.1 fits
  double Factor = 0;  // the largest such factor, from the series 1.0, 0.975, 0.95 ...
  qint32 Ancho = 0;   // the image's width at that factor, in horizontal units
  qint32 Alto = 0;    // its height, in twips
};

// The largest factor of the series at which the image (its size in twips) fits the available
// width and height; an image is never enlarged.
EscalaImagen BuscarEscala(qint32 AnchoImagen, qint32 AltoImagen, qint32 AnchoDisponible,
                          qint32 AltoDisponible);

// Where the image goes: its top left corner, 0.25 cm from the left and 0.5 cm from the top.
qint32 MargenIzquierdoImagen();
qint32 MargenSuperiorImagen();
// The room for the image on a page: the page's width less 0.5 cm, its height less 1.5 cm.
qint32 AnchoDisponible(qint32 AnchoPagina);
qint32 AltoDisponible(qint32 AltoPagina);

// One item of the header.
struct ElementoCabecera {
  qint32 Linea = 0;      // vertical position of its line, in twips
  QString Texto;         // the text before its mask
  QString Mascara;       // ">" capitals, "0" a whole number, "dd/mm/yyyy" a date
  double X = 0;          // left edge, or right edge when Derecha, in cm
  double Largo = 0;      // the text is cut to this width, in cm
  bool Derecha = false;  // right-aligned at X
  bool Negrita = false;  // labels are bold
};

// What the header shows of a document, as read from the database.
struct DatosCabecera {
  QString IdDocumento;
  QString Fecha;  // dd/mm/yyyy
  QString Descripcion;
  QString IdCategoria;
  QString NombreCategoria;  // "0" when the category has no row
};

// The nine items of the header in their printing order, with the catalogue's labels.
QList<ElementoCabecera> ElementosCabecera(const DatosCabecera& datos);

// The text of a field under a mask.
QString AplicarMascara(const QString& Texto, const QString& Mascara);
// The text without its last characters while it is wider than Largo cm; `ancho` measures a
// text in horizontal units in the current font.
QString AjustaLargo(QString Texto, double Largo,
                    const std::function<double(const QString&)>& ancho);
// Without its last character when that is a comma.
QString QuitaComa(const QString& Numero);
// The left edge, in horizontal units, of an item whose text is `ancho` units wide.
qint32 PosicionTexto(double X, double ancho, bool Derecha);

// The header of the document as read from the main database; false when it has no row (the
// header is then left out) or the read failed (reported).
bool LeerCabecera(const QString& IdDocumento, DatosCabecera& datos);
