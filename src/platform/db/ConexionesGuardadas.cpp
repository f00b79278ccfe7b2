#include "platform/db/ConexionesGuardadas.h"

#include <QFileInfo>
#include <QRecursiveMutex>
#include <list>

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

quint64 siguienteApertura = 0;

}  // namespace

struct ConexionGuardada::Entrada {
  QString ruta;
  bd::Conexion conexion;
  Identidad identidad;
  qint64 versionDatos = -1;
  bd::Sello sello;
};

namespace {

QRecursiveMutex cerrojo;
// Most recently used first.
std::list<std::unique_ptr<ConexionGuardada::Entrada>> guardadas;
int enUso = 0;  // handles alive (on the thread holding the lock)

}  // namespace

ConexionGuardada::ConexionGuardada(ConexionGuardada&& otra) noexcept
    : m_entrada(otra.m_entrada),
      m_aparte(otra.m_aparte),
      m_apertura(otra.m_apertura),
      m_bloqueo(otra.m_bloqueo) {
  otra.m_entrada = nullptr;
  otra.m_aparte = nullptr;
  otra.m_bloqueo = false;
}

ConexionGuardada::~ConexionGuardada() {
  delete m_aparte;
  if (m_bloqueo) {
    --enUso;
    cerrojo.unlock();
  }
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

ConexionGuardada TomarConexion(const QString& ruta) {
  ConexionGuardada h;
  cerrojo.lock();
  ++enUso;
  h.m_bloqueo = true;

  auto it = guardadas.begin();
  while (it != guardadas.end() && (*it)->ruta != ruta) ++it;
  const Identidad actual = LeerIdentidad(ruta);
  if (it != guardadas.end()) {
    ConexionGuardada::Entrada& e = **it;
    bool vigente = e.conexion.Abierta() && actual == e.identidad;
    if (vigente) {
      // Looks at the file's header: a commit by another connection shows here, and the engine
      // has then dropped the pages it held.
      const qint64 version = e.conexion.VersionDatos();
      vigente = version >= 0;
      if (vigente && version != e.versionDatos) {
        e.versionDatos = version;
        ++e.sello.Cambios;
      }
    }
    if (vigente) {
      guardadas.splice(guardadas.begin(), guardadas, it);
      h.m_entrada = guardadas.front().get();
      h.m_apertura = Apertura::Abierta;
      return h;
    }
    // Only a connection no outer handle of this thread is using may go.
    if (enUso == 1) {
      guardadas.erase(it);
    } else {
      h.m_aparte = new bd::Conexion;
      h.m_apertura = h.m_aparte->Abrir(ruta);
      return h;
    }
  }

  auto e = std::make_unique<ConexionGuardada::Entrada>();
  e->ruta = ruta;
  h.m_apertura = e->conexion.Abrir(ruta);
  if (h.m_apertura != Apertura::Abierta) {
    // The failure's errors stay readable through the handle.
    h.m_aparte = new bd::Conexion;
    h.m_aparte->Cerrar();
    for (const ErrorMotor& err : e->conexion.Errores())
      h.m_aparte->AnadirError(err.Numero, err.Descripcion);
    return h;
  }
  e->conexion.PonerCacheKB(CacheConexionGuardadaKB);
  e->identidad = actual;
  e->versionDatos = e->conexion.VersionDatos();
  e->sello = {++siguienteApertura, 0};
  if (enUso == 1) {
    while (int(guardadas.size()) >= MaximoGuardadas) guardadas.pop_back();
  } else if (int(guardadas.size()) >= MaximoGuardadas) {
    // Held further out: this one is used once and closed.
    h.m_aparte = new bd::Conexion;
    h.m_apertura = h.m_aparte->Abrir(ruta);
    return h;
  }
  guardadas.push_front(std::move(e));
  h.m_entrada = guardadas.front().get();
  return h;
}

Sello SelloFichero(const QString& ruta) {
  ConexionGuardada c = TomarConexion(ruta);
  return c.Valida() ? c.Sello() : Sello();
}

void SoltarConexiones(const QString& ruta) {
  QMutexLocker l(&cerrojo);
  // Connections in use further out on this thread stay until their handles go.
  if (enUso > 0) return;
  if (ruta.isEmpty()) {
    guardadas.clear();
    return;
  }
  guardadas.remove_if([&](const auto& e) { return e->ruta == ruta; });
}

}  // namespace bd
