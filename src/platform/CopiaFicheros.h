#pragma once
// What a backup asks of the system to copy whole files fast and leave them on the disk: a new
// file written piece by piece (or filled by the system itself from another file's descriptor,
// the bytes never passing through the program), each piece sent on to the disk as it is
// written, reads at given offsets of a descriptor, and the final flushes of many files on a few
// threads while the work goes on. Where the system has no way to copy between two files (another
// kind of file system, another system), the copy says so and the caller passes the bytes
// through the program; ForzarCopiaPorPrograma makes every copy take that way.

#include <QFile>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Every copy made afterwards through the program (no descriptor is handed out, no file is
// filled by the system): what a machine without those calls does, on any machine.
void ForzarCopiaPorPrograma(bool forzar);
bool CopiaPorProgramaForzada();

// Writes to a new file and makes it durable: a backup must be on the disk before it is named
// complete.
class EscrituraCopia {
 public:
  explicit EscrituraCopia(const QString& ruta) : m_f(ruta) {}
  // Makes the file (it must not exist), with the permissions of the folder it is made in.
  bool Abrir();
  bool Escribir(const char* datos, qint64 largo);
  // `largo` bytes of the file `origen` (a descriptor) from `desde` on, appended by the system
  // itself. 1 when done; -1 when the system copies nothing between these two files, so the
  // caller copies through the program instead (only before anything was copied); 0 on failure.
  int CopiarDe(int origen, qint64 desde, qint64 largo);
  // With `durable` false the file is made durable later (SincroniasCopia, FicheroADisco): the
  // disk finishes it while the next file is read.
  bool Cerrar(bool durable = true);
  void Quitar();
  // The system's error of the last failure (0 when it gave none): what tells a full disk.
  int Error() const { return m_error; }

 private:
  void Enviado(qint64 largo);
  QFile m_f;
  qint64 m_escritos = 0;
  int m_error = 0;
};

// Reads up to `largo` bytes at `desde` of the descriptor, without moving its position: the
// bytes read, 0 at the end, -1 on failure (the system's error in *error).
qint64 LeerEnPosicion(int descriptor, char* datos, qint64 largo, qint64 desde, int* error = nullptr);

// The flushes of files already written, made on at most `hilos` threads while the caller goes
// on; each file is opened when it is handed over, so that it is flushed even if it is renamed
// or removed meanwhile. Not thread-safe itself: one caller hands files over and waits.
class SincroniasCopia {
 public:
  explicit SincroniasCopia(int hilos = 2);
  ~SincroniasCopia();  // flushes not started are dropped; those running are waited for
  SincroniasCopia(const SincroniasCopia&) = delete;
  SincroniasCopia& operator=(const SincroniasCopia&) = delete;

  // False when the file cannot be opened.
  bool Anadir(const QString& ruta);
  // Waits up to `ms` for every file handed over; true once all are flushed (or failed).
  bool Esperar(int ms);
  // Whether a flush failed.
  bool Fallida();

 private:
  void Trabajar();
  const int m_maximo;
  std::mutex m_mutex;
  std::condition_variable m_hay, m_hecho;
  std::deque<int> m_cola;  // descriptors, opened for their flush
  int m_enCurso = 0;
  bool m_fallida = false, m_fin = false;
  std::vector<std::thread> m_hilos;
};
