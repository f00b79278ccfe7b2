/*
 * Writes new backup files and gets them onto the disk. A writer appends pieces from memory or has
 * the kernel copy them from another descriptor, counting the bytes so that each piece's writeback
 * can start and a refused copy knows whether the caller may still begin again. The final flush
 * happens on closing, or later on worker threads that take opened descriptors from a queue guarded
 * by one mutex. A process-wide flag turns kernel copying off.
 */
#include "platform/CopiaFicheros.h"

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#include <fcntl.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/FicherosPrivados.h"

namespace {

std::atomic<bool> porPrograma{false};

int AbrirLectura(const QString& ruta) {
#ifdef Q_OS_WIN
  return ::_wopen(reinterpret_cast<const wchar_t*>(ruta.utf16()), _O_RDONLY | _O_BINARY);
#else
  return ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
#endif
}

bool Sincronizar(int descriptor) {
#ifdef Q_OS_WIN
  return ::_commit(descriptor) == 0;
#else
  return ::fsync(descriptor) == 0;
#endif
}

void Cerrar(int descriptor) {
#ifdef Q_OS_WIN
  ::_close(descriptor);
#else
  ::close(descriptor);
#endif
}

}  // namespace

void ForzarCopiaPorPrograma(bool forzar) { porPrograma = forzar; }
bool CopiaPorProgramaForzada() { return porPrograma; }

bool EscrituraCopia::Abrir() {
  // Unbuffered, so that written bytes reach the descriptor at once and its position stays right
  // for CopiarDe, which appends there directly.
  if (!m_f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    m_error = errno;
    return false;
  }
  // A file of the archive: the user's alone, or the shared folder's, before its first byte.
  AplicarPermisosCarpeta(m_f);
  return true;
}

bool EscrituraCopia::Escribir(const char* datos, qint64 largo) {
  if (m_f.write(datos, largo) != largo) {
    m_error = errno;
    return false;
  }
  Enviado(largo);
  return true;
}

int EscrituraCopia::CopiarDe(int origen, qint64 desde, qint64 largo) {
  // Bytes from Escribir count too: once the file holds any, -1 would invite a restart that
  // duplicates them, so the answer is 0.
  if (porPrograma) return m_escritos == 0 ? -1 : 0;
#ifdef Q_OS_LINUX
  const int destino = m_f.handle();
  while (largo > 0) {
    loff_t de = desde;
    ssize_t n = ::copy_file_range(origen, &de, destino, nullptr, size_t(largo), 0);
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      off_t de2 = desde;
      n = ::sendfile(destino, origen, &de2, size_t(largo));
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) return m_escritos == 0 ? -1 : 0;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error = n < 0 ? errno : ENOSPC;
      return 0;
    }
    Enviado(n);
    // A call may copy less than asked: with desde 100 and largo 50, a return of 30 leaves 130 and
    // 20 for the next turn.
    desde += n;
    largo -= n;
  }
  return 1;
#else
  // No call of this system copies between two files: the bytes pass through the program.
  Q_UNUSED(origen);
  Q_UNUSED(desde);
  Q_UNUSED(largo);
  return m_escritos == 0 ? -1 : 0;
#endif
}

bool EscrituraCopia::Cerrar(bool durable) {
  bool ok = m_f.flush();
  if (ok && durable) ok = Sincronizar(m_f.handle());
  if (!ok) m_error = errno;
  m_f.close();
  return ok && m_f.error() == QFileDevice::NoError;
}

void EscrituraCopia::Quitar() {
  m_f.close();
  m_f.remove();
}

// Each piece is sent on to the disk as soon as it is written, so the disk writes while the
// next piece is read and hashed, and the flush at the end finds little left to do.
void EscrituraCopia::Enviado(qint64 largo) {
#ifdef Q_OS_LINUX
  ::sync_file_range(m_f.handle(), m_escritos, largo, SYNC_FILE_RANGE_WRITE);
#endif
  m_escritos += largo;
}

qint64 LeerEnPosicion(int descriptor, char* datos, qint64 largo, qint64 desde, int* error) {
#ifdef Q_OS_WIN
  Q_UNUSED(descriptor);
  Q_UNUSED(datos);
  Q_UNUSED(largo);
  Q_UNUSED(desde);
  if (error) *error = ENOSYS;
  return -1;
#else
  for (;;) {
    const ssize_t n = ::pread(descriptor, datos, size_t(largo), off_t(desde));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && error) *error = errno;
    return qint64(n);
  }
#endif
}

SincroniasCopia::SincroniasCopia(int hilos) : m_maximo(qMax(1, hilos)) {}

SincroniasCopia::~SincroniasCopia() {
  {
    std::lock_guard<std::mutex> l(m_mutex);
    m_fin = true;
    for (int d : m_cola) Cerrar(d);
    m_cola.clear();
  }
  // Notified and joined with the mutex released, since each worker must take it again to see m_fin
  // and leave.
  m_hay.notify_all();
  for (std::thread& h : m_hilos) h.join();
}

bool SincroniasCopia::Anadir(const QString& ruta) {
  const int d = AbrirLectura(ruta);
  if (d < 0) return false;
  std::lock_guard<std::mutex> l(m_mutex);
  // With m_maximo 2, a first file gives 1 + 0 > 0 and starts a thread; a second during that flush
  // gives 1 + 1 > 1 and starts another; a third finds both threads and stays queued.
  m_cola.push_back(d);
  // A thread more only while the flushes outnumber those there are, up to the bound.
  if (int(m_hilos.size()) < m_maximo && int(m_cola.size()) + m_enCurso > int(m_hilos.size()))
    m_hilos.emplace_back([this] { Trabajar(); });
  m_hay.notify_one();
  return true;
}

bool SincroniasCopia::Esperar(int ms) {
  std::unique_lock<std::mutex> l(m_mutex);
  return m_hecho.wait_for(l, std::chrono::milliseconds(ms),
                          [this] { return m_cola.empty() && m_enCurso == 0; });
}

bool SincroniasCopia::Fallida() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_fallida;
}

void SincroniasCopia::Trabajar() {
  std::unique_lock<std::mutex> l(m_mutex);
  for (;;) {
    m_hay.wait(l, [this] { return m_fin || !m_cola.empty(); });
    if (m_fin) return;
    const int d = m_cola.front();
    m_cola.pop_front();
    // Counted before the mutex is released, so that Esperar cannot see an empty queue and take a
    // running flush for finished.
    ++m_enCurso;
    l.unlock();
    const bool ok = Sincronizar(d);
    Cerrar(d);
    l.lock();
    --m_enCurso;
    // Set before the notification and never cleared, so one failed flush marks the whole batch for
    // whoever wakes in Esperar.
    if (!ok) m_fallida = true;
    m_hecho.notify_all();
  }
}
