#include "recognition/PaginaTexto.h"

#include <QElapsedTimer>

#include "platform/Bitacora.h"

#include <QBuffer>
#include <QImageReader>

#include "volumes/LectorPagina.h"

namespace {

// A page of an original: a PDF page drawn at 300 dpi (less when that passes the largest side),
// an image original's page decoded as the page reader gives it.
MotivoSinTexto DecodificarOriginal(const QByteArray& datos, QImage& imagen, int* ppp) {
  LectorPagina lector(datos);
  const QSize tamano = lector.Tamano();
  if (!tamano.isValid() || tamano.isEmpty()) return MotivoSinTexto::ImagenIlegible;
  double escala = 1.0;
  if (qMax(tamano.width(), tamano.height()) > LadoMaximo)
    escala = double(LadoMaximo) / qMax(tamano.width(), tamano.height());
  if (qint64(tamano.width() * escala) * qint64(tamano.height() * escala) > PixelesMaximos)
    return MotivoSinTexto::ImagenEnorme;
  if (lector.EsPdf()) {
    imagen = lector.LeerResolucion(PppOriginalPdf * escala);
    if (ppp && !imagen.isNull()) *ppp = qRound(PppOriginalPdf * escala);
  } else {
    imagen = lector.Leer((QSizeF(tamano) * escala).toSize());
  }
  return imagen.isNull() ? MotivoSinTexto::ImagenIlegible : MotivoSinTexto::Ninguno;
}

}  // namespace

MotivoSinTexto DecodificarPagina(const QByteArray& datos, QImage& imagen, int* ppp) {
  imagen = QImage();
  if (ppp) *ppp = 0;
  if (EsReferenciaOriginal(datos)) return DecodificarOriginal(datos, imagen, ppp);
  QBuffer buffer;
  buffer.setData(datos);
  buffer.open(QIODevice::ReadOnly);
  QImageReader lector(&buffer);
  lector.setAutoTransform(true);
  // The size is read from the header first: nothing is decoded of an image too large.
  const QSize tamano = lector.size();
  if (!tamano.isValid() || tamano.isEmpty()) return MotivoSinTexto::ImagenIlegible;
  if (qint64(tamano.width()) * tamano.height() > PixelesMaximos)
    return MotivoSinTexto::ImagenEnorme;
  double escala = 1.0;
  if (qMax(tamano.width(), tamano.height()) > LadoMaximo) {
    escala = double(LadoMaximo) / qMax(tamano.width(), tamano.height());
    // The JPEG reader scales while it decodes: the full page is never in memory.
    lector.setScaledSize(tamano * escala);
  }
  if (!lector.read(&imagen) || imagen.isNull()) {
    imagen = QImage();
    // A reader that scales only after decoding may refuse the full page's memory (the toolkit's
    // allocation limit): that is the image's size, not damage.
    return qint64(tamano.width()) * tamano.height() > PixelesGrandes
               ? MotivoSinTexto::ImagenEnorme
               : MotivoSinTexto::ImagenIlegible;
  }
  if (ppp && imagen.dotsPerMeterX() > 0) {
    const int propia = qRound(imagen.dotsPerMeterX() * 0.0254);
    // A resolution that says nothing (the 72 or 96 of a screen, or none) is left to the engine.
    if (propia >= 100 && propia <= 2400) *ppp = qRound(propia * escala);
  }
  return MotivoSinTexto::Ninguno;
}

FinReconocimiento ReconocerImagen(Reconocedor& reconocedor, const QByteArray& datos,
                                  QList<TextoPagina>& paginas,
                                  const std::atomic<bool>* cancelar, int numero) {
  paginas.clear();
  TextoPagina pagina;
  pagina.Pagina = numero;
  if (datos.isEmpty()) {
    pagina.Motivo = MotivoSinTexto::SinImagen;
    paginas << pagina;
    return FinReconocimiento::Hecho;
  }
  QImage imagen;
  int ppp = 0;
  pagina.Motivo = DecodificarPagina(datos, imagen, &ppp);
  if (pagina.Motivo != MotivoSinTexto::Ninguno) {
    paginas << pagina;
    return FinReconocimiento::Hecho;
  }
  EstadoReconocimiento estado = EstadoReconocimiento::Fallido;
  QElapsedTimer reloj;
  reloj.start();
  const TextoReconocido r = reconocedor.Reconocer(imagen, &estado, ppp, cancelar);
  // How long and how much, never what: the words are the document's.
  qCDebug(lcReconocimiento) << "page" << numero << imagen.width() << "x" << imagen.height()
                            << "state" << int(estado) << "in" << reloj.elapsed() << "ms,"
                            << r.Palabras.size() << "words";
  switch (estado) {
    case EstadoReconocimiento::SinDatosIdioma: return FinReconocimiento::SinDatosIdioma;
    case EstadoReconocimiento::Parado: return FinReconocimiento::Cancelado;
    case EstadoReconocimiento::ImagenInvalida: pagina.Motivo = MotivoSinTexto::ImagenIlegible; break;
    // NoEscrito is a searchable PDF's: no page's text ends so.
    case EstadoReconocimiento::NoEscrito:
    case EstadoReconocimiento::Fallido: pagina.Motivo = MotivoSinTexto::Fallido; break;
    case EstadoReconocimiento::Hecho: break;
  }
  if (estado == EstadoReconocimiento::Hecho) {
    QList<PalabraPagina> palabras;
    palabras.reserve(r.Palabras.size());
    for (const PalabraReconocida& p : r.Palabras)
      if (!p.Texto.trimmed().isEmpty()) palabras << PalabraPagina{p.Texto, p.Caja};
    if (palabras.isEmpty()) {
      pagina.Motivo = MotivoSinTexto::PaginaEnBlanco;
    } else {
      pagina.Texto = r.Texto;
      pagina.Palabras = CodificarPalabras(imagen.size(), palabras);
    }
  }
  paginas << pagina;
  return FinReconocimiento::Hecho;
}
