#include "documents/PdfPaginas.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QSaveFile>
#include <QSizeF>
#include <cmath>
#include <optional>

#include "data/TextosDocumentos.h"
#include "documents/ImagenJpeg.h"
#include "platform/FicherosPrivados.h"
#include "platform/ImagenPagina.h"
#include "volumes/LectorPagina.h"

namespace {

// Pages above this are not decoded: the program's own bound on a page.
constexpr qint64 PixelesMaximos = PixelesMaximosImagen;

struct CabeceraJpeg {
  int Ancho = 0;
  int Alto = 0;
  int Componentes = 0;
};

// JPEG numbers have the high byte first: 0x01 0x2C gives 256 + 44 = 300. The caller must have
// checked that i + 1 lies inside the data.
quint16 Leer16(const QByteArray& d, qsizetype i) {
  return quint16((quint8(d.at(i)) << 8) | quint8(d.at(i + 1)));
}

// The frame's size and components, read from the segments.
std::optional<CabeceraJpeg> LeerCabeceraJpeg(const QByteArray& d) {
  if (d.size() < 4 || quint8(d.at(0)) != 0xFF || quint8(d.at(1)) != 0xD8) return std::nullopt;
  CabeceraJpeg c;
  qsizetype i = 2;
  while (i + 4 <= d.size()) {
    if (quint8(d.at(i)) != 0xFF) return std::nullopt;
    const quint8 marca = quint8(d.at(i + 1));
    if (marca == 0xFF) {
      ++i;
      continue;
    }
    const int largo = Leer16(d, i + 2);
    if (largo < 2 || i + 2 + largo > d.size()) return std::nullopt;
    const qsizetype cuerpo = i + 4;
    const bool sof = (marca >= 0xC0 && marca <= 0xCF) && marca != 0xC4 && marca != 0xC8 &&
                     marca != 0xCC;
    if (sof) {
      if (largo < 8) return std::nullopt;
      c.Alto = Leer16(d, cuerpo + 1);
      c.Ancho = Leer16(d, cuerpo + 3);
      c.Componentes = quint8(d.at(cuerpo + 5));
      // Only the frames a PDF reader's DCT filter takes: baseline, extended and progressive
      // Huffman frames.
      if (marca != 0xC0 && marca != 0xC1 && marca != 0xC2) return std::nullopt;
      return c;
    }
    if (marca == 0xDA || marca == 0xD9) return std::nullopt;
    i += 2 + largo;
  }
  return std::nullopt;
}

// One page as the PDF holds it: the image stream and how to draw it.
struct PaginaPdf {
  QByteArray Flujo;
  QByteArray Filtro;        // "DCTDecode" or "FlateDecode"
  QByteArray EspacioColor;  // "DeviceGray" or "DeviceRGB"
  int Bits = 8;
  int Ancho = 0;
  int Alto = 0;
  QSizeF Puntos;  // the sheet
  QRectF Lugar;   // where the image is drawn on it
  int Transformacion = 0;  // the turn a JPEG kept byte for byte asks for (ImagenPagina.h)
};

// The sheet is the page at its true resolution (HojaPagina: A4 when unknown), the image as
// large as it fits on it and centred. `alto`/`ancho` are the page as it is seen.
void Colocar(PaginaPdf& p, const QSize& visto, double ppp) {
  p.Puntos = HojaPagina(visto, ppp);
  const double escala =
      std::min(p.Puntos.width() / visto.width(), p.Puntos.height() / visto.height());
  const QSizeF dibujo(visto.width() * escala, visto.height() * escala);
  p.Lugar = QRectF(QPointF((p.Puntos.width() - dibujo.width()) / 2,
                           (p.Puntos.height() - dibujo.height()) / 2),
                   dibujo);
}

// The matrix that draws the image (its unit square, first row at the top) into p.Lugar, turned
// and mirrored as the file asks (Qt's transformation: mirrorings first, then a quarter turn
// clockwise), in the page's coordinates (origin at the bottom left).
QByteArray Matriz(const PaginaPdf& p) {
  const bool espejo = p.Transformacion & QImageIOHandler::TransformationMirror;
  const bool volteo = p.Transformacion & QImageIOHandler::TransformationFlip;
  const bool giro = p.Transformacion & QImageIOHandler::TransformationRotate90;
  // (u, v) of the unit square to the point of the page.
  const auto punto = [&](double u, double v) {
    double x = u, y = 1 - v;  // in the stored picture, y downwards, 0 to 1
    if (espejo) x = 1 - x;
    if (volteo) y = 1 - y;
    if (giro) {
      const double t = x;
      x = 1 - y;
      y = t;
    }
    return QPointF(p.Lugar.x() + x * p.Lugar.width(),
                   p.Puntos.height() - (p.Lugar.y() + y * p.Lugar.height()));
  };
  const QPointF o = punto(0, 0), a = punto(1, 0) - o, c = punto(0, 1) - o;
  const auto n = [](double v) { return QByteArray::number(v, 'f', 4); };
  return n(a.x()) + " " + n(a.y()) + " " + n(c.x()) + " " + n(c.y()) + " " + n(o.x()) + " " +
         n(o.y()) + " cm";
}

QByteArray Comprimir(const QByteArray& datos) {
  // qCompress puts the length in front of the zlib stream a PDF wants alone.
  return qCompress(datos, 6).mid(4);
}

// A page of an original, drawn at 300 dpi as a JPEG that says so, to go in as a scan does.
QByteArray DibujarOriginal(const QByteArray& referencia) {
  LectorPagina lector(referencia);
  QImage imagen = lector.LeerResolucion(PppOriginalPdf);
  if (imagen.isNull()) return {};
  if (lector.EsPdf()) {
    imagen.setDotsPerMeterX(qRound(PppOriginalPdf / 0.0254));
    imagen.setDotsPerMeterY(qRound(PppOriginalPdf / 0.0254));
  }
  QByteArray jpeg;
  QBuffer bufer(&jpeg);
  bufer.open(QIODevice::WriteOnly);
  return imagen.save(&bufer, "jpeg", 92) ? jpeg : QByteArray();
}

std::optional<PaginaPdf> PrepararPagina(const QByteArray& guardados) {
  const QByteArray datos = EsReferenciaOriginal(guardados) ? DibujarOriginal(guardados) : guardados;
  if (datos.isEmpty()) return std::nullopt;
  PaginaPdf p;
  if (ComprobarJpeg(datos) == EstadoJpeg::Completo) {
    const std::optional<CabeceraJpeg> c = LeerCabeceraJpeg(datos);
    const CabeceraPagina cabecera = LeerCabeceraPagina(datos);
    if (c && c->Ancho > 0 && c->Alto > 0 && (c->Componentes == 1 || c->Componentes == 3) &&
        cabecera.Estado == EstadoImagenPagina::Correcta) {
      p.Flujo = datos;
      p.Filtro = "DCTDecode";
      p.EspacioColor = c->Componentes == 1 ? "DeviceGray" : "DeviceRGB";
      p.Ancho = c->Ancho;
      p.Alto = c->Alto;
      p.Transformacion = cabecera.Transformacion;
      Colocar(p, cabecera.Tamano, cabecera.Ppp);
      return p;
    }
  }
  const ImagenPagina leida = LeerImagenPagina(datos);
  if (leida.Estado != EstadoImagenPagina::Correcta) return std::nullopt;
  const QImage& imagen = leida.Imagen;
  p.Ancho = imagen.width();
  p.Alto = imagen.height();
  if (imagen.format() == QImage::Format_Mono || imagen.format() == QImage::Format_MonoLSB) {
    // One bit a pixel, set for white, as DeviceGray reads it.
    const QImage bn = imagen.convertToFormat(QImage::Format_Mono);
    const bool blancoEsUno = bn.colorCount() == 2 && qGray(bn.color(1)) > qGray(bn.color(0));
    const int bytesFila = (p.Ancho + 7) / 8;
    QByteArray filas;
    filas.reserve(qsizetype(bytesFila) * p.Alto);
    for (int y = 0; y < p.Alto; ++y) {
      QByteArray fila(reinterpret_cast<const char*>(bn.constScanLine(y)), bytesFila);
      if (!blancoEsUno)
        for (char& b : fila) b = char(~b);
      filas.append(fila);
    }
    p.Flujo = Comprimir(filas);
    p.EspacioColor = "DeviceGray";
    p.Bits = 1;
  } else {
    const bool gris = imagen.isGrayscale();
    QImage fuente = imagen;
    if (imagen.hasAlphaChannel()) {
      // Transparency over white paper, as the viewer shows it.
      fuente = imagen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QImage blanca(fuente.size(), QImage::Format_RGB32);
      blanca.fill(Qt::white);
      for (int y = 0; y < fuente.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(fuente.constScanLine(y));
        QRgb* t = reinterpret_cast<QRgb*>(blanca.scanLine(y));
        for (int x = 0; x < fuente.width(); ++x) {
          const int a = qAlpha(s[x]);
          t[x] = qRgb(qRed(s[x]) + 255 - a, qGreen(s[x]) + 255 - a, qBlue(s[x]) + 255 - a);
        }
      }
      fuente = blanca;
    }
    const QImage convertida =
        fuente.convertToFormat(gris ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int bytesFila = p.Ancho * (gris ? 1 : 3);
    QByteArray filas;
    filas.reserve(qsizetype(bytesFila) * p.Alto);
    for (int y = 0; y < p.Alto; ++y)
      filas.append(reinterpret_cast<const char*>(convertida.constScanLine(y)), bytesFila);
    p.Flujo = Comprimir(filas);
    p.EspacioColor = gris ? "DeviceGray" : "DeviceRGB";
  }
  p.Filtro = "FlateDecode";
  Colocar(p, imagen.size(), leida.Cabecera.Ppp);
  return p;
}

// Always a decimal point and no exponent, whatever the locale, as PDF syntax requires.
QByteArray Numero(double v) { return QByteArray::number(v, 'f', 2); }

// The invisible text's font: Helvetica, which every reader has, in the Windows character set
// (Catalan and Spanish fit in it), every glyph stated 500/1000 of an em wide so that a word's
// width is set exactly by its horizontal scaling.
QByteArray FuenteTexto() {
  QByteArray anchos;
  for (int i = 0; i < 256; ++i) anchos += "500 ";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
         "/FirstChar 0 /LastChar 255 /Widths [" +
         anchos + "] >>";
}

// A word in the font's character set, as a PDF string; characters it lacks become "?".
QByteArray CadenaPdf(const QString& texto) {
  QByteArray r = "(";
  for (const QChar q : texto) {
    const char16_t u = q.unicode();
    uchar c = '?';
    if (u >= 0x20 && u < 0x7F) c = uchar(u);
    else if (u >= 0xA0 && u <= 0xFF) c = uchar(u);
    else {
      switch (u) {
        case 0x20AC: c = 0x80; break;
        case 0x2026: c = 0x85; break;
        case 0x0152: c = 0x8C; break;
        case 0x2018: c = 0x91; break;
        case 0x2019: c = 0x92; break;
        case 0x201C: c = 0x93; break;
        case 0x201D: c = 0x94; break;
        case 0x2022: c = 0x95; break;
        case 0x2013: c = 0x96; break;
        case 0x2014: c = 0x97; break;
        case 0x0153: c = 0x9C; break;
        default: break;
      }
    }
    if (c == '(' || c == ')' || c == '\\') r += '\\';
    r += char(c);
  }
  return r + ")";
}

// The page's words laid unseen (render mode 3) over the picture, each where it was found: the
// words' boxes are in the pixels of the picture they were found on, which is the page as seen.
QByteArray CapaTexto(const QByteArray& codificadas, const PaginaPdf& p) {
  QSize imagen;
  QList<PalabraPagina> palabras;
  if (codificadas.isEmpty() || !DecodificarPalabras(codificadas, imagen, palabras) ||
      imagen.isEmpty())
    return {};
  const double ex = p.Lugar.width() / imagen.width();
  const double ey = p.Lugar.height() / imagen.height();
  QByteArray capa = "BT 3 Tr\n";
  for (const PalabraPagina& w : palabras) {
    const QString texto = w.Texto.trimmed();
    if (texto.isEmpty() || w.Caja.isEmpty()) continue;
    const double alto = w.Caja.height() * ey;
    const double ancho = w.Caja.width() * ex;
    if (alto <= 0 || ancho <= 0) continue;
    const double x = p.Lugar.x() + w.Caja.x() * ex;
    // The baseline a fifth of the box above its bottom: room for the descenders.
    const double y = p.Puntos.height() - (p.Lugar.y() + (w.Caja.y() + w.Caja.height()) * ey) +
                     alto * 0.2;
    const double escala = 100.0 * ancho / (texto.size() * 0.5 * alto);
    capa += "/F1 " + Numero(alto) + " Tf " + Numero(escala) + " Tz 1 0 0 1 " + Numero(x) +
            " " + Numero(y) + " Tm " + CadenaPdf(texto) + " Tj\n";
  }
  return capa + "ET\n";
}

// The PDF as it is written: objects numbered in order, their offsets kept for the table.
class EscritorPdf {
 public:
  // The device must outlive the writer and receive its bytes only through it, or the offsets would
  // no longer match the file.
  explicit EscritorPdf(QIODevice& salida) : m_salida(salida) {}
  bool Escribir(const QByteArray& b) {
    m_posicion += b.size();
    return m_salida.write(b) == b.size();
  }
  // Numbers start at 1. The list grows to the highest one opened, so a number left out would stay
  // in the table with offset 0.
  bool Abrir(int objeto) {
    if (m_offsets.size() < objeto) m_offsets.resize(objeto);
    m_offsets[objeto - 1] = m_posicion;
    return Escribir(QByteArray::number(objeto) + " 0 obj\n");
  }
  bool Cerrar() { return Escribir("\nendobj\n"); }
  // To be called last. The position is taken before the table is written, because startxref must
  // point at its first byte. Each entry is exactly 20 bytes, since readers find entries by
  // multiplication, and the size includes the free entry 0: five objects give 6.
  bool Terminar(int raiz) {
    const qint64 tabla = m_posicion;
    QByteArray t = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 o : m_offsets)
      t += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    t += "trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root " +
         QByteArray::number(raiz) + " 0 R >>\nstartxref\n" + QByteArray::number(tabla) +
         "\n%%EOF\n";
    return Escribir(t);
  }

 private:
  QIODevice& m_salida;
  qint64 m_posicion = 0;
  QList<qint64> m_offsets;
};

}  // namespace

ResultadoPdfPaginas EscribirPdfPaginas(const QStringList& ficheros, const QString& destino,
                                       int* pagina, const AvisoPaginaPdf& aviso,
                                       const QList<QByteArray>& palabras) {
  if (pagina) *pagina = 0;
  if (ficheros.isEmpty()) return ResultadoPdfPaginas::PaginaIlegible;
  QSaveFile salida(destino);
  if (!salida.open(QIODevice::WriteOnly)) return ResultadoPdfPaginas::NoEscrito;
  // Every page deciphered: the user's alone, or the shared folder's.
  AplicarPermisosCarpeta(salida);
  EscritorPdf pdf(salida);
  const int total = int(ficheros.size());
  // Objects: 1 the catalogue, 2 the page tree, then three for each page (page, contents, image),
  // then the text's font.
  const auto objetoPagina = [](int i) { return 3 + 3 * i; };
  const int objetoFuente = objetoPagina(total);
  bool ok = pdf.Escribir("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  ok = ok && pdf.Abrir(1) && pdf.Escribir("<< /Type /Catalog /Pages 2 0 R >>") && pdf.Cerrar();
  QByteArray hijos;
  for (int i = 0; i < total; ++i) hijos += QByteArray::number(objetoPagina(i)) + " 0 R ";
  ok = ok && pdf.Abrir(2) &&
       pdf.Escribir("<< /Type /Pages /Kids [" + hijos + "] /Count " +
                    QByteArray::number(total) + " >>") &&
       pdf.Cerrar();
  for (int i = 0; ok && i < total; ++i) {
    if (aviso && !aviso(i, total)) {
      salida.cancelWriting();
      return ResultadoPdfPaginas::Parado;
    }
    QFile fichero(ficheros.at(i));
    std::optional<PaginaPdf> p;
    if (fichero.open(QIODevice::ReadOnly)) p = PrepararPagina(fichero.readAll());
    if (!p) {
      if (pagina) *pagina = i;
      salida.cancelWriting();
      return ResultadoPdfPaginas::PaginaIlegible;
    }
    const int o = objetoPagina(i);
    const QByteArray nombre = "/Im" + QByteArray::number(i + 1);
    const QByteArray dibujo = "q " + Matriz(*p) + " " + nombre + " Do Q\n" +
                              CapaTexto(palabras.value(i), *p);
    ok = pdf.Abrir(o) &&
         pdf.Escribir("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Numero(p->Puntos.width()) +
                      " " + Numero(p->Puntos.height()) + "] /Resources << /XObject << " + nombre +
                      " " + QByteArray::number(o + 2) + " 0 R >> /Font << /F1 " +
                      QByteArray::number(objetoFuente) + " 0 R >> >> /Contents " +
                      QByteArray::number(o + 1) + " 0 R >>") &&
         pdf.Cerrar() && pdf.Abrir(o + 1) &&
         pdf.Escribir("<< /Length " + QByteArray::number(dibujo.size()) + " >>\nstream\n" +
                      dibujo + "endstream") &&
         pdf.Cerrar() && pdf.Abrir(o + 2) &&
         pdf.Escribir("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(p->Ancho) +
                      " /Height " + QByteArray::number(p->Alto) + " /ColorSpace /" +
                      p->EspacioColor + " /BitsPerComponent " + QByteArray::number(p->Bits) +
                      " /Filter /" + p->Filtro + " /Length " +
                      QByteArray::number(p->Flujo.size()) + " >>\nstream\n") &&
         pdf.Escribir(p->Flujo) && pdf.Escribir("\nendstream") && pdf.Cerrar();
  }
  ok = ok && pdf.Abrir(objetoFuente) && pdf.Escribir(FuenteTexto()) && pdf.Cerrar();
  ok = ok && pdf.Terminar(1);
  if (!ok || !salida.commit()) {
    if (ok) return ResultadoPdfPaginas::NoEscrito;
    salida.cancelWriting();
    return ResultadoPdfPaginas::NoEscrito;
  }
  return ResultadoPdfPaginas::Escrito;
}

#include <QApplication>
#include <QThread>
#include <atomic>
#include <memory>

#include "base/Estado.h"
#include "documents/DialogoTrabajo.h"
#include "printing/Impresora.h"
#include "ui/Mensajes.h"

bool SacarPdfPaginas(const QStringList& ficheros, const QString& destino, QWidget* ventana,
                     const QList<QByteArray>& palabras) {
  // The compaction's stop button, in its words.
  DialogoTrabajo dialogo({"DPdfPaginas", Traduccion.SustMen(101, 94), Traduccion.SustMen(101, 101),
                          Traduccion.SustMen(101, 100), Traduccion.SustMen(5, 6), "BarraProgreso",
                          "BParar"},
                         ventana ? ventana : QApplication::activeWindow());
  std::atomic<bool> parar{false};
  QObject::connect(&dialogo, &DialogoTrabajo::Parar, &dialogo, [&parar] { parar = true; });
  ResultadoPdfPaginas resultado = ResultadoPdfPaginas::NoEscrito;
  int pagina = 0;
  dialogo.Ejecutar([&] {
    resultado = EscribirPdfPaginas(ficheros, destino, &pagina, [&](int i, int total) {
      const int porcentaje = total > 0 ? i * 100 / total : -1;
      QMetaObject::invokeMethod(
          &dialogo, [&dialogo, porcentaje] { dialogo.PonerProgreso(porcentaje); },
          Qt::QueuedConnection);
      return !parar.load();
    }, palabras);
  });

  const QString titulo = Traduccion.SustMen(0, 3);
  switch (resultado) {
    case ResultadoPdfPaginas::Escrito:
      Mensaje(Traduccion.SustMen(101, 53), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return true;
    case ResultadoPdfPaginas::Parado:
      Mensaje(Traduccion.SustMen(101, 52), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return false;
    case ResultadoPdfPaginas::PaginaIlegible:
      Mensaje(Traduccion.SustMen(101, 99).arg(pagina + 1), QMessageBox::Critical, titulo);
      return false;
    case ResultadoPdfPaginas::NoEscrito:
      break;
  }
  Mensaje(Traduccion.SustMen(101, 62) + QLatin1Char('\n') + TextoFicheroNoEscribible(destino),
          QMessageBox::Critical, titulo);
  return false;
}
