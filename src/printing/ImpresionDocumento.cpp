#include "printing/ImpresionDocumento.h"

#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <cmath>
#include <memory>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "printing/DSelecImpres.h"
#include "printing/Impresora.h"
#include "platform/FicherosPrivados.h"
#include "platform/ImagenPagina.h"

namespace {

// Size of the header's letters, style 2 of the old printer routines.
constexpr double PuntosCabecera = 6.0;
// A4 at the resolution the PDF files are drawn at.
constexpr int ResolucionPdf = 1200;

// The smallest factor tried is step 36 of 0.025 below 1.0; counting steps keeps the series exact.
constexpr int PasosEscala = 40;
constexpr int PasoMinimo = 4;

void ErrorPropio(int numero, const QString& texto) {
  Conexion.LimpiarErrores();
  PonerErrorEjecucion(numero, texto);
}

// The page of a paint device in the units of the layout.
struct Hoja {
  qint32 AnchoPagina = 0;     // the page's full width in twips: the horizontal unit count
  qint32 AltoImprimible = 0;  // the printable height in twips
  double PxPorUnidadX = 1;    // device pixels per horizontal unit
  double PxPorTwipY = 1;      // device pixels per twip, vertically
};

Hoja MedirHoja(const QPagedPaintDevice& dispositivo) {
  const QPageLayout l = dispositivo.pageLayout();
  const int resolucion = dispositivo.logicalDpiY();
  const QRect imprimible = l.paintRectPixels(resolucion);
  Hoja h;
  h.AnchoPagina = qint32(std::lround(l.fullRect(QPageLayout::Point).width() * 20.0));
  h.PxPorTwipY = resolucion / 1440.0;
  h.AltoImprimible = qint32(std::lround(imprimible.height() / h.PxPorTwipY));
  h.PxPorUnidadX = h.AnchoPagina > 0 ? double(imprimible.width()) / h.AnchoPagina : 1.0;
  return h;
}

// A print job on the program's current printer: a system printer, or a PDF file that replaces
// the target only when the whole document was written.
class Trabajo {
 public:
  bool Abrir(const DestinoImpresion& destino, const QString& titulo) {
    if (destino.Pdf) {
      if (destino.FicheroPdf.isEmpty()) {
        ErrorPropio(ErrorArgumentoInvalido,
                    TextoIdioma(QStringLiteral("No s'ha triat el fitxer PDF"),
                                QStringLiteral("No se ha escogido el fichero PDF")));
        return false;
      }
      m_fichero = std::make_unique<QSaveFile>(destino.FicheroPdf);
      if (!m_fichero->open(QIODevice::WriteOnly)) {
        ErrorPropio(ErrorAccesoFichero, TextoFicheroNoEscribible(destino.FicheroPdf));
        return false;
      }
      // The document's pages deciphered: the user's alone, or the shared folder's.
      AplicarPermisosCarpeta(*m_fichero);
      m_pdf = std::make_unique<QPdfWriter>(m_fichero.get());
      m_pdf->setResolution(ResolucionPdf);
      // A file has no unprintable edge: the page is printable to its borders.
      m_pdf->setPageLayout(
          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
      m_pdf->setTitle(titulo);
      m_pdf->setCreator(QStringLiteral("Karvolenta"));
      return true;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(destino.Nombre);
    if (info.isNull()) {
      ErrorPropio(ErrorArgumentoInvalido,
                  TextoIdioma(QStringLiteral("La impressora «%1» no existeix"),
                              QStringLiteral("La impresora «%1» no existe"))
                      .arg(destino.Nombre));
      return false;
    }
    m_impresora = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (destino.PapelA4) m_impresora->setPageSize(QPageSize(QPageSize::A4));
    m_impresora->setFullPage(false);
    m_impresora->setCopyCount(1);
    m_impresora->setDocName(titulo);
    return true;
  }

  QPagedPaintDevice* Dispositivo() const {
    if (m_pdf) return m_pdf.get();
    return m_impresora.get();
  }

  bool NuevaPagina() { return Dispositivo()->newPage(); }

  // Ends the painter and hands the document on.
  bool Terminar(QPainter& pintor) {
    if (!pintor.end()) {
      ErrorPropio(ErrorAccesoFichero, TextoIdioma(QStringLiteral("La impressió no s'ha acabat"),
                                                  QStringLiteral("La impresión no ha terminado")));
      Cancelar(pintor);
      return false;
    }
    if (m_fichero && !m_fichero->commit()) {
      ErrorPropio(ErrorAccesoFichero, TextoFicheroNoEscribible(m_fichero->fileName()));
      return false;
    }
    return true;
  }

  // Drops the job: nothing of it reaches the printer, a PDF file keeps its old content.
  void Cancelar(QPainter& pintor) {
    if (m_impresora) m_impresora->abort();
    if (pintor.isActive()) pintor.end();
    if (m_fichero) m_fichero->cancelWriting();
  }

 private:
  std::unique_ptr<QSaveFile> m_fichero;
  std::unique_ptr<QPdfWriter> m_pdf;
  std::unique_ptr<QPrinter> m_impresora;
};

// Draws the header's items on the current page.
void ImpCabecera(QPainter& pintor, const QPagedPaintDevice& dispositivo, const Hoja& hoja,
                 const DatosCabecera& datos) {
  // CambiarLetra: the printing font at 6 points; a font that is not there is reported and the
  // painter keeps the one it has.
  QFont letra = pintor.font();
  const QString familia = FamiliaLetraImpresion();
  if (familia.isEmpty()) {
    ErrorPropio(ErrorArgumentoInvalido,
                TextoIdioma(QStringLiteral("La lletra d'impressió no està triada"),
                            QStringLiteral("La letra de impresión no está escogida")));
    MostrarErrores();
    LimpiarErrorEjecucion();
  } else {
    letra = QFont(familia);
    letra.setPointSizeF(PuntosCabecera);
  }
  for (const ElementoCabecera& e : ElementosCabecera(datos)) {
    QFont f = letra;
    f.setBold(e.Negrita);
    pintor.setFont(f);
    const QFontMetricsF medida(f, &dispositivo);
    const auto ancho = [&](const QString& t) {
      return medida.horizontalAdvance(t) / hoja.PxPorUnidadX;
    };
    const QString texto =
        QuitaComa(AjustaLargo(AplicarMascara(e.Texto, e.Mascara), e.Largo, ancho));
    const qint32 x = PosicionTexto(e.X, ancho(texto), e.Derecha);
    // The line's position is the top of its letters.
    pintor.drawText(QPointF(x * hoja.PxPorUnidadX, e.Linea * hoja.PxPorTwipY + medida.ascent()),
                    texto);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

EscalaImagen BuscarEscala(qint32 AnchoImagen, qint32 AltoImagen, qint32 AnchoDisponible,
                          qint32 AltoDisponible) {
  for (int paso = PasosEscala; paso >= PasoMinimo; --paso) {
    const double factor = paso / double(PasosEscala);
    const auto ancho = qint32(std::nearbyint(AnchoImagen * factor));
    const auto alto = qint32(std::nearbyint(AltoImagen * factor));
    if (ancho <= AnchoDisponible && alto <= AltoDisponible) return {true, factor, ancho, alto};
  }
  return {};
}

qint32 MargenIzquierdoImagen() { return CmATwips(0.25); }
qint32 MargenSuperiorImagen() { return CmATwips(0.5); }
qint32 AnchoDisponible(qint32 AnchoPagina) { return AnchoPagina - CmATwips(0.5); }
qint32 AltoDisponible(qint32 AltoPagina) { return AltoPagina - CmATwips(1.5); }

QList<ElementoCabecera> ElementosCabecera(const DatosCabecera& d) {
  const qint32 l1 = CmATwips(0), l2 = CmATwips(0.2), l3 = CmATwips(0.45);
  const QString mayusculas = QStringLiteral(">");
  return {
      {l1, Traduccion.SustMen(101, 2), mayusculas, 0.5, 3.0, false, true},
      {l1, d.IdDocumento, mayusculas, 3.0, 1.0, true, false},
      {l1, Traduccion.SustMen(101, 5), mayusculas, 4.0, 3.0, false, true},
      {l1, d.Fecha, QStringLiteral("dd/mm/yyyy"), 5.0, 2.0, false, false},
      {l2, Traduccion.SustMen(101, 3), mayusculas, 0.5, 3.0, false, true},
      {l2, d.Descripcion, mayusculas, 2.0, 15.0, false, false},
      {l3, Traduccion.SustMen(101, 29) + QLatin1Char(':'), mayusculas, 0.5, 3.0, false, true},
      {l3, d.IdCategoria, QStringLiteral("0"), 3.0, 2.0, true, false},
      {l3, d.NombreCategoria, mayusculas, 3.5, 10.0, false, false},
  };
}

QString AplicarMascara(const QString& Texto, const QString& Mascara) {
  if (Mascara == QLatin1String(">")) return Texto.toUpper();
  if (Mascara == QLatin1String("0")) {
    if (!EsNumero(Texto)) return Texto;
    return QString::number(qlonglong(std::nearbyint(ValorNumero(Texto))));
  }
  if (Mascara.compare(QLatin1String("dd/mm/yyyy"), Qt::CaseInsensitive) == 0) {
    const QDate f = QDate::fromString(Texto, QStringLiteral("d/M/yyyy"));
    return f.isValid() ? FormatoFecha(f) : Texto;
  }
  return Texto;
}

QString AjustaLargo(QString Texto, double Largo,
                    const std::function<double(const QString&)>& ancho) {
  const qint32 limite = CmATwips(Largo);
  while (!Texto.isEmpty() && ancho(Texto) > limite) Texto.chop(1);
  return Texto;
}

QString QuitaComa(const QString& Numero) {
  if (Numero.endsWith(QLatin1Char(','))) return Numero.left(Numero.size() - 1);
  return Numero;
}

qint32 PosicionTexto(double X, double ancho, bool Derecha) {
  if (!Derecha) return CmATwips(X);
  return CmATwips((CmATwips(X) - ancho) / 567.0);
}

// ---------------------------------------------------------------------------------------------
// Reading the header

namespace {

// LeerCampoTabla for the category's name: "0" when the code is empty or has no row.
QString NombreCategoria(const QString& IdCategoria, bool* ok) {
  *ok = true;
  if (IdCategoria.isEmpty()) return QStringLiteral("0");
  bd::Consulta fila =
      Conexion.Seleccionar(QStringLiteral("select nombre from Categorias where idCategoria=?"),
                           {TextoANumero(IdCategoria).toLongLong()});
  if (!fila.Valida()) {
    *ok = false;
    return {};
  }
  if (fila.Fin()) return QStringLiteral("0");
  return CampoATexto(fila.Campo(0));
}

}  // namespace

bool LeerCabecera(const QString& IdDocumento, DatosCabecera& datos) {
  bd::Consulta fila = Conexion.Seleccionar(
      QStringLiteral("select descripcion,fechadocumento,idCategoria from documentos "
                     " where iddocumento=?"),
      {TextoANumero(IdDocumento).toLongLong()});
  if (!fila.Valida()) {
    MostrarErrores();
    return false;
  }
  if (fila.Fin()) return false;
  datos.IdDocumento = IdDocumento;
  datos.Descripcion = CampoATexto(fila.Campo(0));
  datos.Fecha = CampoATexto(fila.Campo(1));
  datos.IdCategoria = CampoATexto(fila.Campo(2));
  fila.Cerrar();
  bool ok = true;
  datos.NombreCategoria = NombreCategoria(datos.IdCategoria, &ok);
  if (!ok) {
    MostrarErrores();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Printing

bool ImpDocumento(qint16 NumCopias, bool Cabecera, const QString& IdDocumento,
                  const QString& FicheroImagen) {
  return ImpDocumento(NumCopias, Cabecera, IdDocumento, QStringList{FicheroImagen});
}

bool ImpDocumento(qint16 NumCopias, bool Cabecera, const QString& IdDocumento,
                  const QStringList& FicherosPaginas) {
  const auto fallo = [] {
    MostrarErrores();
    LimpiarErrorEjecucion();
    return false;
  };
  const auto ilegible = [&fallo](const QString& fichero) {
    ErrorPropio(ErrorAccesoFichero, TextoIdioma(QStringLiteral("No es pot llegir la imatge %1"),
                                                QStringLiteral("No se puede leer la imagen %1"))
                                        .arg(QDir::toNativeSeparators(fichero)));
    return fallo();
  };
  if (FicherosPaginas.isEmpty()) return ilegible(QString());

  // Every page's size is known before the job opens (from its header: the pages are decoded
  // one at a time while printing, so a long document never has them all in memory), and a page
  // that cannot be read or does not fit stops the print before anything is sent.
  // Each page is its source page's size: its picture at its true resolution, or an A4 sheet when
  // that is unknown (HojaPagina), in twips; the scale below only ever makes it smaller.
  QList<QSizeF> tamanos;
  for (const QString& fichero : FicherosPaginas) {
    const CabeceraPagina c = LeerCabeceraPaginaFichero(fichero);
    if (c.Estado != EstadoImagenPagina::Correcta) return ilegible(fichero);
    tamanos.append(HojaPagina(c.Tamano, c.Ppp) * 20.0);
  }
  // The first page is decoded now: one that the header says is fine may still be damaged.
  QImage primera = LeerImagenPaginaFichero(FicherosPaginas.first()).Imagen;
  if (primera.isNull()) return ilegible(FicherosPaginas.first());

  // The header is read once, before the job opens: no box waits for the user while a job is
  // half sent. A document without a row prints without it.
  DatosCabecera datos;
  const bool conCabecera = Cabecera && LeerCabecera(IdDocumento, datos);

  Trabajo trabajo;
  if (!trabajo.Abrir(ImpresoraActual(),
                     TextoIdioma(QStringLiteral("Document %1"), QStringLiteral("Documento %1"))
                         .arg(IdDocumento)))
    return fallo();
  QPagedPaintDevice& dispositivo = *trabajo.Dispositivo();
  const Hoja hoja = MedirHoja(dispositivo);
  QList<EscalaImagen> escalas;
  for (const QSizeF& tamano : tamanos) {
    const EscalaImagen escala =
        BuscarEscala(qRound(tamano.width()), qRound(tamano.height()),
                     AnchoDisponible(hoja.AnchoPagina), AltoDisponible(hoja.AltoImprimible));
    if (!escala.Cabe) {
      Mensaje(Traduccion.SustMen(101, 54), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      return false;
    }
    escalas.append(escala);
  }
  const int copias = NumCopias < 1 ? 1 : NumCopias;

  QPainter pintor;
  if (!pintor.begin(&dispositivo)) {
    ErrorPropio(ErrorAccesoFichero,
                TextoIdioma(QStringLiteral("No es pot començar la impressió"),
                            QStringLiteral("No se puede empezar la impresión")));
    trabajo.Cancelar(pintor);
    return fallo();
  }
  pintor.setRenderHint(QPainter::SmoothPixmapTransform);
  const int paginas = int(FicherosPaginas.size());
  for (int i = 1; i <= copias; ++i) {
    for (int p = 0; p < paginas; ++p) {
      QImage imagen;
      if (p == 0) {
        imagen = primera;
      } else {
        imagen = LeerImagenPaginaFichero(FicherosPaginas.at(p)).Imagen;
      }
      if (imagen.isNull()) {
        trabajo.Cancelar(pintor);
        return ilegible(FicherosPaginas.at(p));
      }
      const EscalaImagen& escala = escalas.at(p);
      const QRectF lugar(MargenIzquierdoImagen() * hoja.PxPorUnidadX,
                         MargenSuperiorImagen() * hoja.PxPorTwipY,
                         escala.Ancho * hoja.PxPorUnidadX, escala.Alto * hoja.PxPorTwipY);
      pintor.drawImage(lugar, imagen);
      // The header goes on the first page of each copy.
      if (conCabecera && p == 0) ImpCabecera(pintor, dispositivo, hoja, datos);
      const bool ultima = i == copias && p == paginas - 1;
      if (!ultima && !trabajo.NuevaPagina()) {
        ErrorPropio(ErrorAccesoFichero,
                    TextoIdioma(QStringLiteral("No es pot començar una pàgina nova"),
                                QStringLiteral("No se puede empezar una página nueva")));
        trabajo.Cancelar(pintor);
        return fallo();
      }
    }
  }
  if (!trabajo.Terminar(pintor)) return fallo();
  return true;
}

bool RutinaImprimir(const QString& IdDocumento, const QString& FicheroImagen, QWidget* ventana) {
  return RutinaImprimir(IdDocumento, [FicheroImagen] { return QStringList{FicheroImagen}; },
                        ventana);
}

bool RutinaImprimir(const QString& IdDocumento, const std::function<QStringList()>& paginas,
                    QWidget* ventana) {
  DSelecImpres dialogo(ventana);
  dialogo.EnabledCabecera(true, 1);
  dialogo.exec();
  if (dialogo.Cancelado) return false;
  const QStringList ficheros = paginas ? paginas() : QStringList();
  // Pages that could not be had were already reported.
  if (ficheros.isEmpty()) return false;
  return ImpDocumento(dialogo.NumCopias, dialogo.GetCabecera(), IdDocumento, ficheros);
}
