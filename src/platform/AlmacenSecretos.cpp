#include "platform/AlmacenSecretos.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

using bd::cifrado::Llave;

// An entry: this mark, the number of keys, then each key's salt and stretched key.
const QByteArray MarcaEntrada = QByteArrayLiteral("KVA1");
constexpr int LongitudLlave = bd::cifrado::LongitudSal + bd::cifrado::LongitudClave;
// No archive has more keys in hand at once than a change of key's two; a longer entry is
// none of ours.
constexpr int MaximoLlaves = 4;

QString NombreEntrada(const QByteArray& sal) { return bd::cifrado::TextoSal(sal); }

QByteArray Empaquetar(const QList<Llave>& llaves) {
  QByteArray datos = MarcaEntrada;
  datos.append(char(llaves.size()));
  for (const Llave& l : llaves) datos.append(l.Sal).append(l.Clave);
  return datos;
}

bool Desempaquetar(const QByteArray& datos, const QByteArray& sal, QList<Llave>& llaves) {
  llaves.clear();
  if (!datos.startsWith(MarcaEntrada) || datos.size() < MarcaEntrada.size() + 1) return false;
  const int cuenta = quint8(datos.at(MarcaEntrada.size()));
  const int inicio = int(MarcaEntrada.size()) + 1;
  if (cuenta < 1 || cuenta > MaximoLlaves || datos.size() != inicio + cuenta * LongitudLlave)
    return false;
  for (int i = 0; i < cuenta; ++i) {
    const int p = inicio + i * LongitudLlave;
    const Llave l = bd::cifrado::LlaveDeClave(datos.mid(p, bd::cifrado::LongitudSal),
                                              datos.mid(p + bd::cifrado::LongitudSal,
                                                        bd::cifrado::LongitudClave));
    if (l.Valida()) llaves.append(l);
  }
  // The current key is the archive's, by its salt; the other key of a change may have
  // another.
  if (llaves.isEmpty() || llaves.first().Sal != sal) {
    llaves.clear();
    return false;
  }
  return true;
}

// Runs the job to its end, or until the wait is over. A job that has not answered by then is
// left to end on its own (it deletes itself then): it may still be waiting on the store's
// prompt, and the store must not call back into a job that is gone.
EstadoAlmacen Ejecutar(QKeychain::Job& trabajo, int esperaMs, bool* termino) {
  *termino = false;
  trabajo.setAutoDelete(false);
  // Never the library's plain-text file in place of a store: a key is kept there or nowhere.
  trabajo.setInsecureFallback(false);
  QEventLoop bucle;
  bool terminado = false;
  QObject::connect(&trabajo, &QKeychain::Job::finished, &bucle, [&] {
    terminado = true;
    bucle.quit();
  });
  QTimer reloj;
  reloj.setSingleShot(true);
  QObject::connect(&reloj, &QTimer::timeout, &bucle, &QEventLoop::quit);
  reloj.start(esperaMs);
  trabajo.start();
  if (!terminado) bucle.exec(QEventLoop::ExcludeUserInputEvents);
  QObject::disconnect(&trabajo, nullptr, &bucle, nullptr);
  if (!terminado) return EstadoAlmacen::Rechazado;
  *termino = true;
  switch (trabajo.error()) {
    case QKeychain::NoError:
      return EstadoAlmacen::Hecho;
    case QKeychain::EntryNotFound:
      return EstadoAlmacen::NoEncontrado;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
      return EstadoAlmacen::Rechazado;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
      // The Secret Service's client tells of a session without a message bus, or a bus
      // without a store, only as "other": no store this workstation can reach.
      break;
  }
  return EstadoAlmacen::SinAlmacen;
}

// The job, or on a timeout the job let go of (it deletes itself once it ends).
template <typename Trabajo>
struct TrabajoPropio {
  Trabajo* trabajo = new Trabajo(ServicioAlmacen());
  bool termino = false;
  ~TrabajoPropio() {
    if (termino)
      delete trabajo;
    else
      trabajo->setAutoDelete(true);
  }
};

}  // namespace

QString ServicioAlmacen() { return QStringLiteral("Karvolenta"); }

EstadoAlmacen LeerLlavesArchivo(const QByteArray& sal, QList<Llave>& llaves, int esperaMs) {
  llaves.clear();
  if (sal.size() != bd::cifrado::LongitudSal) return EstadoAlmacen::NoEncontrado;
  if (!QCoreApplication::instance()) return EstadoAlmacen::SinAlmacen;
  TrabajoPropio<QKeychain::ReadPasswordJob> t;
  t.trabajo->setKey(NombreEntrada(sal));
  const EstadoAlmacen estado = Ejecutar(*t.trabajo, esperaMs, &t.termino);
  if (estado != EstadoAlmacen::Hecho) return estado;
  QByteArray datos = t.trabajo->binaryData();
  const bool leidas = Desempaquetar(datos, sal, llaves);
  bd::cifrado::Borrar(datos);
  return leidas ? EstadoAlmacen::Hecho : EstadoAlmacen::NoEncontrado;
}

EstadoAlmacen GuardarLlavesArchivo(const QByteArray& sal, const QList<Llave>& llaves,
                                   int esperaMs) {
  QList<Llave> propias;
  for (const Llave& l : llaves)
    if (!l.Antigua() && l.Valida() && !propias.contains(l)) propias.append(l);
  if (sal.size() != bd::cifrado::LongitudSal || propias.isEmpty() ||
      propias.first().Sal != sal || propias.size() > MaximoLlaves)
    return EstadoAlmacen::Rechazado;
  if (!QCoreApplication::instance()) return EstadoAlmacen::SinAlmacen;
  TrabajoPropio<QKeychain::WritePasswordJob> t;
  t.trabajo->setKey(NombreEntrada(sal));
  QByteArray datos = Empaquetar(propias);
  t.trabajo->setBinaryData(datos);
  bd::cifrado::Borrar(datos);
  return Ejecutar(*t.trabajo, esperaMs, &t.termino);
}

EstadoAlmacen BorrarLlavesArchivo(const QByteArray& sal, int esperaMs) {
  if (sal.size() != bd::cifrado::LongitudSal) return EstadoAlmacen::Hecho;
  if (!QCoreApplication::instance()) return EstadoAlmacen::SinAlmacen;
  TrabajoPropio<QKeychain::DeletePasswordJob> t;
  t.trabajo->setKey(NombreEntrada(sal));
  const EstadoAlmacen estado = Ejecutar(*t.trabajo, esperaMs, &t.termino);
  return estado == EstadoAlmacen::NoEncontrado ? EstadoAlmacen::Hecho : estado;
}
