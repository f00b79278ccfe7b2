#pragma once
// The document screen's image viewer: the picture box "Imagen" with the vertical scroll bar
// "ScrollVert" at its right. The image is fitted to the box's width and scrolled vertically;
// there is no zoom. In place of an image the box can show a text in large bold letters ("Imatge
// NO DISPONIBLE").
//
// Sizes follow the screen's design units: twips, 15 to a pixel. A picture's own size is taken
// in hundredths of a millimetre at the screen's 96 dots per inch, whatever the file says.
//
// The box keeps only a copy of the image at the size it is drawn, decoded straight to that size;
// the file of the full image stays named by RutaImagen() for printing and export.

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "documents/TiraPaginas.h"
#include "printing/Impresora.h"
#include "volumes/LectorPagina.h"
#include "volumes/VolumenesImagen.h"

class QHBoxLayout;
class QLabel;
class QPainter;
class QScrollBar;
class QToolButton;
class CajaImagen;

// The viewer's place on the document screen at design size (pixels): the picture box at left
// 105, top 1275, 8925 x 3975 twips and the scroll bar of 225 x 4005 twips at left 9060.
inline constexpr QRect GeometriaVisorDiseno{7, 85, 612, 267};
// The line (twips) below which the document screen's controls follow the window's growth.
constexpr qint32 LineaCrecimiento = 1255;

// The size, in twips, at which a picture is drawn.
struct EncajeImagen {
  qint32 Ancho = 0;
  qint32 Alto = 0;
};

// A picture's own size in hundredths of a millimetre, at 96 dots per inch.
QSizeF TamanoHimetrico(const QSize& pixeles);

// The fitting rule. r = own width / box width (single precision). r >= 1: drawn at the box's
// width, height own height / r. r < 1: drawn at its own width and height taken as twips, so a
// narrow picture is drawn larger than its pixels, never stretched to the box.
EncajeImagen CalcularEncaje(double anchoHimetrico, double altoHimetrico, qint32 anchoCaja);

// The scroll bar for a picture drawn `altoImagen` twips high in a box `altoCaja` high: value and
// minimum 1, maximum 1 when the picture fits, else the height hidden; small and large change a
// third of the picture. False when a value does not fit the bar's 16 bits.
struct RangoDesplazamiento {
  int Minimo = 1;
  int Maximo = 1;
  int Paso = 1;
};
bool CalcularDesplazamiento(qint32 altoImagen, qint32 altoCaja, RangoDesplazamiento& rango);

// A picture decoded and fitted for the box, ready to be drawn: what CargarImagen makes of a
// file's bytes. It can be made on any thread, ahead of time.
struct ImagenPreparada {
  bool Correcta = false;
  int NumeroError = 0;   // when not correct: the run-time error to report (0: none of its own)
  QString TextoError;
  QImage Imagen;         // at the size it is drawn
  QSize Propio;          // the picture's own size in pixels
  EncajeImagen Encaje;
  RangoDesplazamiento Rango;
  QSize Caja;            // the box, in twips, it was fitted to
  qreal Escala = 1;      // the screen's device pixel ratio it was made for
  bool Original = false;  // a page of an original (volumes/OriginalesDocumento.h)
  EstadoPagina Estado = EstadoPagina::Correcta;  // why a page of an original was not drawn
};

// Decodes the bytes of a picture (named `ruta` in messages) fitted to a box of `caja` twips on a
// screen of that device pixel ratio. Records nothing: the result says what went wrong.
ImagenPreparada PrepararImagen(const QByteArray& datos, const QString& ruta, const QSize& caja,
                               qreal escala);

class VisorDocumento : public QWidget, public VisorImagen {
  Q_OBJECT
 public:
  explicit VisorDocumento(QWidget* parent = nullptr);
  ~VisorDocumento() override;

  // Loads the file and draws it fitted to the box, scrolled to the top. True when drawn. A file
  // that is missing, unreadable, no picture, a JPEG cut short, or a picture too tall for the
  // scroll bar: the cause is reported through MostrarErrores, the box shows the catalogue's
  // "Imatge NO DISPONIBLE" and the result is false.
  bool CargarImagen(const QString& Ruta) override;
  // The same for the bytes of a picture; RutaImagen() becomes `ruta`, the file the picture is
  // in or will be written to when printing or export needs it.
  bool CargarDatos(const QByteArray& datos, const QString& ruta);
  // Draws a picture prepared ahead for this box; false (and nothing drawn) when it was prepared
  // for another box size or screen. A picture that failed is reported as CargarImagen does.
  bool MostrarPreparada(ImagenPreparada preparada, const QString& ruta);
  // Whether a picture prepared for that box and screen can be drawn here as it is.
  bool SirvePreparada(const ImagenPreparada& preparada) const;
  // The code of the document whose pages are shown: a page of an original that cannot be drawn
  // is told in the box by the document's code and the page's number, and the other pages are
  // still shown.
  void PonerDocumento(const QString& codigo) { m_documento = codigo; }
  // Clears the box and writes the text centred in it, size 25 bold.
  void TextoImagen(const QString& Texto) override;
  // Clears the box: no picture, no text, nothing to scroll.
  void BorrarImagen();

  // Whether a picture of that many pixels can be drawn in the box as it is now. When not, the
  // overflow is the current run-time error, ready for MostrarErrores.
  bool CabeImagen(const QSize& pixeles) const;

  // The file of the image drawn; "" when the box shows no image.
  QString RutaImagen() const { return m_ruta; }
  // The full image's size in pixels; empty when the box shows no image.
  QSize TamanoImagen() const { return m_tamano; }
  bool HayImagen() const { return !m_ruta.isEmpty(); }
  // The text shown in place of an image; "" when none.
  QString Texto() const { return m_texto; }

  // The size of the copy the box holds, in pixels: the image as drawn, not the file's.
  QSize TamanoDibujo() const;

  // The drawn size of the image, in twips.
  qint32 AnchoImagen() const { return m_encaje.Ancho; }
  qint32 AltoImagen() const { return m_encaje.Alto; }
  // The size of the picture box inside its frame, in twips: what the picture is fitted to.
  QSize TamanoCaja() const;

  // Translucent boxes over places of the picture (the words a search found), given in the
  // pixels of a copy of the picture `base` pixels in size. Until the next picture is shown;
  // none when empty.
  void PonerResaltado(const QList<QRect>& cajas, const QSize& base);
  const QList<QRect>& Resaltado() const { return m_resaltado; }

  // Twips of the picture hidden above the box.
  int Posicion() const;
  void PonerPosicion(int valor);

  // The pages of a document of several pages: the strip of their pictures at the left of the
  // box (with more than one page) and the bar of pages below it ("Pàgina n de m", previous and
  // next, and the buttons the screen adds), shown when `barra` or with more than one page. A
  // one-page document shows neither: its box is as it always was. `actual` from 0.
  void PonerPaginas(int total, int actual, bool barra, FuenteMiniatura fuente);
  // The page shown changed, the pages did not.
  void MarcarPagina(int actual);
  int TotalPaginas() const { return m_totalPaginas; }
  int PaginaActual() const { return m_paginaActual; }
  // The bar's layout, for the screen's own buttons at its right.
  QHBoxLayout* FilaBarra() const { return m_filaBarra; }
  QWidget* BarraPaginas() const { return m_barra; }
  TiraPaginas* Tira() const { return m_tira; }

 signals:
  // The user asked for the page (from 0): a button of the bar or a picture of the strip.
  void PaginaPedida(int pagina);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  friend class CajaImagen;
  void Colocar();
  void Reencajar();
  bool Fallar(int numero, const QString& descripcion);
  void DesplazarRueda(int angulo);
  void Dibujar(QPainter& p, const QRect& caja) const;

  QRect RectCaja() const;

  CajaImagen* m_caja;
  QScrollBar* m_scroll;
  TiraPaginas* m_tira;
  QWidget* m_barra;
  QHBoxLayout* m_filaBarra;
  QToolButton* m_bAnterior;
  QToolButton* m_bSiguiente;
  QLabel* m_nPagina;
  int m_totalPaginas = 0;
  int m_paginaActual = 0;
  bool m_conBarra = false;
  QPixmap m_copia;  // the image at its drawn size
  QString m_ruta;
  QSize m_tamano;
  EncajeImagen m_encaje;
  QString m_texto;
  QList<QRect> m_resaltado;
  QSize m_baseResaltado;
  QString m_documento;
};

// Moves the controls of the window as it grows from (AntX, AntY) to (NewX, NewY), all in twips:
// of the controls whose top is at or below LineTop, the picture box (a VisorDocumento, or a
// control named "Imagen") grows by the growth, a scroll bar named "ScrollVert" grows in height
// and moves right, the control named "BSalir" moves down and right, every other one moves down.
// A window that does not grow in both directions keeps its controls where they are.
void AgrandaWindow(QWidget* Vent, qint32 NewX, qint32 NewY, qint32 AntX, qint32 AntY,
                   qint32 LineTop);

// The click of "Esborrar" under the image: only a stored image that is shown (EstadoImagen 1)
// is taken off the box, and EstadoImagen becomes 0. Any other state changes nothing.
void BorrarImagen(VisorDocumento* visor, qint16& EstadoImagen);
