#pragma once
// One PDF made of pages of other PDF files, each page taken over as it is (its text, fonts,
// pictures and links), not drawn: what the export of a document whose pages all come from PDF
// originals writes. Behind plain Qt types; the PDF library's headers stay in the .cpp.

#include <QByteArray>
#include <QList>
#include <QString>

namespace pdf {

struct PaginaUnion {
  QByteArray Fichero;  // the whole PDF the page is in (shared between its pages)
  QByteArray Clave;    // its password, when it is encrypted
  int Pagina = 0;      // from 1
};

// The PDF of the pages, in order, as bytes; empty with the library's own words in *error when
// a file does not read or a page is not there. The result carries no encryption of its own.
QByteArray UnirPaginas(const QList<PaginaUnion>& paginas, QString* error);

}  // namespace pdf
