#include "documents/PdfPaginas.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QSizeF>
#include <cmath>
#include <optional>

#include "documents/ImagenJpeg.h"
#include "platform/FicherosPrivados.h"

namespace {

// Resolutions outside these bounds are taken as not stated (a camera's 72, a missing field).
constexpr double PppMinimo = 50;
constexpr double PppMaximo = 2400;
// An A4 sheet in points.
constexpr QSizeF A4{595.28, 841.89};
// Pages above this are not decoded: the same bound as the recognition's.
constexpr qint64 PixelesMaximos = 200'000'000;

struct CabeceraJpeg {
  int Ancho = 0;
  int Alto = 0;
  int Componentes = 0;
  double Ppp = 0;  // 0 when not stated
};

quint16 Leer16(const QByteArray& d, qsizetype i) {
  return quint16((quint8(d.at(i)) << 8) | quint8(d.at(i + 1)));
}

// The frame's size and components, and the JFIF resolution, read from the segments.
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
    if (marca == 0xE0 && largo >= 16 && d.mid(cuerpo, 5) == QByteArray("JFIF\0", 5)) {
      const int unidades = quint8(d.at(cuerpo + 7));
      const double x = Leer16(d, cuerpo + 8);
      if (unidades == 1) c.Ppp = x;
      if (unidades == 2) c.Ppp = x * 2.54;
    }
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
};

void Colocar(PaginaPdf& p, double ppp) {
  if (ppp >= PppMinimo && ppp <= PppMaximo) {
    p.Puntos = QSizeF(p.Ancho * 72.0 / ppp, p.Alto * 72.0 / ppp);
    p.Lugar = QRectF(QPointF(0, 0), p.Puntos);
    return;
  }
  // A4, turned to the page's way, the image as large as it fits and centred.
  QSizeF hoja = A4;
  if (p.Ancho > p.Alto) hoja.transpose();
  const double escala = std::min(hoja.width() / p.Ancho, hoja.height() / p.Alto);
  const QSizeF dibujo(p.Ancho * escala, p.Alto * escala);
  p.Puntos = hoja;
  p.Lugar = QRectF(QPointF((hoja.width() - dibujo.width()) / 2,
                           (hoja.height() - dibujo.height()) / 2),
                   dibujo);
}

QByteArray Comprimir(const QByteArray& datos) {
  // qCompress puts the length in front of the zlib stream a PDF wants alone.
  return qCompress(datos, 6).mid(4);
}

std::optional<PaginaPdf> PrepararPagina(const QByteArray& datos) {
  PaginaPdf p;
  if (ComprobarJpeg(datos) == EstadoJpeg::Completo) {
    const std::optional<CabeceraJpeg> c = LeerCabeceraJpeg(datos);
    if (c && c->Ancho > 0 && c->Alto > 0 && (c->Componentes == 1 || c->Componentes == 3)) {
      p.Flujo = datos;
      p.Filtro = "DCTDecode";
      p.EspacioColor = c->Componentes == 1 ? "DeviceGray" : "DeviceRGB";
      p.Ancho = c->Ancho;
      p.Alto = c->Alto;
      Colocar(p, c->Ppp);
      return p;
    }
  }
  QByteArray copia = datos;
  QBuffer bufer(&copia);
  bufer.open(QIODevice::ReadOnly);
  QImageReader lector(&bufer);
  lector.setDecideFormatFromContent(true);
  const QSize tamano = lector.size();
  if (!tamano.isValid() || qint64(tamano.width()) * tamano.height() > PixelesMaximos)
    return std::nullopt;
  QImage imagen = lector.read();
  if (imagen.isNull()) return std::nullopt;
  p.Ancho = imagen.width();
  p.Alto = imagen.height();
  const double ppp = imagen.dotsPerMeterX() * 0.0254;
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
  Colocar(p, ppp);
  return p;
}

QByteArray Numero(double v) { return QByteArray::number(v, 'f', 2); }

// The PDF as it is written: objects numbered in order, their offsets kept for the table.
class EscritorPdf {
 public:
  explicit EscritorPdf(QIODevice& salida) : m_salida(salida) {}
  bool Escribir(const QByteArray& b) {
    m_posicion += b.size();
    return m_salida.write(b) == b.size();
  }
  bool Abrir(int objeto) {
    if (m_offsets.size() < objeto) m_offsets.resize(objeto);
    m_offsets[objeto - 1] = m_posicion;
    return Escribir(QByteArray::number(objeto) + " 0 obj\n");
  }
  bool Cerrar() { return Escribir("\nendobj\n"); }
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
                                       int* pagina, const AvisoPaginaPdf& aviso) {
  if (pagina) *pagina = 0;
  if (ficheros.isEmpty()) return ResultadoPdfPaginas::PaginaIlegible;
  QSaveFile salida(destino);
  if (!salida.open(QIODevice::WriteOnly)) return ResultadoPdfPaginas::NoEscrito;
  // Every page deciphered: the user's alone, or the shared folder's.
  AplicarPermisosCarpeta(salida);
  EscritorPdf pdf(salida);
  const int total = int(ficheros.size());
  // Objects: 1 the catalogue, 2 the page tree, then three for each page (page, contents, image).
  const auto objetoPagina = [](int i) { return 3 + 3 * i; };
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
    const QByteArray dibujo = "q " + Numero(p->Lugar.width()) + " 0 0 " +
                              Numero(p->Lugar.height()) + " " + Numero(p->Lugar.x()) + " " +
                              Numero(p->Puntos.height() - p->Lugar.bottom()) + " cm " + nombre +
                              " Do Q\n";
    ok = pdf.Abrir(o) &&
         pdf.Escribir("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Numero(p->Puntos.width()) +
                      " " + Numero(p->Puntos.height()) + "] /Resources << /XObject << " + nombre +
                      " " + QByteArray::number(o + 2) + " 0 R >> >> /Contents " +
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

bool SacarPdfPaginas(const QStringList& ficheros, const QString& destino, QWidget* ventana) {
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
    });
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
