#include "platform/db/ConexionesGuardadas.h"

#include <QFileInfo>
#include <QMutex>
#include <QRecursiveMutex>
#include <atomic>
#include <list>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace bd {

namespace {

// How many files keep a connection: the volume being read, its neighbours' and one written.
constexpr int MaximoGuardadas = 4;

// What tells one state of a file from another without reading it. The engine's own writes
// through the kept connection change it too; Escrito() takes the new state as the known one.
struct Identidad {
  qint64 dispositivo = -1, nodo = -1, tamano = -1, modificado = -1;
  bool operator==(const Identidad&) const = default;
};

Identidad LeerIdentidad(const QString& ruta) {
  Identidad id;
#ifndef Q_OS_WIN
  struct stat st {};
  if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return id;
  id.dispositivo = qint64(st.st_dev);
  id.nodo = qint64(st.st_ino);
  id.tamano = qint64(st.st_size);
  id.modificado = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
  const QFileInfo info(ruta);
  if (!info.exists()) return id;
  id.tamano = info.size();
  id.modificado = info.lastModified().toMSecsSinceEpoch();
  id.nodo = info.birthTime().toMSecsSinceEpoch();
#endif
  return id;
}

std::atomic<quint64> siguienteApertura{0};

// Kept connections held by this thread now (the handles alive on it).
thread_local int tomadasHilo = 0;

}  // namespace

struct ConexionGuardada::Entrada {
  const QString ruta;
  // Held by the thread that uses the connection, from the take to the handle's end; again by
  // the same thread for a handle taken further in on the same file.
  QRecursiveMutex uso;
  // Under `uso`:
  bd::Conexion conexion;
  Identidad identidad;
  qint64 versionDatos = -1;
  bd::Sello sello;
  int usosHilo = 0;  // handles of the holding thread on it
  // Under the list's lock:
  int interesados = 0;  // handles that hold it or wait for it, on any thread
  bool retirada = false;  // out of the list: whoever waited for it takes the file again

  explicit Entrada(const QString& r) : ruta(r) {}
};

namespace {

// Guards the list and the entries' fields said to be under it; held for moments only, never
// while a file is opened or read.
QMutex lista;
// Most recently used first.
std::list<std::shared_ptr<ConexionGuardada::Entrada>> guardadas;

// Entries beyond the bound that nobody holds or waits for leave the list (the last first); they
// are closed by the caller once the list's lock is let go.
void Recortar(std::vector<std::shared_ptr<ConexionGuardada::Entrada>>& fuera) {
  auto it = guardadas.end();
  while (int(guardadas.size()) > MaximoGuardadas && it != guardadas.begin()) {
    --it;
    if ((*it)->interesados > 0) continue;
    (*it)->retirada = true;
    fuera.push_back(std::move(*it));
    it = guardadas.erase(it);
  }
}

void Soltar(const std::shared_ptr<ConexionGuardada::Entrada>& e) {
  QMutexLocker l(&lista);
  --e->interesados;
}

}  // namespace

ConexionGuardada::ConexionGuardada(ConexionGuardada&& otra) noexcept
    : m_entrada(std::move(otra.m_entrada)),
      m_aparte(std::move(otra.m_aparte)),
      m_apertura(otra.m_apertura) {}

ConexionGuardada::~ConexionGuardada() {
  m_aparte.reset();
  if (!m_entrada) return;
  --m_entrada->usosHilo;
  --tomadasHilo;
  m_entrada->uso.unlock();
  // A file let go from the list meanwhile closes with its last handle, here.
  Soltar(m_entrada);
}

bool ConexionGuardada::Valida() const { return m_apertura == Apertura::Abierta; }

bd::Conexion& ConexionGuardada::Conexion() { return m_entrada ? m_entrada->conexion : *m_aparte; }

bd::Sello ConexionGuardada::Sello() const { return m_entrada ? m_entrada->sello : bd::Sello(); }

void ConexionGuardada::Escrito() {
  if (!m_entrada) return;
  ++m_entrada->sello.Cambios;
  m_entrada->identidad = LeerIdentidad(m_entrada->ruta);
  m_entrada->versionDatos = m_entrada->conexion.VersionDatos();
}

namespace {

// A connection of the handle's own, for one use.
void AbrirAparte(ConexionGuardada::Entrada* fallida, std::unique_ptr<Conexion>& aparte,
                 Apertura& apertura, const QString& ruta) {
  aparte = std::make_unique<Conexion>();
  if (!fallida) {
    apertura = aparte->Abrir(ruta);
    return;
  }
  // The failure's errors stay readable through the handle.
  aparte->Cerrar();
  for (const ErrorMotor& err : fallida->conexion.Errores())
    aparte->AnadirError(err.Numero, err.Descripcion);
}

}  // namespace

ConexionGuardada TomarConexion(const QString& ruta) {
  ConexionGuardada h;
  for (;;) {
    std::shared_ptr<ConexionGuardada::Entrada> e;
    std::vector<std::shared_ptr<ConexionGuardada::Entrada>> fuera;
    {
      QMutexLocker l(&lista);
      auto it = guardadas.begin();
      while (it != guardadas.end() && (*it)->ruta != ruta) ++it;
      if (it != guardadas.end()) {
        guardadas.splice(guardadas.begin(), guardadas, it);
      } else {
        guardadas.push_front(std::make_shared<ConexionGuardada::Entrada>(ruta));
      }
      e = guardadas.front();
      ++e->interesados;
      Recortar(fuera);
    }
    fuera.clear();

    // Waiting while holding another file's connection could close a circle of waits.
    if (tomadasHilo > 0) {
      if (!e->uso.tryLock()) {
        Soltar(e);
        AbrirAparte(nullptr, h.m_aparte, h.m_apertura, ruta);
        return h;
      }
    } else {
      e->uso.lock();
    }
    bool retirada;
    {
      QMutexLocker l(&lista);
      retirada = e->retirada;
    }
    if (retirada) {
      // Let go while this thread waited: the file is taken again from the list.
      e->uso.unlock();
      Soltar(e);
      continue;
    }

    const Identidad actual = LeerIdentidad(ruta);
    bool vigente = e->conexion.Abierta() && actual == e->identidad;
    if (vigente) {
      // Looks at the file's header: a commit by another connection shows here, and the engine
      // has then dropped the pages it held.
      const qint64 version = e->conexion.VersionDatos();
      vigente = version >= 0;
      if (vigente && version != e->versionDatos) {
        e->versionDatos = version;
        ++e->sello.Cambios;
      }
    }
    if (!vigente && e->usosHilo > 0) {
      // A handle of this thread further out still reads through the old one.
      e->uso.unlock();
      Soltar(e);
      AbrirAparte(nullptr, h.m_aparte, h.m_apertura, ruta);
      return h;
    }
    if (!vigente) {
      e->conexion.Cerrar();
      const Apertura apertura = e->conexion.Abrir(ruta);
      if (apertura != Apertura::Abierta) {
        AbrirAparte(e.get(), h.m_aparte, h.m_apertura, ruta);
        h.m_apertura = apertura;
        e->conexion.Cerrar();
        {
          QMutexLocker l(&lista);
          // Nothing kept of a file that does not open.
          if (!e->retirada) {
            e->retirada = true;
            guardadas.remove(e);
          }
        }
        e->uso.unlock();
        Soltar(e);
        return h;
      }
      e->conexion.PonerCacheKB(CacheConexionGuardadaKB);
      e->identidad = actual;
      e->versionDatos = e->conexion.VersionDatos();
      e->sello = {++siguienteApertura, 0};
    }
    ++e->usosHilo;
    ++tomadasHilo;
    h.m_entrada = std::move(e);
    h.m_apertura = Apertura::Abierta;
    return h;
  }
}

Sello SelloFichero(const QString& ruta) {
  ConexionGuardada c = TomarConexion(ruta);
  return c.Valida() ? c.Sello() : Sello();
}

void SoltarConexiones(const QString& ruta) {
  // Connections in use further out on this thread stay until their handles go; waiting for
  // another thread's while holding one could close a circle of waits.
  if (tomadasHilo > 0) return;
  std::vector<std::shared_ptr<ConexionGuardada::Entrada>> fuera;
  {
    QMutexLocker l(&lista);
    for (auto it = guardadas.begin(); it != guardadas.end();) {
      if (!ruta.isEmpty() && (*it)->ruta != ruta) {
        ++it;
        continue;
      }
      (*it)->retirada = true;
      ++(*it)->interesados;
      fuera.push_back(std::move(*it));
      it = guardadas.erase(it);
    }
  }
  // Closed once no other thread uses them: the caller may be about to replace the file.
  for (const auto& e : fuera) {
    e->uso.lock();
    e->conexion.Cerrar();
    e->uso.unlock();
    Soltar(e);
  }
}

}  // namespace bd
