/*
 * Draws one picture, or a text in its place, in a framed box with a vertical scroll bar, and adds
 * a page strip and a button bar for documents of several pages. Bytes go through PrepararImagen,
 * which checks, fits and decodes them without touching the widget, and then MostrarPreparada,
 * which takes the result if it was made for the present box and screen. The scroll bar's value is
 * the one record of the scroll position, in twips, and each change of it repaints the box. The
 * box's size depends on the page count, so PonerPaginas belongs before a picture is prepared.
 */
#include "documents/VisorDocumento.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "documents/ImagenJpeg.h"

namespace {

// Run-time error numbers users of the old system knew for these failures.
constexpr int ErrorImagenNoValida = 481;

// The scroll bar's values are 16-bit.
constexpr qint64 MaximoBarra = 32767;

// The bar is 2 pixels taller than the box and stands 2 pixels to its right, as designed.
constexpr int AnchoBarra = 15;
// At the design size of 612 x 267 pixels these leave a box of 595 x 265, which is 8925 x 3975
// twips. A viewer smaller than the bar gives 0, not a negative size.
int AnchoCaja(int anchoVisor) { return std::max(0, anchoVisor - AnchoBarra - 2); }
int AltoCaja(int altoVisor) { return std::max(0, altoVisor - 2); }

// Rounds to the nearest pixel: 7 twips give 0 and 8 give 1.
int APixeles(qint64 twips) { return int(std::lround(double(twips) / TwipsPorPixel)); }

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// A picture too tall for the scroll bar's range.
QString TextoDemasiadoAlta(const QSize& pixeles) {
  return TextoIdioma(QStringLiteral("Desbordament: la imatge és massa alta per mostrar-la (%1 x %2 "
                                    "punts)"),
                     QStringLiteral("Desbordamiento: la imagen es demasiado alta para mostrarla "
                                    "(%1 x %2 puntos)"))
      .arg(pixeles.width())
      .arg(pixeles.height());
}

}  // namespace

// The picture box: a sunken frame, so that the box shows where it is even when it holds a
// text or a picture smaller than itself; draws what the viewer holds inside the frame and turns
// the mouse wheel into scrolling.
class CajaImagen : public QFrame {
 public:
  // With WA_OpaquePaintEvent Qt does not clear the widget before painting, so Dibujar has to fill
  // its whole rectangle each time or old pixels would stay.
  explicit CajaImagen(VisorDocumento* visor) : QFrame(visor), m_visor(visor) {
    setObjectName(QStringLiteral("Imagen"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  // Dibujar works from (0, 0) inside the frame and is clipped there, so a tall picture cannot run
  // over the border. The painter is restored before drawFrame, which needs the widget's own
  // coordinates and would be cut off by the clip.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.save();
    p.setClipRect(contentsRect());
    p.translate(contentsRect().topLeft());
    m_visor->Dibujar(p, QRect(QPoint(0, 0), contentsRect().size()));
    p.restore();
    drawFrame(&p);
  }
  void wheelEvent(QWheelEvent* e) override {
    m_visor->DesplazarRueda(e->angleDelta().y());
    e->accept();
  }

 private:
  VisorDocumento* m_visor;
};

// 96 pixels are one inch, 2540 hundredths of a millimetre.
QSizeF TamanoHimetrico(const QSize& pixeles) {
  return QSizeF(pixeles.width() * 2540.0 / 96.0, pixeles.height() * 2540.0 / 96.0);
}

// In a box 8925 twips wide, a picture of 800 x 1000 pixels measures about 21167 x 26458, r is
// about 2.37 and it is drawn 8925 x 11156 twips. One of 96 x 96 pixels measures 2540 x 2540, r is
// below 1 and those numbers are used as twips, about 169 pixels a side. An empty picture or box
// gives a fit of 0 x 0.
EncajeImagen CalcularEncaje(double anchoHimetrico, double altoHimetrico, qint32 anchoCaja) {
  if (anchoCaja <= 0 || anchoHimetrico <= 0 || altoHimetrico <= 0) return {};
  const float r = float(anchoHimetrico) / float(anchoCaja);
  if (r >= 1.0f) return {anchoCaja, qint32(std::lrint(float(altoHimetrico) / r))};
  return {qint32(std::lrint(anchoHimetrico)), qint32(std::lrint(altoHimetrico))};
}

// A picture 11156 twips high in a box of 3975 gives a maximum of 7181 and a step of 3719. The sums
// are made in 64 bits and compared with the bar's limit before they are narrowed to int. On false,
// `rango` holds its defaults (1, 1, 1), not half a result.
bool CalcularDesplazamiento(qint32 altoImagen, qint32 altoCaja, RangoDesplazamiento& rango) {
  rango = {};
  const qint64 maximo = altoCaja >= altoImagen ? 1 : qint64(altoImagen) - altoCaja;
  const qint64 paso = std::llrint(altoImagen / 3.0);
  if (maximo > MaximoBarra || paso > MaximoBarra) return false;
  rango.Maximo = int(maximo);
  // A height of 0 or 1 would round to a step of 0.
  rango.Paso = int(std::max<qint64>(1, paso));
  return true;
}

// The child widgets have the viewer or its bar as parent, so Qt deletes them with it. The strip
// and the bar start hidden, and Colocar shows them when the page count or the caller asks for
// them.
VisorDocumento::VisorDocumento(QWidget* parent)
    : QWidget(parent),
      m_caja(new CajaImagen(this)),
      m_scroll(new QScrollBar(Qt::Vertical, this)),
      m_tira(new TiraPaginas(this)),
      m_barra(new QWidget(this)) {
  m_tira->hide();
  connect(m_tira, &TiraPaginas::Elegida, this, &VisorDocumento::PaginaPedida);
  m_barra->setObjectName(QStringLiteral("BarraPaginas"));
  m_barra->hide();
  m_filaBarra = new QHBoxLayout(m_barra);
  m_filaBarra->setContentsMargins(0, 0, 0, 0);
  m_filaBarra->setSpacing(4);
  m_bAnterior = new QToolButton(m_barra);
  m_bAnterior->setObjectName(QStringLiteral("BPaginaAnterior"));
  m_bAnterior->setArrowType(Qt::LeftArrow);
  m_bAnterior->setToolTip(Traduccion.SustMen(101, 65));
  m_bSiguiente = new QToolButton(m_barra);
  m_bSiguiente->setObjectName(QStringLiteral("BPaginaSiguiente"));
  m_bSiguiente->setArrowType(Qt::RightArrow);
  m_bSiguiente->setToolTip(Traduccion.SustMen(101, 66));
  m_nPagina = new QLabel(m_barra);
  m_nPagina->setObjectName(QStringLiteral("NPagina"));
  m_nPagina->setAlignment(Qt::AlignCenter);
  // Room for three digits in both numbers, so the next button does not shift as the page number
  // grows from 9 to 10 or from 99 to 100.
  m_nPagina->setMinimumWidth(
      m_nPagina->fontMetrics().horizontalAdvance(Traduccion.SustMen(101, 64).arg(888).arg(888)) + 8);
  // A click on these buttons leaves the keyboard focus where it was.
  for (QToolButton* b : {m_bAnterior, m_bSiguiente}) b->setFocusPolicy(Qt::NoFocus);
  m_filaBarra->addWidget(m_bAnterior);
  m_filaBarra->addWidget(m_nPagina);
  m_filaBarra->addWidget(m_bSiguiente);
  m_filaBarra->addStretch(1);
  // The buttons only ask for a page. The current page changes when whoever listens to PaginaPedida
  // calls MarcarPagina.
  connect(m_bAnterior, &QToolButton::clicked, this, [this] {
    if (m_paginaActual > 0) emit PaginaPedida(m_paginaActual - 1);
  });
  connect(m_bSiguiente, &QToolButton::clicked, this, [this] {
    if (m_paginaActual + 1 < m_totalPaginas) emit PaginaPedida(m_paginaActual + 1);
  });
  m_scroll->setObjectName(QStringLiteral("ScrollVert"));
  m_scroll->setRange(1, 1);
  m_scroll->setEnabled(false);
  // The bar's own wheel handling would move by its small change, a third of the picture.
  m_scroll->installEventFilter(this);
  // This connection is what redraws the box on scrolling: PonerPosicion just sets the bar's value
  // and relies on it.
  connect(m_scroll, &QScrollBar::valueChanged, m_caja, qOverload<>(&QWidget::update));
  resize(GeometriaVisorDiseno.size());
  // Called by hand because Qt holds back the resize event of a widget that is not shown yet.
  Colocar();
}

VisorDocumento::~VisorDocumento() = default;

// Sends the wheel over the bar to the same scrolling as over the picture. Returning true keeps the
// event from the bar, which would otherwise scroll a second time.
bool VisorDocumento::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == m_scroll && evento->type() == QEvent::Wheel) {
    DesplazarRueda(static_cast<QWheelEvent*>(evento)->angleDelta().y());
    return true;
  }
  return QWidget::eventFilter(objeto, evento);
}

// The bar is disabled when nothing is hidden, and the wheel then does nothing. One notch is an
// angle of 120: in a box 3960 twips high the step is 990, so -120 moves the position 990 twips
// down. The bar itself holds the value within its range.
void VisorDocumento::DesplazarRueda(int angulo) {
  if (!m_scroll->isEnabled() || angulo == 0) return;
  // A quarter of the box per notch of the wheel.
  const int paso = std::max(1, TamanoCaja().height() / 4);
  PonerPosicion(m_scroll->value() - angulo * paso / 120);
}

// The single source of the box's place, worked out from the viewer's size and the page state;
// Colocar and TamanoCaja both use it, so the box shown and the box fitted to agree. The strip
// takes its width and the bar its height, each with a gap of 4 pixels.
QRect VisorDocumento::RectCaja() const {
  const bool tira = m_totalPaginas > 1;
  const bool barra = tira || m_conBarra;
  const int izquierda = tira ? TiraPaginas::Ancho() + 4 : 0;
  const int abajo = barra ? m_barra->sizeHint().height() + 4 : 0;
  return QRect(izquierda, 0, AnchoCaja(width() - izquierda), AltoCaja(height() - abajo));
}

QSize VisorDocumento::TamanoCaja() const {
  // From the viewer's own size: a viewer not shown yet has its box placed only when it shows.
  // The picture is fitted to what lies inside the box's frame.
  const int marco = 2 * m_caja->frameWidth();
  const QRect caja = RectCaja();
  return QSize(std::max(0, caja.width() - marco) * TwipsPorPixel,
               std::max(0, caja.height() - marco) * TwipsPorPixel);
}

// In device-independent pixels: a copy 1190 pixels wide made for a ratio of 2 counts as 595.
QSize VisorDocumento::TamanoDibujo() const {
  return m_copia.isNull() ? QSize() : m_copia.deviceIndependentSize().toSize();
}

int VisorDocumento::Posicion() const { return m_scroll->value(); }

void VisorDocumento::PonerPosicion(int valor) { m_scroll->setValue(valor); }

// Puts the widgets where RectCaja says and shows or hides the strip and the bar. It does not refit
// the picture: callers that change the box's size follow it with Reencajar.
void VisorDocumento::Colocar() {
  const QRect caja = RectCaja();
  m_caja->setGeometry(caja);
  m_scroll->setGeometry(width() - AnchoBarra, 0, AnchoBarra, caja.height() + 2);
  const bool tira = m_totalPaginas > 1;
  const bool barra = tira || m_conBarra;
  m_tira->setVisible(tira);
  if (tira) m_tira->setGeometry(0, 0, TiraPaginas::Ancho(), caja.height() + 2);
  m_barra->setVisible(barra);
  if (barra) {
    const int alto = m_barra->sizeHint().height();
    m_barra->setGeometry(caja.left(), height() - alto, width() - caja.left(), alto);
  }
}

// The box is measured before the page count changes, since RectCaja depends on it, and a held
// picture is refitted only if the box came out different. A picture prepared for the earlier box
// size is refused afterwards by SirvePreparada. With one page or none the strip is given no pages,
// and `fuente` is not used.
void VisorDocumento::PonerPaginas(int total, int actual, bool barra, FuenteMiniatura fuente) {
  const QSize antes = TamanoCaja();
  m_totalPaginas = qMax(0, total);
  m_conBarra = barra;
  if (m_totalPaginas > 1)
    m_tira->Poner(m_totalPaginas, actual, std::move(fuente));
  else
    m_tira->Poner(0, -1, {});
  MarcarPagina(actual);
  Colocar();
  if (TamanoCaja() != antes) Reencajar();
}

void VisorDocumento::MarcarPagina(int actual) {
  // A page out of range goes to the nearest one: with 5 pages, 7 becomes 4 and is shown as 5 of 5.
  // With no pages it is 0, the label is empty and both buttons are disabled.
  m_paginaActual = qBound(0, actual, qMax(0, m_totalPaginas - 1));
  m_nPagina->setText(m_totalPaginas > 0 ? Traduccion.SustMen(101, 64)
                                              .arg(m_paginaActual + 1)
                                              .arg(m_totalPaginas)
                                        : QString());
  m_bAnterior->setEnabled(m_paginaActual > 0);
  m_bSiguiente->setEnabled(m_paginaActual + 1 < m_totalPaginas);
  if (m_totalPaginas > 1) m_tira->Marcar(m_paginaActual);
}

void VisorDocumento::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Colocar();
  Reencajar();
}

// After the box changed size: the picture fitted again from the copy held, without going back
// to the file (which may meanwhile hold another image).
void VisorDocumento::Reencajar() {
  if (m_copia.isNull() || m_tamano.isEmpty()) return;
  const QSizeF propio = TamanoHimetrico(m_tamano);
  const EncajeImagen encaje = CalcularEncaje(propio.width(), propio.height(), TamanoCaja().width());
  RangoDesplazamiento rango;
  // When the new fit would overflow the bar, the copy and the bar's range stay as they were.
  if (!CalcularDesplazamiento(encaje.Alto, TamanoCaja().height(), rango)) return;
  // The fit depends on the box's width alone, so a change of height skips the resampling and just
  // sets the bar's range again.
  if (encaje.Ancho != m_encaje.Ancho || encaje.Alto != m_encaje.Alto) {
    const qreal dpr = m_copia.devicePixelRatio();
    QPixmap nueva = m_copia.scaled(QSize(std::lround(APixeles(encaje.Ancho) * dpr),
                                         std::lround(APixeles(encaje.Alto) * dpr)),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    nueva.setDevicePixelRatio(dpr);
    m_copia = nueva;
    m_encaje = encaje;
  }
  // Keeps the reading position as far as the new range allows, where a newly shown picture starts
  // at the top.
  const int valor = std::clamp(m_scroll->value(), rango.Minimo, rango.Maximo);
  m_scroll->setRange(rango.Minimo, rango.Maximo);
  m_scroll->setSingleStep(rango.Paso);
  m_scroll->setPageStep(rango.Paso);
  m_scroll->setValue(valor);
  m_scroll->setEnabled(rango.Maximo > rango.Minimo);
  m_caja->update();
}

// Applies the same fit and range rules as PrepararImagen, but from the pixel size alone, without
// decoding. Although const, it records the run-time error when the answer is no; the box stays as
// it is.
bool VisorDocumento::CabeImagen(const QSize& pixeles) const {
  const QSizeF propio = TamanoHimetrico(pixeles);
  const EncajeImagen encaje = CalcularEncaje(propio.width(), propio.height(), TamanoCaja().width());
  RangoDesplazamiento rango;
  if (CalcularDesplazamiento(encaje.Alto, TamanoCaja().height(), rango)) return true;
  PonerErrorEjecucion(ErrorDesbordamiento, TextoDemasiadoAlta(pixeles));
  return false;
}

// Number 0 records no error of its own, but errors already recorded are still shown. It returns
// false so that callers can return its result directly.
bool VisorDocumento::Fallar(int numero, const QString& descripcion) {
  if (numero != 0) PonerErrorEjecucion(numero, descripcion);
  MostrarErrores();
  TextoImagen(Traduccion.SustMen(101, 47));
  return false;
}

// It reads no widget state: the box and the ratio come as arguments and are kept in the result, so
// that SirvePreparada can later tell whether they still hold. Correcta is set only at the end, so
// every early return is a failure.
ImagenPreparada PrepararImagen(const QByteArray& datos, const QString& ruta, const QSize& caja,
                               qreal escala) {
  ImagenPreparada p;
  p.Caja = caja;
  p.Escala = escala;
  const auto fallo = [&p](int numero, const QString& texto) {
    p.NumeroError = numero;
    p.TextoError = texto;
    return p;
  };
  const QString noValida = TextoIdioma(QStringLiteral("El fitxer %1 no és una imatge vàlida"),
                                       QStringLiteral("El fichero %1 no es una imagen válida"))
                               .arg(Nativa(ruta));
  LectorPagina pagina(datos);
  // Pages of an original are left out of this check, which looks for the three bytes that open a
  // JPEG.
  if (!pagina.EsOriginal() && datos.startsWith("\xFF\xD8\xFF")) {
    // The decoder fills a JPEG cut short with grey and calls it a success.
    const EstadoJpeg estado = ComprobarJpeg(datos);
    if (estado == EstadoJpeg::Truncado || estado == EstadoJpeg::Danado) {
      return fallo(ErrorImagenNoValida,
                   TextoIdioma(QStringLiteral("La imatge del fitxer %1 està incompleta o malmesa"),
                               QStringLiteral("La imagen del fichero %1 está incompleta o dañada"))
                       .arg(Nativa(ruta)));
    }
  }
  // Set before the size is tested, because MostrarPreparada treats a failed original differently
  // from a failed plain picture.
  p.Original = pagina.EsOriginal();
  const QSize propio = pagina.Tamano();
  p.Estado = pagina.Estado();
  if (propio.isEmpty()) return fallo(ErrorImagenNoValida, noValida);
  const QSizeF himetrico = TamanoHimetrico(propio);
  const EncajeImagen encaje = CalcularEncaje(himetrico.width(), himetrico.height(), caja.width());
  if (!CalcularDesplazamiento(encaje.Alto, caja.height(), p.Rango)) {
    return fallo(ErrorDesbordamiento, TextoDemasiadoAlta(propio));
  }

  // Decoded straight to the size it is drawn at: a 300 dpi page is never held whole.
  const QSize dibujo(std::lround(APixeles(encaje.Ancho) * escala),
                     std::lround(APixeles(encaje.Alto) * escala));
  // A very flat picture can round to nothing: 2000 x 1 pixels in a box 8925 twips wide is 4 twips
  // high, 0 pixels.
  if (dibujo.isEmpty()) return fallo(ErrorImagenNoValida, noValida);
  QImage imagen = pagina.Leer(dibujo);
  // Read again because the state taken earlier dates from before the decoding.
  p.Estado = pagina.Estado();
  if (imagen.isNull()) return fallo(ErrorImagenNoValida, noValida);
  p.Imagen = std::move(imagen);
  p.Propio = propio;
  p.Encaje = encaje;
  p.Correcta = true;
  return p;
}

bool VisorDocumento::CargarImagen(const QString& Ruta) {
  QFile fichero(Ruta);
  if (Ruta.isEmpty() || !fichero.exists()) {
    return Fallar(ErrorFicheroNoEncontrado,
                  TextoIdioma(QStringLiteral("No es troba el fitxer %1"),
                              QStringLiteral("No se encuentra el fichero %1"))
                      .arg(Nativa(Ruta)));
  }
  if (!fichero.open(QIODevice::ReadOnly)) {
    return Fallar(ErrorAccesoFichero, TextoIdioma(QStringLiteral("No es pot llegir el fitxer %1"),
                                                  QStringLiteral("No se puede leer el fichero %1"))
                                          .arg(Nativa(Ruta)));
  }
  // One read of the file: the check for a whole JPEG and the decoding share the bytes.
  const QByteArray datos = fichero.readAll();
  fichero.close();
  return CargarDatos(datos, Ruta);
}

bool VisorDocumento::CargarDatos(const QByteArray& datos, const QString& ruta) {
  return MostrarPreparada(PrepararImagen(datos, ruta, TamanoCaja(), devicePixelRatioF()), ruta);
}

// The box must match exactly, so one pixel of difference, 15 twips, is enough to refuse. The ratio
// is a floating-point number and is compared with a tolerance.
bool VisorDocumento::SirvePreparada(const ImagenPreparada& preparada) const {
  return preparada.Caja == TamanoCaja() && qFuzzyCompare(preparada.Escala, devicePixelRatioF());
}

// Failures are dealt with before the box is compared, so they are told even if the box has changed
// size since. A good picture made for another box returns false with no error and leaves the
// present one in place; the caller has to prepare it again.
bool VisorDocumento::MostrarPreparada(ImagenPreparada preparada, const QString& ruta) {
  if (!preparada.Correcta && preparada.Original) {
    // An original that cannot be drawn now is no error of this screen: the box says which page
    // of which document, and the other pages are still there to be shown.
    const QString pagina = QString::number(m_paginaActual + 1);
    TextoImagen(preparada.Estado == EstadoPagina::ConClave
                    ? Traduccion.SustMen(324, 12)
                    : Traduccion.SustMen(324, preparada.Estado == EstadoPagina::NoDisponible ? 5 : 4)
                          .arg(pagina, m_documento));
    return false;
  }
  if (!preparada.Correcta) return Fallar(preparada.NumeroError, preparada.TextoError);
  if (!SirvePreparada(preparada)) return false;
  m_copia = QPixmap::fromImage(std::move(preparada.Imagen));
  // Without the ratio the pixmap would be drawn at its raw pixel count, twice too large on a
  // screen of ratio 2.
  m_copia.setDevicePixelRatio(preparada.Escala);
  m_resaltado.clear();
  // HayImagen() goes by this path, so an empty `ruta` would make a drawn picture count as none.
  m_ruta = ruta;
  m_tamano = preparada.Propio;
  m_encaje = preparada.Encaje;
  m_texto.clear();
  const RangoDesplazamiento& rango = preparada.Rango;
  m_scroll->setRange(rango.Minimo, rango.Maximo);
  m_scroll->setSingleStep(rango.Paso);
  m_scroll->setPageStep(rango.Paso);
  m_scroll->setValue(1);
  m_scroll->setEnabled(rango.Maximo > rango.Minimo);
  m_caja->update();
  return true;
}

// Ignored while no picture is held, so a picture must be shown first. MostrarPreparada clears the
// boxes, so they are set again after each picture.
void VisorDocumento::PonerResaltado(const QList<QRect>& cajas, const QSize& base) {
  m_resaltado = m_copia.isNull() ? QList<QRect>() : cajas;
  m_baseResaltado = base;
  m_caja->update();
}

// The text is stored after BorrarImagen, which empties it along with the picture.
void VisorDocumento::TextoImagen(const QString& Texto) {
  BorrarImagen();
  m_texto = Texto;
  m_caja->update();
}

void VisorDocumento::BorrarImagen() {
  m_copia = QPixmap();
  m_resaltado.clear();
  m_ruta.clear();
  m_tamano = QSize();
  m_encaje = {};
  m_texto.clear();
  // Nothing left to scroll: a later scroll must not bring back a picture that was taken away.
  m_scroll->setRange(1, 1);
  // Position 1 is the top: one twip rounds to 0 pixels.
  m_scroll->setValue(1);
  m_scroll->setEnabled(false);
  m_caja->update();
}

// A picture takes precedence over a text. It is drawn from the left edge and moved up by the
// scroll position: 7181 twips are 479 pixels.
void VisorDocumento::Dibujar(QPainter& p, const QRect& caja) const {
  p.fillRect(caja, palette().color(QPalette::Window));
  if (!m_copia.isNull()) {
    const QPoint origen(0, -APixeles(m_scroll->value()));
    p.drawPixmap(origen, m_copia);
    if (!m_resaltado.isEmpty() && m_baseResaltado.width() > 0 && m_baseResaltado.height() > 0) {
      const QSizeF dibujo = m_copia.deviceIndependentSize();
      // Worked out at each drawing, so the boxes follow the picture when it is refitted. With a
      // base 1600 pixels wide and a picture drawn 800 wide the factor is 0.5: a box at x 200, 100
      // wide, is drawn from 99 and 52 wide, with the margin of one pixel on each side.
      const qreal ex = dibujo.width() / m_baseResaltado.width();
      const qreal ey = dibujo.height() / m_baseResaltado.height();
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      QColor relleno(255, 200, 0, 90);
      p.setPen(QPen(QColor(230, 140, 0, 200), 1));
      p.setBrush(relleno);
      for (const QRect& c : m_resaltado)
        p.drawRect(QRectF(origen.x() + c.x() * ex - 1, origen.y() + c.y() * ey - 1,
                          c.width() * ex + 2, c.height() * ey + 2));
      p.restore();
    }
    return;
  }
  if (m_texto.isEmpty()) return;
  QFont letra = font();
  letra.setPointSize(25);
  letra.setBold(true);
  p.setFont(letra);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(caja, Qt::AlignCenter, m_texto);
}

// Each call adds the growth to where the controls are now, so the old size passed must be the one
// they were last placed for; repeating a call moves them twice.
void AgrandaWindow(QWidget* Vent, qint32 NewX, qint32 NewY, qint32 AntX, qint32 AntY,
                   qint32 LineTop) {
  if (!Vent) return;
  const qint32 dxTwips = NewX - AntX;
  const qint32 dyTwips = NewY - AntY;
  if (dxTwips <= 0 || dyTwips <= 0) return;
  const int dx = APixeles(dxTwips);
  const int dy = APixeles(dyTwips);
  // Direct children only: the viewer's own "Imagen" and "ScrollVert" lie inside it and are placed
  // by Colocar when the viewer is resized.
  const auto controles = Vent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : controles) {
    // Dialogs the window owns have no place in it.
    if (w->isWindow()) continue;
    // With a line of 1255, a control at pixel 83 (1245 twips) stays and one at 84 (1260) moves.
    if (qint64(w->y()) * TwipsPorPixel < LineTop) continue;
    QRect g = w->geometry();
    const QString nombre = w->objectName();
    if (qobject_cast<VisorDocumento*>(w) ||
        nombre.compare(QLatin1String("Imagen"), Qt::CaseInsensitive) == 0) {
      g.setSize(g.size() + QSize(dx, dy));
    } else if (nombre.compare(QLatin1String("ScrollVert"), Qt::CaseInsensitive) == 0) {
      g.translate(dx, 0);
      g.setHeight(g.height() + dy);
    } else {
      g.translate(0, dy);
      if (nombre.compare(QLatin1String("BSalir"), Qt::CaseInsensitive) == 0) g.translate(dx, 0);
    }
    w->setGeometry(g);
  }
}

// With a null `visor`, state 1 still becomes 0.
void BorrarImagen(VisorDocumento* visor, qint16& EstadoImagen) {
  if (EstadoImagen != 1) return;
  if (visor) visor->BorrarImagen();
  EstadoImagen = 0;
}
