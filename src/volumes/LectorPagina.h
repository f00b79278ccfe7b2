#pragma once
// The one door through which a page's picture is had, whatever the page is: the stored bytes of
// a page (a picture, JPEG or PNG, as scanned or stored before originals were kept; or a
// reference to an original, volumes/OriginalesDocumento.h) in, a picture at the size or the
// resolution the use needs out. The viewer, the page strip, the preloader, printing,
// recognition and export all read pages through it, so that what a page looks like is decided
// in one place.
//
// A page of a PDF original is drawn by the PDF library at the resolution asked for; a page of
// an image original (TIFF, PNG, JPEG) is decoded from the original's bytes, scaled as it is
// read. A PDF page's own size, for whoever fits it to a box, is its size at PppOriginalPdf.
//
// One reader is used by one thread at a time; readers on several threads at once are fine.
// Nothing here opens a window.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>

#include "volumes/OriginalesDocumento.h"

enum class EstadoPagina {
  Correcta,
  Danada,        // the picture or the original does not decode (damaged, cut short)
  NoDisponible,  // the original cannot be had now: its volume or file cannot be read
  ConClave,      // a PDF original that needs its password (ClaveOriginal) to be drawn
  NoAdmitida,    // a kind of picture this reader does not draw
};

// The resolution at which a PDF page counts as a picture of its own size: that of pages drawn
// for recognition and printing.
constexpr double PppOriginalPdf = 300;

// Closes the PDF originals kept open for drawing (OlvidarOriginales does it too).
void OlvidarPdfAbiertos();

class LectorPagina {
 public:
  // `datos`: the page's stored bytes, as LeerImagen gives them.
  explicit LectorPagina(const QByteArray& datos);
  ~LectorPagina();
  LectorPagina(const LectorPagina&) = delete;
  LectorPagina& operator=(const LectorPagina&) = delete;

  bool EsOriginal() const { return m_esOriginal; }
  // The original the page comes from (when EsOriginal).
  const ReferenciaOriginal& Referencia() const { return m_referencia; }
  // Whether the page is drawn from a PDF.
  bool EsPdf() const;

  // The page's own size in pixels; empty when it cannot be read (Estado says why).
  QSize Tamano();
  // The page drawn at `dibujo` pixels (its own size when empty), on white; null when it cannot
  // be read (Estado says why).
  QImage Leer(const QSize& dibujo = {});
  // The page at `ppp` dots per inch: a PDF page drawn at that resolution; a picture at its own
  // size, the resolution it was made at.
  QImage LeerResolucion(double ppp);
  EstadoPagina Estado() const { return m_estado; }
  // The page's true resolution in dots per inch (ResolucionPagina, platform/ImagenPagina.h):
  // PppOriginalPdf for a PDF page; 0 when the picture's is unknown (it is then fitted to A4).
  // Leer's pictures state it in their dots per metre.
  double Ppp();

  // The bytes a picture page decodes from: the page's own, or an image original's; empty for a
  // PDF page. For a JPEG check or an export of what is stored.
  QByteArray DatosImagen();

 private:
  bool Preparar();
  QImage DibujarPdf(double ppp, const QSize& dibujo);

  QByteArray m_datos;
  bool m_esOriginal = false;
  bool m_preparado = false;
  ReferenciaOriginal m_referencia;
  EstadoPagina m_estado = EstadoPagina::Correcta;
  QByteArray m_bytes;  // the picture's bytes (a page's, or an image original's)
  QSize m_tamano;
  double m_ppp = 0;
  struct Pdf;
  std::unique_ptr<Pdf> m_pdf;
};
