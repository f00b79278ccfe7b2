#pragma once
// Text recognition of a page image with Tesseract, in the office's two languages at once
// (Catalan and Spanish), behind plain Qt types: the recognised text and the place of every word
// on the page, or a PDF of the page whose text a reader can search. A Reconocedor holds the
// engine and its language data; it is used by one thread at a time, and is cheap to use again
// for the next page.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// The largest image recognition takes, in pixels: an A3 page at 600 dpi is 70 million. A larger
// one would take gigabytes to decode and minutes to read.
constexpr qint64 PixelesMaximosReconocimiento = 100'000'000;

struct PalabraReconocida {
  QString Texto;
  QRect Caja;              // in the image's pixels
  float Confianza = 0.0f;  // 0-100, as the engine gives it
};

struct TextoReconocido {
  QString Texto;  // the page's text, lines and paragraphs as recognised
  QList<PalabraReconocida> Palabras;
};

enum class EstadoReconocimiento {
  Hecho,
  SinDatosIdioma,  // the languages' data is not installed: nothing can be recognised
  ImagenInvalida,  // no image, or one the engine cannot take
  Fallido,
  NoEscrito,  // the file could not be written where it was asked for
  Parado,     // stopped when asked to: no text, and nothing written
};

class Reconocedor {
 public:
  Reconocedor();
  ~Reconocedor();
  Reconocedor(const Reconocedor&) = delete;
  Reconocedor& operator=(const Reconocedor&) = delete;

  // Loads the languages ("cat+spa" unless told); false with the reason when their data is
  // missing. Called once; Reconocer calls it when it was not.
  bool Iniciar(QString* error = nullptr, const QString& idiomas = QStringLiteral("cat+spa"));
  // The text of the page. The image is taken as it is (grey or colour); `ppp` is its resolution
  // in dots per inch, which the engine uses to judge letter sizes (0: unknown). A page takes
  // seconds: `cancelar`, when given and set from another thread, stops it within moments.
  TextoReconocido Reconocer(const QImage& pagina, EstadoReconocimiento* estado, int ppp = 0,
                            const std::atomic<bool>* cancelar = nullptr);

  // Makes Destino a one-page PDF of the image file FicheroImagen: the page shows the image
  // itself (a JPEG goes in byte for byte, never decoded and compressed again) with the
  // recognised text laid unseen over each word, for a reader to search and copy. The page is
  // as large as the image at its true resolution (ResolucionPagina, platform/ImagenPagina.h),
  // or at 300 dpi when that is unknown; a picture whose file asks to be turned goes in turned.
  // The PDF is written under a name of its own beside Destino and takes Destino's place only
  // once it is complete: whatever fails, or a stop, leaves Destino as it was and nothing else
  // behind. `seguir`, when given, is called from the recognition now and then with how far it
  // has gone (0-100); false stops the work. Hecho when Destino holds the PDF.
  EstadoReconocimiento PdfBuscable(const QString& FicheroImagen, const QString& Destino,
                                   const std::function<bool(int)>& seguir = {});

 private:
  struct Datos;
  std::unique_ptr<Datos> d;
};
