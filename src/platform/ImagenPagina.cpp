#include "platform/ImagenPagina.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <cmath>

namespace {

quint16 Leer16(const QByteArray& d, qsizetype i) {
  return quint16((quint8(d.at(i)) << 8) | quint8(d.at(i + 1)));
}
quint32 Leer32(const QByteArray& d, qsizetype i) {
  return (quint32(Leer16(d, i)) << 16) | Leer16(d, i + 2);
}

// The JFIF density of a JPEG, in dots per inch; 0 when the file states none (no JFIF segment,
// or an aspect ratio only).
double PppJpeg(const QByteArray& d) {
  qsizetype i = 2;
  while (i + 4 <= d.size()) {
    if (quint8(d.at(i)) != 0xFF) return 0;
    const quint8 marca = quint8(d.at(i + 1));
    if (marca == 0xFF) {
      ++i;
      continue;
    }
    if (marca == 0xDA || marca == 0xD9 || (marca >= 0xC0 && marca <= 0xCF && marca != 0xC4 &&
                                           marca != 0xC8 && marca != 0xCC))
      return 0;
    const int largo = Leer16(d, i + 2);
    if (largo < 2 || i + 2 + largo > d.size()) return 0;
    const qsizetype cuerpo = i + 4;
    if (marca == 0xE0 && largo >= 16 && d.mid(cuerpo, 5) == QByteArray("JFIF\0", 5)) {
      const int unidades = quint8(d.at(cuerpo + 7));
      const double x = Leer16(d, cuerpo + 8);
      if (unidades == 1) return x;
      if (unidades == 2) return x * 2.54;
      return 0;
    }
    i += 2 + largo;
  }
  return 0;
}

// The pHYs chunk of a PNG, in dots per inch; 0 when there is none, or it gives no unit.
double PppPng(const QByteArray& d) {
  qsizetype i = 8;
  while (i + 12 <= d.size()) {
    const quint32 largo = Leer32(d, i);
    const QByteArray tipo = d.mid(i + 4, 4);
    if (tipo == "IDAT" || tipo == "IEND") return 0;
    if (tipo == "pHYs" && largo >= 9 && i + 8 + 9 <= d.size()) {
      const quint32 x = Leer32(d, i + 8);
      if (quint8(d.at(i + 16)) != 1) return 0;
      return x * 0.0254;
    }
    if (largo > quint32(d.size())) return 0;
    i += 12 + qsizetype(largo);
  }
  return 0;
}

// Paper sizes in inches, short side first.
struct Papel {
  double Corto, Largo;
};
constexpr Papel Papeles[] = {
    {5.83, 8.27},   // A5
    {8.27, 11.69},  // A4
    {11.69, 16.54}, // A3
    {8.5, 11.0},    // letter
    {8.5, 14.0},    // legal
    {11.0, 17.0},   // tabloid
};

bool EsPapel(double corto, double largo) {
  for (const Papel& p : Papeles)
    if (std::abs(corto / p.Corto - 1) <= 0.03 && std::abs(largo / p.Largo - 1) <= 0.03)
      return true;
  return false;
}

// The size of a decoded page as a share of its whole size, for its dots per metre.
void PonerPpp(QImage& imagen, const CabeceraPagina& c) {
  if (c.Ppp <= 0 || c.Tamano.width() <= 0) return;
  const double ppp = c.Ppp * imagen.width() / double(c.Tamano.width());
  const int dpm = qRound(ppp / 0.0254);
  imagen.setDotsPerMeterX(dpm);
  imagen.setDotsPerMeterY(dpm);
}

CabeceraPagina Cabecera(QImageReader& lector, const QByteArray& datos) {
  CabeceraPagina c;
  lector.setDecideFormatFromContent(true);
  if (!lector.canRead()) {
    c.Estado = lector.error() == QImageReader::DeviceError ? EstadoImagenPagina::Danada
                                                           : EstadoImagenPagina::NoEsImagen;
    return c;
  }
  c.Formato = lector.format();
  c.TamanoGuardado = lector.size();
  if (!c.TamanoGuardado.isValid() || c.TamanoGuardado.isEmpty()) {
    c.Estado = EstadoImagenPagina::Danada;
    return c;
  }
  c.Transformacion = int(lector.transformation());
  c.Gira90 = (c.Transformacion & QImageIOHandler::TransformationRotate90) != 0;
  c.Tamano = c.Gira90 ? c.TamanoGuardado.transposed() : c.TamanoGuardado;
  if (c.Formato == "jpeg") c.PppDeclarada = PppJpeg(datos);
  else if (c.Formato == "png") c.PppDeclarada = PppPng(datos);
  c.Ppp = ResolucionPagina(c.Tamano, c.PppDeclarada);
  c.Estado = qint64(c.Tamano.width()) * c.Tamano.height() > PixelesMaximosImagen
                 ? EstadoImagenPagina::Enorme
                 : EstadoImagenPagina::Correcta;
  return c;
}

}  // namespace

void PrepararLectorImagenes() {
  static const bool hecho = [] {
    if (QImageReader::allocationLimit() < MegasMaximosImagen)
      QImageReader::setAllocationLimit(MegasMaximosImagen);
    return true;
  }();
  (void)hecho;
}

double ResolucionPagina(const QSize& tamano, double declarada) {
  if (tamano.isEmpty()) return 0;
  const double corto = std::min(tamano.width(), tamano.height());
  const double largo = std::max(tamano.width(), tamano.height());
  const bool dicha = declarada >= PppMinimoPagina && declarada <= PppMaximoPagina;
  // 96 or less (a file that states 96 may say 96.01), or nothing: an older version's page drawn
  // from a PDF at 300 dpi?
  if (dicha && declarada >= 97) return declarada;
  const bool enorme = !dicha || largo / declarada > 18.0;
  if (enorme && EsPapel(corto / PppDibujoPdf, largo / PppDibujoPdf)) return PppDibujoPdf;
  return dicha ? declarada : 0;
}

QSizeF HojaPagina(const QSize& tamano, double ppp) {
  if (ppp > 0) return QSizeF(tamano.width() * 72.0 / ppp, tamano.height() * 72.0 / ppp);
  QSizeF a4(595.28, 841.89);
  if (tamano.width() > tamano.height()) a4.transpose();
  return a4;
}

CabeceraPagina LeerCabeceraPagina(const QByteArray& datos) {
  PrepararLectorImagenes();
  QByteArray copia = datos;  // shares the bytes; QBuffer wants a non-const array
  QBuffer bufer(&copia);
  bufer.open(QIODevice::ReadOnly);
  QImageReader lector(&bufer);
  lector.setAutoTransform(true);
  return Cabecera(lector, datos);
}

ImagenPagina LeerImagenPagina(const QByteArray& datos, const QSize& caja) {
  PrepararLectorImagenes();
  ImagenPagina r;
  QByteArray copia = datos;
  QBuffer bufer(&copia);
  bufer.open(QIODevice::ReadOnly);
  QImageReader lector(&bufer);
  lector.setAutoTransform(true);
  r.Cabecera = Cabecera(lector, datos);
  r.Estado = r.Cabecera.Estado;
  if (r.Estado != EstadoImagenPagina::Correcta) return r;
  QSize dibujo = r.Cabecera.Tamano;
  if (!caja.isEmpty() && (dibujo.width() > caja.width() || dibujo.height() > caja.height())) {
    dibujo = dibujo.scaled(caja, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The reader scales the picture as stored, before it is turned.
    lector.setScaledSize(r.Cabecera.Gira90 ? dibujo.transposed() : dibujo);
  }
  QImage imagen;
  if (!lector.read(&imagen) || imagen.isNull()) {
    r.Estado = EstadoImagenPagina::Danada;
    return r;
  }
  if (r.Cabecera.PppDeclarada <= 0 && r.Cabecera.Formato != "jpeg" &&
      r.Cabecera.Formato != "png" && imagen.dotsPerMeterX() > 0) {
    // Other formats (TIFF) state their resolution through the decoder.
    r.Cabecera.PppDeclarada = imagen.dotsPerMeterX() * 0.0254 * r.Cabecera.Tamano.width() /
                              double(imagen.width());
    r.Cabecera.Ppp = ResolucionPagina(r.Cabecera.Tamano, r.Cabecera.PppDeclarada);
  }
  PonerPpp(imagen, r.Cabecera);
  r.Imagen = std::move(imagen);
  return r;
}

ImagenPagina LeerImagenPaginaFichero(const QString& ruta, const QSize& caja) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) {
    ImagenPagina r;
    r.Estado = r.Cabecera.Estado = EstadoImagenPagina::Danada;
    return r;
  }
  return LeerImagenPagina(f.readAll(), caja);
}

CabeceraPagina LeerCabeceraPaginaFichero(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) {
    CabeceraPagina c;
    c.Estado = EstadoImagenPagina::Danada;
    return c;
  }
  // Whole: a TIFF may keep its directory at the end.
  return LeerCabeceraPagina(f.readAll());
}
