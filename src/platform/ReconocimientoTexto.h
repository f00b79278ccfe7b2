#pragma once
// Text recognition of a page image with Tesseract, in the office's two languages at once
// (Catalan and Spanish), behind plain Qt types: the recognised text and the place of every word
// on the page. A Reconocedor holds the engine and its language data; it is used by one thread
// at a time, and is cheap to use again for the next page.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <atomic>
#include <memory>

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
  Cancelado,  // stopped by the caller's flag before the page was done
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

 private:
  struct Datos;
  std::unique_ptr<Datos> d;
};
