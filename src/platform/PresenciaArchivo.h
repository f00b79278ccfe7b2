#pragma once
// Which programs have an archive open: each one says it is there for as long as it has the
// archive open, and the work that replaces the archive's files under the others' feet (a
// restore, a change of key, a compaction of the main database) asks to be alone first.
//
// For an archive of files the presence is a lock on the file "Karvolenta-presencia" beside the
// main database: every program holds a shared lock on it, the one that wants to be alone asks
// for the exclusive lock without waiting. The locks are the system's open-file-description locks
// (fcntl F_OFD_SETLK): the system drops them when the process ends, also when it is killed, so
// a program that crashed never leaves the archive looking in use; they reach the other
// workstations over a network file system that carries locks. Turning a process's own shared
// lock into the exclusive one checks the others first and keeps the shared lock when it cannot,
// so the program that asks does not count as another workstation. On Windows the same are the
// system's file locks (LockFileEx).
//
// On a database server the same is a session advisory lock of the server on a fixed key, shared
// on the connection each program keeps for as long as it runs; the server drops it with the
// session.
//
// Platform code: no window, no message; the callers say what it means.

#include <QString>
#include <memory>

namespace bd {
class Conexion;
}

// The presence file of the archive whose main database is `rutaPrincipal`.
QString RutaPresencia(const QString& rutaPrincipal);

enum class EstadoPresencia {
  Tomada,   // the lock asked for is held
  Ocupada,  // another process holds a lock that conflicts
  Fallida,  // the file or the server cannot be used for it (its reason in *error)
};

// This process's presence on the archive of files at `rutaPrincipal`, shared, without waiting:
// Ocupada while another process has the archive to itself. Taking it on another archive first
// lets go of the one held. A folder where the presence file cannot be made (a read-only share)
// gives Fallida, and the caller may go on without it.
EstadoPresencia AnunciarPresencia(const QString& rutaPrincipal, QString* error = nullptr);
// Lets go of this process's presence (closing the archive).
void RetirarPresencia();
// The archive this process announced itself on; "" when none.
QString PresenciaAnunciada();

// The same on the server, on the connection the program keeps open: shared, without waiting.
EstadoPresencia AnunciarPresenciaServidor(bd::Conexion& conexion, QString* error = nullptr);

// The archive to this process alone, for as long as the object lives: the exclusive form of the
// presence, asked for without waiting. Ocupada when any other process has the archive open.
// When this process had announced itself on the same archive, its shared presence is what
// becomes exclusive, and is shared again at the end.
class ArchivoExclusivo {
 public:
  // An archive of files.
  explicit ArchivoExclusivo(const QString& rutaPrincipal);
  // An archive on the server, on a connection to it (kept open while this object lives).
  explicit ArchivoExclusivo(bd::Conexion& conexion);
  ~ArchivoExclusivo();
  ArchivoExclusivo(const ArchivoExclusivo&) = delete;
  ArchivoExclusivo& operator=(const ArchivoExclusivo&) = delete;

  EstadoPresencia Estado() const { return m_estado; }
  bool Tomado() const { return m_estado == EstadoPresencia::Tomada; }
  QString Error() const { return m_error; }
  // Gives the exclusive form back now.
  void Soltar();

 private:
  EstadoPresencia m_estado = EstadoPresencia::Fallida;
  QString m_error;
  qintptr m_descriptor = -1;  // a file of its own when the process had no presence here
  bool m_convertida = false;  // the process's own presence made exclusive
  bd::Conexion* m_conexion = nullptr;
};

// The archive at `rutaPrincipal` (a file's path or a server's) to this process alone. On a server
// the lock is taken on `guardada` when it is open there (the connection the program keeps, which
// holds this process's own presence), else on `propia`, opened for it.
std::unique_ptr<ArchivoExclusivo> ArchivoParaSi(const QString& rutaPrincipal, bd::Conexion* guardada,
                                                bd::Conexion& propia);
