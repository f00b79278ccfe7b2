#pragma once
// A PDF file read page by page: the size of each page, its picture at a chosen resolution and
// the text it carries with the place of every word, behind plain Qt types (the PDF library's
// headers stay in the .cpp).
//
// One DocumentoPdf is used by one thread at a time; threads that render pages of the same file
// at once open a DocumentoPdf each. Nothing here shows anything.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

namespace pdf {

enum class EstadoPdf {
  Correcto,
  NoLegible,  // the file cannot be opened for reading
  Danado,     // not a PDF, or one too damaged to be read
  ConClave,   // the file is encrypted with a password to open it
};

// A word and its box on the page, in points (1/72 inch) from the page's top left corner, as
// the page is shown (its own rotation applied).
struct PalabraPdf {
  QString Texto;
  QRectF Caja;
};

class DocumentoPdf {
 public:
  ~DocumentoPdf();
  DocumentoPdf(const DocumentoPdf&) = delete;
  DocumentoPdf& operator=(const DocumentoPdf&) = delete;

  // Opens the file; null with the reason in *estado when it cannot be read. The file stays
  // open (the library reads pages as they are asked for) until the object goes.
  // `clave`: the password of an encrypted file (its owner's or its user's).
  static std::unique_ptr<DocumentoPdf> Abrir(const QString& ruta, EstadoPdf* estado,
                                             const QByteArray& clave = {});
  // The same for a file's bytes held in memory (a stored original), opened with `clave` when it
  // is encrypted; ConClave when it needs one and `clave` does not open it. The bytes are shared,
  // not copied, and must not change while the object lives.
  static std::unique_ptr<DocumentoPdf> AbrirDatos(const QByteArray& datos, EstadoPdf* estado,
                                                  const QByteArray& clave = {});
  // Whether the file was encrypted (it opened with a password, or with an empty one).
  bool Cifrado() const;

  int Paginas() const;
  // The page's size in points, as it is shown; empty for a page that cannot be read.
  // `pagina` counts from 0.
  QSizeF Tamano(int pagina) const;
  // The page on white at `ppp` dots per inch; null when it cannot be drawn. The caller bounds
  // the size first (Tamano): nothing here refuses a large page.
  QImage Dibujar(int pagina, double ppp) const;
  // The page's own text, in reading order; "" when it has none (a scanned page).
  QString Texto(int pagina) const;
  // The words of the page's text with their boxes.
  QList<PalabraPdf> Palabras(int pagina) const;
  // Both at once, from one reading of the page's text (half the work of Texto and Palabras):
  // the text's lines as the words' lines, words apart where the file puts a space.
  QString TextoYPalabras(int pagina, QList<PalabraPdf>* palabras) const;

 private:
  DocumentoPdf();
  // Takes over the library's document (owned from here on) once it is known to be readable.
  static std::unique_ptr<DocumentoPdf> Envolver(void* abierto, EstadoPdf* estado);
  struct Datos;
  std::unique_ptr<Datos> d;
};

}  // namespace pdf
