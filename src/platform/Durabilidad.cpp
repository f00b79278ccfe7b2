/*
 * Flushes files and folders to the disk, and replaces one file with another on top of that. Each
 * flush opens the path anew, so the caller needs no open descriptor. The replacement keeps a fixed
 * order: the new content, the rename, then the folder holding the name.
 */
#include "platform/Durabilidad.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path Sistema(const QString& ruta) {
#ifdef Q_OS_WIN
  return std::filesystem::path(ruta.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(ruta).toStdString());
#endif
}

}  // namespace

bool FicheroADisco(const QString& ruta) {
#ifdef Q_OS_WIN
  QFile f(ruta);
  // Opened for writing as well, because FlushFileBuffers needs a handle with write access.
  if (!f.open(QIODevice::ReadWrite)) return false;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()))) != 0;
#else
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

bool CarpetaADisco(const QString& carpeta) {
#ifdef Q_OS_WIN
  // The file system keeps its names durable itself.
  Q_UNUSED(carpeta);
  return true;
#else
  const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

bool SustituirFichero(const QString& nuevo, const QString& destino, QString* error) {
  // Without this flush first, a power cut could leave the destination's name on content that never
  // reached the disk.
  if (!FicheroADisco(nuevo)) {
    if (error) *error = QStringLiteral("fsync: %1").arg(nuevo);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(Sistema(nuevo), Sistema(destino), ec);
  if (ec) {
    if (error) *error = QString::fromLocal8Bit(ec.message().c_str());
    return false;
  }
  CarpetaADisco(QFileInfo(destino).absolutePath());
  return true;
}
