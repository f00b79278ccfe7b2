#pragma once
// Connections kept open across operations, one per file, for the files read again and again
// (the image volumes): a new connection per read would pay the open and start with an empty
// page cache, deciphering every page of an image it had read a moment before.
//
// Reusing a connection must never show what the file no longer holds. Each time one is taken,
// the file is looked at: a file replaced (by a compaction's rename, or removed and made anew)
// or written by anything else since the last look gets a new connection; a change committed
// by another connection is also caught by the engine itself, which then drops its cached pages.
// A stamp (Sello) tells a caller whether what it read earlier through the connection may still
// stand.
//
// The connections are shared by the threads of the process. Each file's connection has a lock
// of its own, held from the take until the handle is gone, so keep it only for the operation in
// hand: a thread reading one volume never waits for another reading another (on a server, for
// its round trips). A thread that already holds a kept connection and finds another file's
// taken by another thread does not wait for it, which could close a circle of waits: it gets a
// connection of its own for that one use.

#include <QString>
#include <QtGlobal>
#include <memory>

#include "platform/db/Conexion.h"

namespace bd {

// Changes whenever the file may hold something else than when it was taken.
struct Sello {
  quint64 Apertura = 0;  // which open of the file
  quint64 Cambios = 0;   // changes seen since that open
  bool operator==(const Sello&) const = default;
  bool Valido() const { return Apertura != 0; }
};

class ConexionGuardada {
 public:
  struct Entrada;  // one kept connection, inside the implementation
  ConexionGuardada(ConexionGuardada&& otra) noexcept;
  ConexionGuardada& operator=(ConexionGuardada&&) = delete;
  ~ConexionGuardada();

  // False when the file could not be opened; Resultado() says why and the connection's errors
  // are in Conexion().Errores().
  bool Valida() const;
  Apertura Resultado() const { return m_apertura; }
  bd::Conexion& Conexion();
  bd::Sello Sello() const;
  // To be called after this holder committed a write through the connection: the file changed
  // under every stamp handed out before.
  void Escrito();

 private:
  friend ConexionGuardada TomarConexion(const QString& ruta);
  ConexionGuardada() = default;
  std::shared_ptr<Entrada> m_entrada;  // held under its lock, while the handle lives
  std::unique_ptr<bd::Conexion> m_aparte;  // when nothing could be kept: a connection of its own
  Apertura m_apertura = Apertura::Fallida;
};

// The kept connection to the file at `ruta` (opened now when there is none, or when the file
// was replaced or changed by another program since), held by this thread until the result is
// destroyed. Opening fails as Conexion::Abrir does.
ConexionGuardada TomarConexion(const QString& ruta);

// The stamp of the file as it is now (opening it when needed); an invalid stamp when it cannot
// be opened.
Sello SelloFichero(const QString& ruta);

// Closes the kept connection to that file, or every kept connection when `ruta` is empty: before
// the file is replaced or removed by this process, and when reading is over for a while, so that
// no file stays open without need (a file kept open cannot be replaced on every system).
void SoltarConexiones(const QString& ruta = {});

// The page cache of each kept connection, in KiB: room for a few scanned pages.
constexpr int CacheConexionGuardadaKB = 32 * 1024;

}  // namespace bd
