#include "documents/PrecargaImagenes.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>

#include "base/Estado.h"

struct PrecargaImagenes::Estado {
  QMutex cerrojo;
  QWaitCondition terminado;
  // Asked for, in order; the worker takes them from the front.
  std::deque<Peticion> pendientes;
  QList<Imagen> listas;
  std::optional<Peticion> enCurso;
  QSize caja;
  qreal escala = 1;
  QString nombre;
  bool trabajando = false;  // a worker task is running or queued
  QThreadPool hilos;
};

namespace {

bool Igual(const PrecargaImagenes::Peticion& a, const QString& codigo, const QString& volumen) {
  return a.Codigo == codigo && a.Volumen == volumen;
}

}  // namespace

PrecargaImagenes::PrecargaImagenes(QObject* parent)
    : QObject(parent), d(std::make_shared<Estado>()) {
  // One thread: the pictures are wanted in order, and the user's own work keeps a core.
  d->hilos.setMaxThreadCount(1);
}

PrecargaImagenes::~PrecargaImagenes() {
  Vaciar();
  // The task holds the shared state until it is gone: the pool must not end up destroyed on
  // its own thread.
  d->hilos.waitForDone();
}

PrecargaImagenes::Imagen PrecargaImagenes::Preparar(const Peticion& p, const QSize& caja,
                                                    qreal escala, const QString& nombre) {
  Imagen r;
  r.Codigo = p.Codigo;
  r.Volumen = p.Volumen;
  r.Lectura = LeerImagen(p.Codigo, p.Volumen, r.Datos, &r.Sello);
  if (r.Lectura == LecturaImagen::Leida)
    r.Preparada = PrepararImagen(r.Datos, nombre, caja, escala);
  return r;
}

void PrecargaImagenes::Anticipar(const QList<Peticion>& documentos, const QSize& caja,
                                 qreal escala) {
  QMutexLocker l(&d->cerrojo);
  d->caja = caja;
  d->escala = escala;
  d->nombre = FicheroImgTemp;
  d->pendientes.clear();
  QList<Imagen> guardar;
  for (const Peticion& p : documentos) {
    bool hecho = false;
    for (Imagen& i : d->listas)
      if (Igual({i.Codigo, i.Volumen}, p.Codigo, p.Volumen) && i.Preparada.Caja == caja) {
        guardar.append(std::move(i));
        hecho = true;
        break;
      }
    if (!hecho && !(d->enCurso && Igual(*d->enCurso, p.Codigo, p.Volumen)))
      d->pendientes.push_back(p);
  }
  d->listas = std::move(guardar);
  if (d->trabajando || d->pendientes.empty()) return;
  d->trabajando = true;
  std::shared_ptr<Estado> estado = d;
  d->hilos.start([estado] {
    QMutexLocker l(&estado->cerrojo);
    while (!estado->pendientes.empty()) {
      const Peticion p = estado->pendientes.front();
      estado->pendientes.pop_front();
      estado->enCurso = p;
      const QSize caja = estado->caja;
      const qreal escala = estado->escala;
      const QString nombre = estado->nombre;
      l.unlock();
      Imagen hecha = Preparar(p, caja, escala, nombre);
      l.relock();
      estado->enCurso.reset();
      estado->listas.append(std::move(hecha));
      // Only what the last request named is kept: the two neighbours and the one in hand.
      while (estado->listas.size() > 3) estado->listas.removeFirst();
      estado->terminado.wakeAll();
    }
    estado->trabajando = false;
    estado->terminado.wakeAll();
  });
}

std::optional<PrecargaImagenes::Imagen> PrecargaImagenes::Tomar(const QString& codigo,
                                                                const QString& volumen,
                                                                const QSize& caja, qreal escala) {
  std::optional<Imagen> encontrada;
  {
    QMutexLocker l(&d->cerrojo);
    // Not yet begun: the caller reads it now, and the worker must not do it twice.
    std::erase_if(d->pendientes, [&](const Peticion& p) { return Igual(p, codigo, volumen); });
    while (d->enCurso && Igual(*d->enCurso, codigo, volumen)) d->terminado.wait(&d->cerrojo);
    for (qsizetype i = 0; i < d->listas.size(); ++i) {
      if (!Igual({d->listas.at(i).Codigo, d->listas.at(i).Volumen}, codigo, volumen)) continue;
      encontrada = d->listas.takeAt(i);
      break;
    }
  }
  if (!encontrada || encontrada->Preparada.Caja != caja ||
      !qFuzzyCompare(encontrada->Preparada.Escala, escala))
    return std::nullopt;
  // Read under the stamp it still has: nothing has changed the volume since.
  if (encontrada->Lectura != LecturaImagen::Leida || !encontrada->Sello.Valido() ||
      !(SelloVolumen(volumen) == encontrada->Sello))
    return std::nullopt;
  return encontrada;
}

void PrecargaImagenes::Guardar(Imagen imagen) {
  if (imagen.Lectura != LecturaImagen::Leida || !imagen.Preparada.Correcta) return;
  QMutexLocker l(&d->cerrojo);
  d->listas.append(std::move(imagen));
  while (d->listas.size() > 3) d->listas.removeFirst();
}

void PrecargaImagenes::Esperar() {
  QMutexLocker l(&d->cerrojo);
  while (d->trabajando) d->terminado.wait(&d->cerrojo);
}

void PrecargaImagenes::Vaciar() {
  QMutexLocker l(&d->cerrojo);
  d->pendientes.clear();
  while (d->trabajando) d->terminado.wait(&d->cerrojo);
  d->listas.clear();
}
