#include "recognition/TrabajoReconocimiento.h"

#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "data/TextosDocumentos.h"
#include "intake/Sugerencias.h"
#include "platform/Proceso.h"
#include "platform/Rutas.h"
#include "platform/db/Conexion.h"
#include "recognition/PaginaTexto.h"
#include "volumes/VolumenesImagen.h"

namespace {

// An idle thread looks at the queue this often, besides when told of new work: another
// workstation's saves are queued without a word to this one.
constexpr auto EsperaCola = std::chrono::seconds(5);
// Without the language data, how often to look for it again.
constexpr auto EsperaDatos = std::chrono::seconds(60);
// A result that meets the write lock of another workstation is tried again this many times.
constexpr int IntentosEntrega = 40;

TrabajoReconocimiento* g_actual = nullptr;

}  // namespace

struct TrabajoReconocimiento::Estado {
  QString rutaBDD, carpeta, unidad;
  QPointer<TrabajoReconocimiento> dueno;

  std::mutex m;
  std::condition_variable cv;
  int objetivo = 0;      // threads wanted
  int pausas = 0;        // nested pauses
  int ocupados = 0;      // threads touching the archive now
  bool parar = false;
  quint64 avisos = 0;    // new-work count, so that a wait sees a notice given just before it
  bool datosAvisados = false;
  std::atomic<bool> faltanDatos{false};
  std::atomic<bool> cancelar{false};  // the pages in hand: a pause or a stop
  std::vector<std::thread> hilos;

  // Waits until there may be work, or the time passes.
  void Esperar(std::unique_lock<std::mutex>& l, std::chrono::seconds tiempo) {
    const quint64 visto = avisos;
    cv.wait_for(l, tiempo, [&] { return parar || pausas > 0 || avisos != visto; });
  }

  void Hilo(int indice);
  bool Uno(Reconocedor& reconocedor, bool& sinDatos);
};

void TrabajoReconocimiento::Estado::Hilo(int indice) {
  // The lowest priority: a page's recognition never takes the processor from the window.
  BajarPrioridadHilo();
  if (indice == 0) {
    // Text left by documents deleted where no text was kept (an older version's workstation).
    bd::Conexion conexion;
    if (conexion.Abrir(rutaBDD) == bd::Apertura::Abierta && TablasTextos(conexion))
      LimpiarTextosHuerfanos(conexion);
  }
  auto reconocedor = std::make_unique<Reconocedor>();
  bool listo = false;
  std::unique_lock<std::mutex> l(m);
  while (!parar) {
    // A thread beyond the cores' setting, or any thread during a pause, waits.
    if (pausas > 0 || indice >= objetivo) {
      cv.wait(l, [&] { return parar || (indice < objetivo && pausas == 0); });
      continue;
    }
    if (!listo) {
      l.unlock();
      listo = reconocedor->Iniciar();
      l.lock();
      if (!listo) {
        faltanDatos = true;
        if (!datosAvisados) {
          datosAvisados = true;
          if (dueno)
            QMetaObject::invokeMethod(dueno, [p = dueno] {
              if (p) emit p->SinDatosIdioma();
            }, Qt::QueuedConnection);
        }
        Esperar(l, EsperaDatos);
        continue;
      }
      faltanDatos = false;
    }
    ++ocupados;
    l.unlock();
    bool sinDatos = false;
    const bool hecho = Uno(*reconocedor, sinDatos);
    l.lock();
    --ocupados;
    cv.notify_all();
    if (sinDatos) {
      // Removed while the program ran: loaded again once the data is back.
      listo = false;
      reconocedor = std::make_unique<Reconocedor>();
      continue;
    }
    if (!hecho) Esperar(l, EsperaCola);
  }
}

bool TrabajoReconocimiento::Estado::Uno(Reconocedor& reconocedor, bool& sinDatos) {
  bd::Conexion conexion;
  if (conexion.Abrir(rutaBDD) != bd::Apertura::Abierta) return false;
  bool error = false;
  const std::optional<EncargoTexto> encargo = TomarEncargo(conexion, &error);
  if (!encargo) return false;
  // The image, read where the document screen would find it, but without asking for a disc.
  QString ruta;
  QString base = encargo->BaseDocumento.trimmed();
  if (base.startsWith(QLatin1String("$$$"))) {
    base = base.mid(3);
    if (EsNombreFichero(base) && !unidad.isEmpty()) ruta = LocalizarVolumen(PonerBarra(unidad) + base);
  } else if (EsNombreFichero(base)) {
    ruta = LocalizarVolumen(PonerBarra(carpeta) + base);
  }
  // A volume or disc that is not there reads as no image: the engine opens no missing file.
  // The pages are read one at a time, so a long document holds one page in memory; a page
  // that came with its own text (a PDF's) keeps it and is not recognised.
  const QString codigo = QString::number(encargo->IdDocumento);
  const int total = ruta.isEmpty() ? 0 : ContarPaginas(codigo, ruta);
  QList<TextoPagina> paginas;
  for (int numero = 1; numero <= qMax(1, total); ++numero) {
    QString propio;
    QByteArray palabras;
    if (total > 0 &&
        LeerTextoPagina(conexion, encargo->IdDocumento, numero, &propio, &palabras) &&
        !propio.trimmed().isEmpty()) {
      paginas << TextoPagina{numero, propio, palabras, MotivoSinTexto::Ninguno};
      continue;
    }
    conexion.LimpiarErrores();
    QByteArray datos;
    if (total > 0 && LeerImagen(codigo, ruta, datos, nullptr, numero) != LecturaImagen::Leida)
      datos.clear();
    QList<TextoPagina> pagina;
    switch (ReconocerImagen(reconocedor, datos, pagina, &cancelar, numero)) {
      case FinReconocimiento::SinDatosIdioma:
        sinDatos = true;
        [[fallthrough]];
      case FinReconocimiento::Cancelado:
        DevolverEncargo(conexion, *encargo);
        return false;
      case FinReconocimiento::Hecho: break;
    }
    paginas << pagina;
  }
  for (int i = 0; i < IntentosEntrega; ++i) {
    bool perdido = false;
    if (EntregarTexto(conexion, *encargo, paginas, &perdido)) {
      const qint64 id = encargo->IdDocumento;
      // The proposals learn the document's words as soon as it has them. A failure costs only
      // the wait: the next process's first proposal catches the model up with the archive.
      if (!AprenderDocumento(conexion, id)) conexion.LimpiarErrores();
      if (dueno)
        QMetaObject::invokeMethod(dueno, [p = dueno, id] {
          if (p) emit p->DocumentoHecho(id);
        }, Qt::QueuedConnection);
      return true;
    }
    // The image changed meanwhile, or the claim went to another: its result is worth nothing.
    if (perdido || !conexion.HayConflictoBloqueo() || cancelar) return true;
    conexion.LimpiarErrores();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

TrabajoReconocimiento::TrabajoReconocimiento(const QString& rutaBDD,
                                             const QString& carpetaImagenes,
                                             const QString& unidadDisco, QObject* parent)
    : QObject(parent), d(std::make_shared<Estado>()) {
  d->rutaBDD = rutaBDD;
  d->carpeta = carpetaImagenes;
  d->unidad = unidadDisco;
  d->dueno = this;
  g_actual = this;
}

TrabajoReconocimiento::~TrabajoReconocimiento() {
  Detener();
  if (g_actual == this) {
    g_actual = nullptr;
    PonerAvisosTextos({}, {});
  }
}

TrabajoReconocimiento* TrabajoReconocimiento::Actual() { return g_actual; }

void TrabajoReconocimiento::Iniciar() {
  PonerAvisosTextos([this] { Avisar(); }, [this](bool pausa) { Pausar(pausa); });
  std::lock_guard<std::mutex> l(d->m);
  d->parar = false;
  d->cancelar = false;
  d->objetivo = NucleosReconocimiento();
  for (int i = int(d->hilos.size()); i < d->objetivo; ++i)
    d->hilos.emplace_back([e = d, i] { e->Hilo(i); });
  d->cv.notify_all();
}

void TrabajoReconocimiento::Detener() {
  {
    std::lock_guard<std::mutex> l(d->m);
    d->parar = true;
    d->cancelar = true;
    d->cv.notify_all();
  }
  for (std::thread& h : d->hilos)
    if (h.joinable()) h.join();
  d->hilos.clear();
}

void TrabajoReconocimiento::Avisar() {
  std::lock_guard<std::mutex> l(d->m);
  if (d->parar) return;
  ++d->avisos;
  // Fewer cores: the threads beyond them wait. More: the missing ones start.
  d->objetivo = NucleosReconocimiento();
  for (int i = int(d->hilos.size()); i < d->objetivo; ++i)
    d->hilos.emplace_back([e = d, i] { e->Hilo(i); });
  d->cv.notify_all();
}

void TrabajoReconocimiento::Pausar(bool pausa) {
  std::unique_lock<std::mutex> l(d->m);
  if (pausa) {
    ++d->pausas;
    d->cancelar = true;
    d->cv.notify_all();
    d->cv.wait(l, [&] { return d->ocupados == 0; });
  } else if (d->pausas > 0) {
    if (--d->pausas == 0) d->cancelar = false;
    d->cv.notify_all();
  }
}

int TrabajoReconocimiento::Hilos() const {
  std::lock_guard<std::mutex> l(d->m);
  return d->objetivo;
}

bool TrabajoReconocimiento::FaltanDatosIdioma() const { return d->faltanDatos; }

bool TrabajoReconocimiento::EnPausa() const {
  std::lock_guard<std::mutex> l(d->m);
  return d->pausas > 0;
}
