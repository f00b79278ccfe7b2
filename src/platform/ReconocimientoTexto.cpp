#include "platform/ReconocimientoTexto.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>

struct Reconocedor::Datos {
  tesseract::TessBaseAPI api;
  bool iniciado = false;
  QString idiomas = QStringLiteral("cat+spa");
};

Reconocedor::Reconocedor() : d(std::make_unique<Datos>()) {}

Reconocedor::~Reconocedor() {
  if (d->iniciado) d->api.End();
}

bool Reconocedor::Iniciar(QString* error, const QString& idiomas) {
  if (d->iniciado) return true;
  d->idiomas = idiomas;
  // The engine's own search for its data: TESSDATA_PREFIX, else where the package puts it.
  if (d->api.Init(nullptr, idiomas.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
    if (error) *error = QStringLiteral("the language data %1 is not installed").arg(idiomas);
    return false;
  }
  d->iniciado = true;
  // A page of a document, in blocks of text: the engine's own choice of layout.
  d->api.SetPageSegMode(tesseract::PSM_AUTO);
  return true;
}

namespace {

bool Cancelado(void* bandera, int) {
  return static_cast<const std::atomic<bool>*>(bandera)->load(std::memory_order_relaxed);
}

}  // namespace

TextoReconocido Reconocedor::Reconocer(const QImage& pagina, EstadoReconocimiento* estado,
                                       int ppp, const std::atomic<bool>* cancelar) {
  TextoReconocido r;
  const auto poner = [estado](EstadoReconocimiento e) {
    if (estado) *estado = e;
  };
  // The languages asked for at first, tried again: their data may have been installed since.
  if (!d->iniciado && !Iniciar(nullptr, d->idiomas)) {
    poner(EstadoReconocimiento::SinDatosIdioma);
    return r;
  }
  if (pagina.isNull() || pagina.width() < 3 || pagina.height() < 3) {
    poner(EstadoReconocimiento::ImagenInvalida);
    return r;
  }
  // Eight-bit grey: what the engine reads best, and a quarter of a colour page's memory.
  const QImage gris = pagina.convertToFormat(QImage::Format_Grayscale8);
  d->api.SetImage(gris.constBits(), gris.width(), gris.height(), 1, int(gris.bytesPerLine()));
  if (ppp > 0) d->api.SetSourceResolution(ppp);
  tesseract::ETEXT_DESC monitor;
  if (cancelar) {
    monitor.cancel = &Cancelado;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(cancelar);
  }
  const int fallo = d->api.Recognize(cancelar ? &monitor : nullptr);
  if (cancelar && cancelar->load()) {
    d->api.Clear();
    poner(EstadoReconocimiento::Cancelado);
    return r;
  }
  if (fallo != 0) {
    d->api.Clear();
    poner(EstadoReconocimiento::Fallido);
    return r;
  }
  const std::unique_ptr<char[]> texto(d->api.GetUTF8Text());
  if (texto) r.Texto = QString::fromUtf8(texto.get());
  std::unique_ptr<tesseract::ResultIterator> it(d->api.GetIterator());
  if (it) {
    do {
      const std::unique_ptr<char[]> palabra(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!palabra) continue;
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2);
      r.Palabras.append({QString::fromUtf8(palabra.get()),
                         QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)),
                         it->Confidence(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_WORD));
  }
  d->api.Clear();
  poner(EstadoReconocimiento::Hecho);
  return r;
}
