#pragma once
// A document's pages as one PDF file: one image per page, with the page's text (recognised, or
// the page's own) laid unseen over it for a reader to search and copy.
//
// A JPEG page goes in byte for byte (the PDF reader decodes it as the viewer does), so the
// export neither loses quality nor grows; any other page is decoded and stored losslessly, a
// black-and-white one at one bit per pixel. A page is as large as its image at the resolution
// the image states (ResolucionPagina, platform/ImagenPagina.h); without a plausible resolution
// it is fitted to an A4 sheet. A JPEG that asks to be turned (EXIF) is drawn turned.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Called before each page (from 0); false stops the work, and nothing is written.
using AvisoPaginaPdf = std::function<bool(int pagina, int total)>;

enum class ResultadoPdfPaginas {
  Escrito,
  PaginaIlegible,  // *pagina names the page (from 0) that could not be read or decoded
  NoEscrito,       // the file could not be written
  Parado,
};

// Writes the files' images, in order, as the PDF at `destino`, which is replaced only once the
// whole file is written. `palabras` holds, page by page, the words of each page in their stored
// form (CodificarPalabras, data/TextosDocumentos.h); a page without them has no text.
ResultadoPdfPaginas EscribirPdfPaginas(const QStringList& ficheros, const QString& destino,
                                       int* pagina = nullptr, const AvisoPaginaPdf& aviso = {},
                                       const QList<QByteArray>& palabras = {});

class QWidget;

// F11's whole document: the PDF written on a worker thread behind the busy window with Stop,
// then the end told in a message box. True when written.
bool SacarPdfPaginas(const QStringList& ficheros, const QString& destino, QWidget* ventana,
                     const QList<QByteArray>& palabras = {});
