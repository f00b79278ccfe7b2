#include "documents/PrecargaImagenes.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <algorithm>
#include <deque>

#include "base/Estado.h"

namespace {

// Pictures held at most: the one shown, two ahead and one behind.
constexpr int MaximoListas = 4;

}  // namespace

struct PrecargaImagenes::Estado {
  QMutex cerrojo;
  QWaitCondition terminado;
  // Asked for, in order; the workers take them from the front.
  std::deque<Peticion> pendientes;
  QList<Imagen> listas;
  QList<Peticion> enCurso;
  QSize caja;
  qreal escala = 1;
  QString nombre;
  int activos = 0;  // worker tasks running or queued
  QThreadPool hilos;
};

namespace {

bool Igual(const PrecargaImagenes::Peticion& a, const QString& codigo, const QString& volumen) {
  return a.Codigo == codigo && a.Volumen == volumen;
}

bool EnCurso(const PrecargaImagenes::Estado& e, const QString& codigo, const QString& volumen) {
  return std::any_of(e.enCurso.cbegin(), e.enCurso.cend(),
                     [&](const auto& p) { return Igual(p, codigo, volumen); });
}

}  // namespace

PrecargaImagenes::PrecargaImagenes(QObject* parent)
    : QObject(parent), d(std::make_shared<Estado>()) {
  // Two pictures decoded at once when the machine has the cores: a user stepping quickly needs
  // a new picture per step, and one decoder alone would make each step wait for a whole decode.
  d->hilos.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 2));
}

PrecargaImagenes::~PrecargaImagenes() {
  Vaciar();
  // The tasks hold the shared state until they are gone: the pool must not end up destroyed on
  // one of its own threads.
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
                                 qreal escala, const Peticion& conservar) {
  QMutexLocker l(&d->cerrojo);
  d->caja = caja;
  d->escala = escala;
  d->nombre = FicheroImgTemp;
  d->pendientes.clear();
  QList<Imagen> guardar;
  const auto tomarLista = [&](const QString& codigo, const QString& volumen) {
    for (qsizetype i = 0; i < d->listas.size(); ++i) {
      const Imagen& im = d->listas.at(i);
      if (Igual({im.Codigo, im.Volumen}, codigo, volumen) && im.Preparada.Caja == caja) {
        guardar.append(d->listas.takeAt(i));
        return true;
      }
    }
    return false;
  };
  if (!conservar.Codigo.isEmpty()) tomarLista(conservar.Codigo, conservar.Volumen);
  for (const Peticion& p : documentos)
    if (!tomarLista(p.Codigo, p.Volumen) && !EnCurso(*d, p.Codigo, p.Volumen))
      d->pendientes.push_back(p);
  d->listas = std::move(guardar);

  const int hilos = d->hilos.maxThreadCount();
  std::shared_ptr<Estado> estado = d;
  // A task already started but not yet at work takes a pending picture too.
  qsizetype libres = d->activos - d->enCurso.size();
  while (d->activos < hilos && qsizetype(d->pendientes.size()) > libres) {
    ++d->activos;
    ++libres;
    d->hilos.start([estado] {
      QMutexLocker l(&estado->cerrojo);
      while (!estado->pendientes.empty()) {
        const Peticion p = estado->pendientes.front();
        estado->pendientes.pop_front();
        estado->enCurso.append(p);
        const QSize caja = estado->caja;
        const qreal escala = estado->escala;
        const QString nombre = estado->nombre;
        l.unlock();
        Imagen hecha = Preparar(p, caja, escala, nombre);
        l.relock();
        estado->enCurso.removeOne(p);
        estado->listas.append(std::move(hecha));
        while (estado->listas.size() > MaximoListas) estado->listas.removeFirst();
        estado->terminado.wakeAll();
      }
      --estado->activos;
      estado->terminado.wakeAll();
    });
  }
}

std::optional<PrecargaImagenes::Imagen> PrecargaImagenes::Tomar(const QString& codigo,
                                                                const QString& volumen,
                                                                const QSize& caja, qreal escala) {
  std::optional<Imagen> encontrada;
  {
    QMutexLocker l(&d->cerrojo);
    // Not yet begun: the caller reads it now, and no worker must do it twice.
    std::erase_if(d->pendientes, [&](const Peticion& p) { return Igual(p, codigo, volumen); });
    while (EnCurso(*d, codigo, volumen)) d->terminado.wait(&d->cerrojo);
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
  while (d->listas.size() > MaximoListas) d->listas.removeFirst();
}

void PrecargaImagenes::Esperar() {
  QMutexLocker l(&d->cerrojo);
  while (d->activos > 0) d->terminado.wait(&d->cerrojo);
}

void PrecargaImagenes::Vaciar() {
  QMutexLocker l(&d->cerrojo);
  d->pendientes.clear();
  while (d->activos > 0) d->terminado.wait(&d->cerrojo);
  d->listas.clear();
}
