#include "platform/Escaner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/EscanerSane.h"
#include "platform/FicherosPrivados.h"

namespace escaner {

using namespace escaner::sane;

namespace {

// One frame as the source sent it: a whole page, or one colour band of a three-pass scanner.
struct Marco {
  SANE_Parameters p{};
  QByteArray datos;
};

bool FormatoLegible(const SANE_Parameters& p) {
  if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
  switch (p.format) {
    case SANE_FRAME_GRAY:
      return p.depth == 1 || p.depth == 8 || p.depth == 16;
    case SANE_FRAME_RGB:
    case SANE_FRAME_RED:
    case SANE_FRAME_GREEN:
    case SANE_FRAME_BLUE:
      return p.depth == 8 || p.depth == 16;
    default:
      return false;
  }
}

bool EsBanda(SANE_Frame f) {
  return f == SANE_FRAME_RED || f == SANE_FRAME_GREEN || f == SANE_FRAME_BLUE;
}

// Sample `i` of a line of 8- or 16-bit samples, as 8 bits. Sixteen-bit samples come in the
// machine's byte order.
inline uchar Muestra(const uchar* linea, int i, int profundidad) {
  if (profundidad == 8) return linea[i];
  quint16 v;
  std::memcpy(&v, linea + 2 * i, 2);
  return uchar(v >> 8);
}

int Lineas(const Marco& m) {
  const qsizetype completas = m.datos.size() / m.p.bytes_per_line;
  return int(m.p.lines > 0 ? std::min<qsizetype>(m.p.lines, completas) : completas);
}

// The page as an image: 8-bit grey for grey and line-art pages, 8-bit RGB for colour.
QImage Componer(const QList<Marco>& marcos) {
  const Marco& m0 = marcos.first();
  const SANE_Parameters& p = m0.p;
  const int ancho = p.pixels_per_line;
  int alto = Lineas(m0);
  if (alto <= 0) return {};
  if (p.format == SANE_FRAME_GRAY) {
    QImage img(ancho, alto, QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    for (int y = 0; y < alto; ++y) {
      const auto* origen = reinterpret_cast<const uchar*>(m0.datos.constData()) +
                           qsizetype(y) * p.bytes_per_line;
      uchar* destino = img.scanLine(y);
      if (p.depth == 1) {
        // A set bit is a black dot.
        for (int x = 0; x < ancho; ++x)
          destino[x] = (origen[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
      } else {
        for (int x = 0; x < ancho; ++x) destino[x] = Muestra(origen, x, p.depth);
      }
    }
    return img;
  }
  QImage img;
  if (p.format == SANE_FRAME_RGB) {
    img = QImage(ancho, alto, QImage::Format_RGB888);
    if (img.isNull()) return {};
    for (int y = 0; y < alto; ++y) {
      const auto* origen = reinterpret_cast<const uchar*>(m0.datos.constData()) +
                           qsizetype(y) * p.bytes_per_line;
      uchar* destino = img.scanLine(y);
      for (int x = 0; x < 3 * ancho; ++x) destino[x] = Muestra(origen, x, p.depth);
    }
    return img;
  }
  // Three bands, one per frame, in the order the source chose.
  if (marcos.size() != 3) return {};
  for (const Marco& m : marcos) {
    if (!EsBanda(m.p.format) || m.p.pixels_per_line != ancho) return {};
    alto = std::min(alto, Lineas(m));
  }
  img = QImage(ancho, alto, QImage::Format_RGB888);
  if (img.isNull()) return {};
  img.fill(Qt::black);
  for (const Marco& m : marcos) {
    const int canal = m.p.format == SANE_FRAME_RED ? 0 : m.p.format == SANE_FRAME_GREEN ? 1 : 2;
    for (int y = 0; y < alto; ++y) {
      const auto* origen = reinterpret_cast<const uchar*>(m.datos.constData()) +
                           qsizetype(y) * m.p.bytes_per_line;
      uchar* destino = img.scanLine(y);
      for (int x = 0; x < ancho; ++x) destino[3 * x + canal] = Muestra(origen, x, m.p.depth);
    }
  }
  return img;
}

// A grey page whose dots are all black or white.
bool Bitonal(const QImage& imagen) {
  if (imagen.format() != QImage::Format_Grayscale8) return false;
  for (int y = 0; y < imagen.height(); ++y) {
    const uchar* linea = imagen.constScanLine(y);
    for (int x = 0; x < imagen.width(); ++x)
      if (linea[x] != 0 && linea[x] != 255) return false;
  }
  return true;
}

// How long a cancelled scan may take to come back from a read before the cancel is put to the
// device itself. A working device sends a block in well under this.
constexpr int EsperaCancelacionMs = 1000;

}  // namespace

struct Escaneo::Trabajo {
  PeticionEscaneo peticion;
  std::atomic<bool> cancelar{false};
  std::atomic<int> progreso{-2};  // -2: nothing read yet
  std::atomic<int> pagina{0};     // pages mode: the page being read, from 1
  // Pages mode: the page the next start begins; it becomes `pagina` once the source has
  // started it, so that the start that finds the feeder empty shows no page of its own.
  int siguiente = 0;
  // Written by the worker only; read by the owner after the worker has ended.
  int bandera = BanderaImagen;
  QString detalle;
  QStringList paginas;        // pages mode: the files written
  bool sinDocumentos = false;  // the last start found the feeder empty
  bool alimentador = false;    // the source in use is a feeder

  // The open device while the worker waits inside a read, so that a cancel the worker does
  // not take up (a device that stopped sending) can still reach the backend.
  QMutex cerrojoManejador;
  SANE_Handle manejador = nullptr;

  void Ejecutar();
  // The last resort of a cancel: the library allows it from another thread, but backends that
  // end a pass with the same steps in their read and in their cancel may then run them twice at
  // once (closing a pipe twice, joining a thread twice), so it is used only on a worker that
  // has not come back from a read in time.
  void CancelarDispositivo() {
    QMutexLocker l(&cerrojoManejador);
    if (manejador) sane_cancel(manejador);
  }

 private:
  void Fallar(int b, const QString& texto) {
    bandera = b;
    detalle = texto;
  }
  int Configurar(SANE_Handle h);
  int Leer(SANE_Handle h, QList<Marco>& marcos);
  SANE_Status LeerBloque(SANE_Handle h, std::vector<SANE_Byte>& bufer, SANE_Int* leidos);
  int Escribir(QImage& imagen, int dpi, const QString& destino, bool bitonal = false);
  void Paginas(SANE_Handle h, int dpi);
};

// Resolution and mode as asked; the dots per inch the source will scan at (0 when it cannot
// tell). A setting the source refuses leaves its own, as the scanner's own dialog would.
int Escaneo::Trabajo::Configurar(SANE_Handle h) {
  const SANE_Option_Descriptor* d = nullptr;
  // The source first: a device may offer other modes and resolutions on its feeder.
  const int origen = BuscarOpcion(h, SANE_NAME_SCAN_SOURCE, &d);
  if (origen > 0 && d->type == SANE_TYPE_STRING) {
    if (!peticion.Origen.isEmpty() && SANE_OPTION_IS_SETTABLE(d->cap)) {
      QByteArray valor = peticion.Origen.toUtf8();
      valor.resize(std::max<qsizetype>(d->size, valor.size() + 1), '\0');
      SANE_Int info = 0;
      sane_control_option(h, origen, SANE_ACTION_SET_VALUE, valor.data(), &info);
    }
    alimentador = EsAlimentador(LeerTexto(h, origen, d));
  }
  if (peticion.TipoPixel >= 0 && peticion.TipoPixel < 99) {
    const int opcion = BuscarOpcion(h, SANE_NAME_SCAN_MODE, &d);
    const QString modo = ModoDeTipo(d, peticion.TipoPixel);
    if (opcion > 0 && !modo.isEmpty() && SANE_OPTION_IS_SETTABLE(d->cap)) {
      // The buffer must be as large as the option says, whatever the value's own length.
      QByteArray valor = modo.toUtf8();
      valor.resize(std::max<qsizetype>(d->size, valor.size() + 1), '\0');
      SANE_Int info = 0;
      sane_control_option(h, opcion, SANE_ACTION_SET_VALUE, valor.data(), &info);
    }
  }
  const int opcion = BuscarOpcion(h, SANE_NAME_SCAN_RESOLUTION, &d);
  if (opcion <= 0) return 0;
  if (peticion.Resolucion > 0) PonerNumero(h, opcion, d, peticion.Resolucion);
  return LeerNumero(h, opcion, d);
}

// One block of the page, with the handle within reach of a last-resort cancel while the read
// waits in the backend.
SANE_Status Escaneo::Trabajo::LeerBloque(SANE_Handle h, std::vector<SANE_Byte>& bufer,
                                         SANE_Int* leidos) {
  {
    QMutexLocker m(&cerrojoManejador);
    manejador = h;
  }
  const SANE_Status s = sane_read(h, bufer.data(), SANE_Int(bufer.size()), leidos);
  QMutexLocker m(&cerrojoManejador);
  manejador = nullptr;
  return s;
}

int Escaneo::Trabajo::Leer(SANE_Handle h, QList<Marco>& marcos) {
  std::vector<SANE_Byte> bufer(256 * 1024);
  for (int pasada = 0;; ++pasada) {
    if (cancelar) return BanderaCancelada;
    Marco m;
    // The library's thread helper hands each new reader thread its device through one slot
    // that every backend shares, and the thread reads it only once it runs, some time after
    // sane_start has returned. Another scan started in that time (a second source scanning at
    // once) would give both reader threads its own device: one page read twice, the other
    // never, its scan waiting for ever. So the lock stays held until this pass's first block
    // has come, which proves its reader thread has taken its device.
    QMutexLocker l(&Cerrojo());
    SANE_Status s = sane_start(h);
    if (s == SANE_STATUS_GOOD) s = sane_get_parameters(h, &m.p);
    if (s != SANE_STATUS_GOOD) {
      if (cancelar) return BanderaCancelada;
      detalle = TextoDe(s);
      sinDocumentos = pasada == 0 && s == SANE_STATUS_NO_DOCS;
      // Refused values at the start are the source's fault, not a missing device.
      return s == SANE_STATUS_INVAL ? BanderaDispositivo : BanderaDe(s);
    }
    if (pasada == 0 && siguiente > 0) pagina = siguiente;
    if (!FormatoLegible(m.p) || (pasada > 0 && !EsBanda(m.p.format)) || pasada > 2) {
      detalle = QStringLiteral("frame format %1, depth %2").arg(m.p.format).arg(m.p.depth);
      return BanderaFormato;
    }
    const int pasadas = EsBanda(m.p.format) ? 3 : 1;
    const qint64 total = m.p.lines > 0 ? qint64(m.p.bytes_per_line) * m.p.lines : -1;
    if (total > 0) m.datos.reserve(total);
    for (bool primero = true;; primero = false) {
      // Not before the first block either: the backend stops its reader thread at once,
      // wherever it is, and one stopped while still setting itself up (allocating) leaves the
      // library locked for good.
      if (!primero && cancelar) return BanderaCancelada;
      SANE_Int leidos = 0;
      const SANE_Status s = LeerBloque(h, bufer, &leidos);
      if (primero) l.unlock();
      if (s == SANE_STATUS_EOF) break;
      if (s != SANE_STATUS_GOOD) {
        // A read that fails at once may come back before the backend's reader thread has set
        // itself up; the cancel that follows stops that thread wherever it is. A moment's
        // wait lets it get past its allocations first, on a path that has failed anyway.
        if (primero) QThread::msleep(100);
        if (cancelar) return BanderaCancelada;
        detalle = TextoDe(s);
        // Some feeders tell they are empty at the first read rather than at the start.
        sinDocumentos = primero && pasada == 0 && s == SANE_STATUS_NO_DOCS;
        // Whatever the backend says when its device is unplugged (an I/O error, an invalid
        // handle), the scan failed at the device.
        return s == SANE_STATUS_INVAL ? BanderaDispositivo : BanderaDe(s);
      }
      m.datos.append(reinterpret_cast<const char*>(bufer.data()), leidos);
      if (total > 0) {
        const int parte = int(std::min<qint64>(100, m.datos.size() * 100 / total));
        progreso = std::min(99, (pasada * 100 + parte) / pasadas);
      } else {
        progreso = -1;
      }
    }
    if (m.datos.size() < m.p.bytes_per_line) {
      detalle = QStringLiteral("empty frame");
      return BanderaDispositivo;
    }
    const bool ultimo = m.p.last_frame;
    marcos.append(std::move(m));
    if (ultimo) return BanderaImagen;
  }
}

int Escaneo::Trabajo::Escribir(QImage& imagen, int dpi, const QString& destino, bool bitonal) {
  if (dpi > 0) {
    const int puntosMetro = int(std::lround(dpi / 0.0254));
    imagen.setDotsPerMeterX(puntosMetro);
    imagen.setDotsPerMeterY(puntosMetro);
  }
  // A page of black and white dots alone goes in as a one-bit PNG: exact, and a fraction of a
  // grey JPEG's size.
  if (bitonal) imagen = imagen.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  // The file is replaced only by a whole image: it may hold the image the screen shows.
  QSaveFile fichero(destino);
  if (!fichero.open(QIODevice::WriteOnly) || !HacerPrivado(fichero)) {
    detalle = fichero.errorString();
    return BanderaFichero;
  }
  QImageWriter escritor(&fichero, bitonal ? "png" : "jpeg");
  if (!bitonal) escritor.setQuality(peticion.Calidad);
  if (!escritor.write(imagen)) {
    detalle = escritor.errorString();
    fichero.cancelWriting();
    return BanderaFichero;
  }
  if (cancelar) {
    fichero.cancelWriting();
    return BanderaCancelada;
  }
  if (!fichero.commit()) {
    detalle = fichero.errorString();
    return BanderaFichero;
  }
  return BanderaImagen;
}

void Escaneo::Trabajo::Ejecutar() {
  SANE_Handle h = nullptr;
  int dpi = 0;
  {
    QMutexLocker l(&Cerrojo());
    SANE_Status s = AsegurarLibreria();
    if (s != SANE_STATUS_GOOD) {
      Fallar(BanderaLibreria, TextoDe(s));
      return;
    }
    s = sane_open(peticion.Fuente.toUtf8().constData(), &h);
    if (s != SANE_STATUS_GOOD) {
      Fallar(s == SANE_STATUS_INVAL ? BanderaNoExiste : BanderaDe(s), TextoDe(s));
      return;
    }
    dpi = Configurar(h);
  }

  if (!peticion.Carpeta.isEmpty()) {
    Paginas(h, dpi);
    QMutexLocker l(&Cerrojo());
    sane_cancel(h);
    sane_close(h);
    return;
  }

  QList<Marco> marcos;
  const int leido = Leer(h, marcos);
  {
    QMutexLocker l(&Cerrojo());
    // Also after the last frame: the standard asks for it before the handle is closed.
    sane_cancel(h);
    sane_close(h);
  }
  if (leido != BanderaImagen) {
    bandera = leido;
    return;
  }
  QImage imagen = Componer(marcos);
  marcos.clear();
  if (imagen.isNull()) {
    Fallar(BanderaFormato, QStringLiteral("image cannot be built"));
    return;
  }
  bandera = cancelar ? int(BanderaCancelada) : Escribir(imagen, dpi, peticion.Fichero);
  if (bandera == BanderaImagen) progreso = 100;
}

// Page after page into the folder, each written before the next is asked for, so that a jam or
// a failure halfway keeps every page read before it. A feeder says it has run out of paper at
// the start of the page after its last (SANE_STATUS_NO_DOCS): the normal end of a feeder scan,
// and "the feeder is empty" when it is the first page.
void Escaneo::Trabajo::Paginas(SANE_Handle h, int dpi) {
  for (int numero = 1;; ++numero) {
    if (cancelar) {
      bandera = BanderaCancelada;
      return;
    }
    if (numero == 1) pagina = 1;
    siguiente = numero;
    QList<Marco> marcos;
    const int leido = Leer(h, marcos);
    if (leido != BanderaImagen) {
      if (sinDocumentos && alimentador) {
        bandera = numero > 1 ? int(BanderaImagen) : int(BanderaAlimentadorVacio);
        if (numero > 1) detalle.clear();
      } else {
        bandera = leido;
      }
      return;
    }
    // A line-art page stays one bit: one bit a dot from the source, or line art asked for and
    // given as grey dots that are all black or white.
    const bool gris = marcos.first().p.format == SANE_FRAME_GRAY;
    const bool unBit = gris && marcos.first().p.depth == 1;
    QImage imagen = Componer(marcos);
    marcos.clear();
    if (imagen.isNull()) {
      Fallar(BanderaFormato, QStringLiteral("image cannot be built"));
      return;
    }
    const bool bitonal = unBit || (gris && peticion.TipoPixel == 0 && Bitonal(imagen));
    const QString destino = CrearFicheroPrivado(peticion.Carpeta, QStringLiteral("escaneo-"),
                                                bitonal ? QStringLiteral(".png")
                                                        : QStringLiteral(".jpg"));
    if (destino.isEmpty()) {
      Fallar(BanderaFichero, peticion.Carpeta);
      return;
    }
    const int escrito = Escribir(imagen, dpi, destino, bitonal);
    if (escrito != BanderaImagen) {
      QFile::remove(destino);
      bandera = escrito;
      return;
    }
    paginas.append(destino);
    progreso = 100;
    if (!alimentador || numero >= peticion.MaximoPaginas) {
      bandera = BanderaImagen;
      return;
    }
  }
}

Escaneo::Escaneo(QObject* parent) : QObject(parent), m_reloj(new QTimer(this)) {
  // Progress is looked at a few times a second, however fast the source sends its lines.
  m_reloj->setInterval(100);
  connect(m_reloj, &QTimer::timeout, this, &Escaneo::Vigilar);
}

Escaneo::~Escaneo() {
  if (!m_hilo) return;
  disconnect(m_hilo, nullptr, this, nullptr);
  m_trabajo->cancelar = true;
  if (!m_hilo->wait(QDeadlineTimer(EsperaCancelacionMs))) {
    m_trabajo->CancelarDispositivo();
    m_hilo->wait();
  }
  delete m_hilo;
}

bool Escaneo::Iniciar(const PeticionEscaneo& peticion) {
  if (m_hilo || peticion.Fuente.isEmpty() ||
      (peticion.Fichero.isEmpty() && peticion.Carpeta.isEmpty()))
    return false;
  m_trabajo = std::make_shared<Trabajo>();
  m_trabajo->peticion = peticion;
  m_detalle.clear();
  m_paginas.clear();
  m_ultimoProgreso = -2;
  m_ultimaPagina = 0;
  // The worker keeps the job alive by itself: nothing it touches belongs to this object.
  m_hilo = QThread::create([trabajo = m_trabajo] { trabajo->Ejecutar(); });
  m_hilo->setObjectName(QStringLiteral("Escaneo"));
  connect(m_hilo, &QThread::finished, this, &Escaneo::Finalizar, Qt::QueuedConnection);
  m_hilo->start();
  m_reloj->start();
  return true;
}

void Escaneo::Cancelar() {
  if (!m_hilo || !m_trabajo) return;
  // The worker stops at its next block and cancels the scan itself, so that no two threads
  // ever call into the backend on one device at the same time. Only a device that has stopped
  // sending keeps it away that long.
  m_trabajo->cancelar = true;
  QTimer::singleShot(EsperaCancelacionMs, this,
                     [trabajo = m_trabajo] { trabajo->CancelarDispositivo(); });
}

bool Escaneo::EnCurso() const { return m_hilo != nullptr; }

void Escaneo::Vigilar() {
  if (!m_trabajo) return;
  const int pagina = m_trabajo->pagina.load();
  if (pagina != m_ultimaPagina) {
    m_ultimaPagina = pagina;
    m_ultimoProgreso = -2;
    emit PaginaEnCurso(pagina);
  }
  const int p = m_trabajo->progreso.load();
  if (p == -2 || p == m_ultimoProgreso) return;
  m_ultimoProgreso = p;
  emit Progreso(p);
}

void Escaneo::Finalizar() {
  m_reloj->stop();
  QThread* hilo = m_hilo;
  m_hilo = nullptr;
  hilo->wait();
  delete hilo;
  Vigilar();
  m_detalle = m_trabajo->detalle;
  m_paginas = m_trabajo->paginas;
  emit Terminado(m_trabajo->bandera);
}

}  // namespace escaner
