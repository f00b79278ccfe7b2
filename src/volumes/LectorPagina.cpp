#include "volumes/LectorPagina.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <cmath>
#include <list>
#include <vector>

#include "platform/DocumentoPdf.h"
#include "platform/ImagenPagina.h"

namespace {

// PDF originals opened lately, ready to draw: opening a long manual reads its whole cross
// reference, which a user turning pages should not pay at each page. Each is used by one reader
// at a time; a reader takes one out and gives it back.
struct Abiertos {
  QMutex cerrojo;
  std::list<std::pair<QByteArray, std::unique_ptr<pdf::DocumentoPdf>>> libres;
};
constexpr size_t PdfAbiertosMaximos = 6;

Abiertos& Pdfs() {
  static Abiertos a;
  return a;
}

std::unique_ptr<pdf::DocumentoPdf> TomarAbierto(const QByteArray& sha) {
  Abiertos& a = Pdfs();
  QMutexLocker l(&a.cerrojo);
  for (auto it = a.libres.begin(); it != a.libres.end(); ++it) {
    if (it->first != sha) continue;
    std::unique_ptr<pdf::DocumentoPdf> d = std::move(it->second);
    a.libres.erase(it);
    return d;
  }
  return nullptr;
}

void DevolverAbierto(const QByteArray& sha, std::unique_ptr<pdf::DocumentoPdf> d) {
  Abiertos& a = Pdfs();
  QMutexLocker l(&a.cerrojo);
  a.libres.emplace_front(sha, std::move(d));
  while (a.libres.size() > PdfAbiertosMaximos) a.libres.pop_back();
}

}  // namespace

void OlvidarPdfAbiertos() {
  Abiertos& a = Pdfs();
  QMutexLocker l(&a.cerrojo);
  a.libres.clear();
}

struct LectorPagina::Pdf {
  QByteArray Sha;
  std::unique_ptr<pdf::DocumentoPdf> Documento;
  ~Pdf() {
    if (Documento) DevolverAbierto(Sha, std::move(Documento));
  }
};

LectorPagina::LectorPagina(const QByteArray& datos) : m_datos(datos) {
  m_esOriginal = EsReferenciaOriginal(datos);
  if (m_esOriginal && !LeerReferencia(datos, &m_referencia)) {
    m_esOriginal = false;
    m_estado = EstadoPagina::Danada;
    m_preparado = true;
  }
}

LectorPagina::~LectorPagina() = default;

bool LectorPagina::EsPdf() const {
  return m_esOriginal && m_referencia.Original.Tipo == QLatin1String("application/pdf");
}

bool LectorPagina::Preparar() {
  if (m_preparado) return m_estado == EstadoPagina::Correcta;
  m_preparado = true;
  if (!m_esOriginal) {
    m_bytes = m_datos;
  } else {
    const DatosOriginal& o = m_referencia.Original;
    if (EsPdf()) {
      m_pdf = std::make_unique<Pdf>();
      m_pdf->Sha = o.Sha256;
      m_pdf->Documento = TomarAbierto(o.Sha256);
    }
    if (!m_pdf || !m_pdf->Documento) {
      QByteArray bytes;
      switch (LeerOriginal(o, bytes)) {
        case LecturaOriginal::Leido:
          break;
        case LecturaOriginal::Danado:
          m_estado = EstadoPagina::Danada;
          return false;
        case LecturaOriginal::Desconocido:
        case LecturaOriginal::NoDisponible:
          m_estado = EstadoPagina::NoDisponible;
          return false;
      }
      if (m_pdf) {
        pdf::EstadoPdf e = pdf::EstadoPdf::Correcto;
        m_pdf->Documento = pdf::DocumentoPdf::AbrirDatos(bytes, &e, ClaveOriginal(o.Sha256));
        if (!m_pdf->Documento) {
          m_estado = e == pdf::EstadoPdf::ConClave ? EstadoPagina::ConClave : EstadoPagina::Danada;
          return false;
        }
      } else {
        m_bytes = std::move(bytes);
      }
    }
  }
  if (m_pdf) {
    const int indice = m_referencia.Pagina - 1;
    if (indice >= m_pdf->Documento->Paginas()) {
      m_estado = EstadoPagina::Danada;
      return false;
    }
    const QSizeF puntos = m_pdf->Documento->Tamano(indice);
    if (puntos.isEmpty()) {
      m_estado = EstadoPagina::Danada;
      return false;
    }
    const double escala = PppOriginalPdf / 72.0;
    m_tamano = QSize(int(std::ceil(std::min(puntos.width() * escala, 1e9))),
                     int(std::ceil(std::min(puntos.height() * escala, 1e9))));
    return true;
  }
  // Up to the program's bound on a page, not the reader's own 128 MB.
  PrepararLectorImagenes();
  QBuffer bufer(&m_bytes);
  bufer.open(QIODevice::ReadOnly);
  QImageReader lector(&bufer);
  lector.setDecideFormatFromContent(true);
  if (!lector.canRead()) {
    m_estado = EstadoPagina::Danada;
    return false;
  }
  if (m_esOriginal && m_referencia.Pagina > 1 && !lector.jumpToImage(m_referencia.Pagina - 1)) {
    m_estado = EstadoPagina::Danada;
    return false;
  }
  // Every picture is seen turned as its file asks (a camera's EXIF orientation): shown,
  // printed, recognised and exported alike. The stored bytes are kept as they came.
  lector.setAutoTransform(true);
  m_tamano = lector.size();
  if (lector.transformation() & QImageIOHandler::TransformationRotate90) m_tamano.transpose();
  if (!m_esOriginal || m_referencia.Pagina <= 1) m_ppp = LeerCabeceraPagina(m_bytes).Ppp;
  if (m_tamano.isEmpty()) {
    m_estado = EstadoPagina::Danada;
    return false;
  }
  return true;
}

QSize LectorPagina::Tamano() { return Preparar() ? m_tamano : QSize(); }

QImage LectorPagina::DibujarPdf(double ppp, const QSize& dibujo) {
  const int indice = m_referencia.Pagina - 1;
  QImage imagen = m_pdf->Documento->Dibujar(indice, ppp);
  if (imagen.isNull()) {
    m_estado = EstadoPagina::Danada;
    return {};
  }
  // Drawn on white paper: whatever alpha the drawing has, it is opaque.
  if (imagen.format() == QImage::Format_ARGB32) imagen.reinterpretAsFormat(QImage::Format_RGB32);
  if (!dibujo.isEmpty() && imagen.size() != dibujo)
    imagen = imagen.scaled(dibujo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return imagen;
}

QImage LectorPagina::Leer(const QSize& dibujo) {
  if (!Preparar()) return {};
  if (m_pdf) {
    const QSize objetivo = dibujo.isEmpty() ? m_tamano : dibujo;
    // The resolution that gives the width asked for; the height follows from the page.
    const double ppp = PppOriginalPdf * double(objetivo.width()) / double(m_tamano.width());
    return DibujarPdf(ppp, objetivo);
  }
  QBuffer bufer(&m_bytes);
  bufer.open(QIODevice::ReadOnly);
  QImageReader lector(&bufer);
  lector.setDecideFormatFromContent(true);
  if (m_esOriginal && m_referencia.Pagina > 1) lector.jumpToImage(m_referencia.Pagina - 1);
  lector.setAutoTransform(true);
  // Decoded small where the decoder can (JPEG scales as it reads): a 300 dpi page is never
  // held whole for a thumbnail. The size asked for is the picture as shown, turned.
  QSize leido = dibujo;
  if (!leido.isEmpty() && lector.transformation() & QImageIOHandler::TransformationRotate90)
    leido.transpose();
  if (!leido.isEmpty() && leido.width() < lector.size().width()) lector.setScaledSize(leido);
  QImage imagen = lector.read();
  if (imagen.isNull()) {
    m_estado = lector.error() == QImageReader::UnsupportedFormatError ? EstadoPagina::NoAdmitida
                                                                      : EstadoPagina::Danada;
    return {};
  }
  if (!dibujo.isEmpty() && imagen.size() != dibujo)
    imagen = imagen.scaled(dibujo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (m_esOriginal && imagen.hasAlphaChannel()) {
    // Transparent parts of an image show the paper: white, as a page always did.
    QImage papel(imagen.size(), QImage::Format_RGB32);
    papel.setDotsPerMeterX(imagen.dotsPerMeterX());
    papel.setDotsPerMeterY(imagen.dotsPerMeterY());
    papel.fill(Qt::white);
    QPainter pintor(&papel);
    pintor.drawImage(0, 0, imagen);
    pintor.end();
    imagen = std::move(papel);
  }
  // The picture says its true resolution, scaled with it.
  if (m_ppp > 0 && m_tamano.width() > 0) {
    const int dpm = qRound(m_ppp * imagen.width() / double(m_tamano.width()) / 0.0254);
    imagen.setDotsPerMeterX(dpm);
    imagen.setDotsPerMeterY(dpm);
  }
  return imagen;
}

double LectorPagina::Ppp() {
  if (!Preparar()) return 0;
  return m_pdf ? PppOriginalPdf : m_ppp;
}

QImage LectorPagina::LeerResolucion(double ppp) {
  if (!Preparar()) return {};
  if (m_pdf) return DibujarPdf(ppp, {});
  return Leer();
}

QByteArray LectorPagina::DatosImagen() {
  if (!Preparar() || m_pdf) return {};
  return m_bytes;
}
