#include "platform/PresenciaArchivo.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/FicherosPrivados.h"
#include "platform/db/Conexion.h"

namespace {

const QString NombrePresencia = QStringLiteral("Karvolenta-presencia");

// The server's advisory key of the presence: one number of the one-key space, which never
// meets the two-key locks the saves take on records.
constexpr qlonglong ClavePresencia = 0x4B72766C50726573LL;

// The system's open file: a descriptor, or on Windows a handle.
using Fichero = qintptr;
constexpr Fichero Ninguno = -1;

struct Propia {
  QString Ruta;  // the main database's path it stands for
  Fichero Descriptor = Ninguno;
};
Propia propia;

// How asking for a lock ended; the system's reason in *texto for Fallida.
EstadoPresencia Bloquear(Fichero f, bool exclusivo, QString* texto);
void Cerrar(Fichero f);

#ifdef Q_OS_WIN

// Windows locks a range of a handle; a shared and an exclusive lock of the same handle are two
// locks, so the exclusive one is asked for after the shared one is let go, and the shared one is
// taken again when it cannot be had (in between another process may take the archive to itself:
// this one then goes on without its presence, as on a folder where the file cannot be made).
EstadoPresencia Bloquear(Fichero f, bool exclusivo, QString* texto) {
  const HANDLE h = reinterpret_cast<HANDLE>(f);
  OVERLAPPED o{};
  UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &o);
  const DWORD modo = LOCKFILE_FAIL_IMMEDIATELY | (exclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(h, modo, 0, MAXDWORD, MAXDWORD, &o)) return EstadoPresencia::Tomada;
  const DWORD error = GetLastError();
  if (exclusivo) {
    OVERLAPPED otra{};
    LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &otra);
  }
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return EstadoPresencia::Ocupada;
  if (texto) *texto = QString::number(error);
  return EstadoPresencia::Fallida;
}

void Cerrar(Fichero f) { CloseHandle(reinterpret_cast<HANDLE>(f)); }

Fichero AbrirFichero(const QString& ruta, bool escritura, QString* error) {
  const std::wstring nativa = QDir::toNativeSeparators(ruta).toStdWString();
  HANDLE h = CreateFileW(nativa.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && !escritura)
    h = CreateFileW(nativa.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = QString::number(GetLastError());
    return Ninguno;
  }
  return reinterpret_cast<Fichero>(h);
}

#else

// The whole file, read (shared) or write (exclusive), without waiting. Changing a lock the
// descriptor holds checks the other processes' locks first: a refused change keeps the old one.
EstadoPresencia Bloquear(Fichero f, bool exclusivo, QString* texto) {
  struct flock l {};
  l.l_type = exclusivo ? F_WRLCK : F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  for (;;) {
    if (::fcntl(int(f), F_OFD_SETLK, &l) == 0) return EstadoPresencia::Tomada;
    if (errno != EINTR) break;
  }
  if (errno == EAGAIN || errno == EACCES) return EstadoPresencia::Ocupada;
  if (texto) *texto = QString::fromLocal8Bit(std::strerror(errno));
  return EstadoPresencia::Fallida;
}

void Cerrar(Fichero f) { ::close(int(f)); }

Fichero AbrirFichero(const QString& ruta, bool escritura, QString* error) {
  const QByteArray nativa = QFile::encodeName(ruta);
  int d = ::open(nativa.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A read-only share: a shared lock needs no more than reading.
  if (d < 0 && !escritura && (errno == EROFS || errno == EACCES))
    d = ::open(nativa.constData(), O_RDONLY | O_CLOEXEC);
  if (d < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return Ninguno;
  }
  return d;
}

#endif

// Opens (making it when missing) the presence file; Ninguno with *error when it cannot.
Fichero AbrirPresencia(const QString& rutaPrincipal, bool escritura, QString* error) {
  const QString ruta = RutaPresencia(rutaPrincipal);
  const bool existia = QFileInfo::exists(ruta);
  const Fichero f = AbrirFichero(ruta, escritura, error);
  // Made here: the folder's sharing decides who else may open it, as for the archive's files.
  if (f != Ninguno && !existia) AplicarPermisosCarpeta(ruta);
  return f;
}

}  // namespace

QString RutaPresencia(const QString& rutaPrincipal) {
  return QDir(QFileInfo(rutaPrincipal).absolutePath()).filePath(NombrePresencia);
}

EstadoPresencia AnunciarPresencia(const QString& rutaPrincipal, QString* error) {
  const QString ruta = QFileInfo(rutaPrincipal).absoluteFilePath();
  if (propia.Descriptor != Ninguno && propia.Ruta == ruta) return EstadoPresencia::Tomada;
  RetirarPresencia();
  const Fichero d = AbrirPresencia(ruta, false, error);
  if (d == Ninguno) return EstadoPresencia::Fallida;
  const EstadoPresencia e = Bloquear(d, false, error);
  if (e != EstadoPresencia::Tomada) {
    Cerrar(d);
    return e;
  }
  propia = {ruta, d};
  return e;
}

void RetirarPresencia() {
  if (propia.Descriptor != Ninguno) Cerrar(propia.Descriptor);
  propia = {};
}

QString PresenciaAnunciada() { return propia.Descriptor != Ninguno ? propia.Ruta : QString(); }

EstadoPresencia AnunciarPresenciaServidor(bd::Conexion& conexion, QString* error) {
  bool ok = false;
  const QVariant v = conexion.Escalar(QStringLiteral("select pg_try_advisory_lock_shared(?::bigint)"),
                                      {ClavePresencia}, &ok);
  if (!ok) {
    if (error) *error = conexion.TextoErrores();
    return EstadoPresencia::Fallida;
  }
  return v.toBool() ? EstadoPresencia::Tomada : EstadoPresencia::Ocupada;
}

ArchivoExclusivo::ArchivoExclusivo(const QString& rutaPrincipal) {
  const QString ruta = QFileInfo(rutaPrincipal).absoluteFilePath();
  if (propia.Descriptor != Ninguno && propia.Ruta == ruta) {
    // A refused change leaves the shared lock as it was.
    m_estado = Bloquear(propia.Descriptor, true, &m_error);
    m_convertida = m_estado == EstadoPresencia::Tomada;
    return;
  }
  const Fichero d = AbrirPresencia(ruta, true, &m_error);
  if (d == Ninguno) return;
  m_estado = Bloquear(d, true, &m_error);
  if (m_estado != EstadoPresencia::Tomada)
    Cerrar(d);
  else
    m_descriptor = d;
}

ArchivoExclusivo::ArchivoExclusivo(bd::Conexion& conexion) : m_conexion(&conexion) {
  bool ok = false;
  const QVariant v = conexion.Escalar(QStringLiteral("select pg_try_advisory_lock(?::bigint)"),
                                      {ClavePresencia}, &ok);
  if (!ok) {
    m_error = conexion.TextoErrores();
    m_estado = EstadoPresencia::Fallida;
  } else {
    m_estado = v.toBool() ? EstadoPresencia::Tomada : EstadoPresencia::Ocupada;
  }
  if (m_estado != EstadoPresencia::Tomada) m_conexion = nullptr;
}

ArchivoExclusivo::~ArchivoExclusivo() { Soltar(); }

void ArchivoExclusivo::Soltar() {
  if (m_conexion) {
    m_conexion->Ejecutar(QStringLiteral("select pg_advisory_unlock(?::bigint)"), {ClavePresencia});
    m_conexion = nullptr;
  }
  if (m_convertida && propia.Descriptor != Ninguno) {
    // Back to shared: nothing else can hold a lock on it meanwhile, so this cannot fail.
    Bloquear(propia.Descriptor, false, nullptr);
    m_convertida = false;
  }
  if (m_descriptor != -1) {
    Cerrar(m_descriptor);
    m_descriptor = -1;
  }
  if (m_estado == EstadoPresencia::Tomada) m_estado = EstadoPresencia::Fallida;
}

std::unique_ptr<ArchivoExclusivo> ArchivoParaSi(const QString& rutaPrincipal, bd::Conexion* guardada,
                                                bd::Conexion& propia) {
  if (!bd::EsRutaServidor(rutaPrincipal)) return std::make_unique<ArchivoExclusivo>(rutaPrincipal);
  if (guardada && guardada->Abierta() && guardada->EsServidor())
    return std::make_unique<ArchivoExclusivo>(*guardada);
  propia.Abrir(rutaPrincipal);
  return std::make_unique<ArchivoExclusivo>(propia);
}
