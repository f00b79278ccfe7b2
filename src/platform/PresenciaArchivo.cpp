#include "platform/PresenciaArchivo.h"

#include <fcntl.h>
#include <unistd.h>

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

struct Propia {
  QString Ruta;  // the main database's path it stands for
  int Descriptor = -1;
};
Propia propia;

QString TextoErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The whole file, read (shared) or write (exclusive), without waiting.
int Bloquear(int descriptor, short tipo) {
  struct flock l {};
  l.l_type = tipo;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  for (;;) {
    if (::fcntl(descriptor, F_OFD_SETLK, &l) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

EstadoPresencia Resultado(int error, QString* texto) {
  if (error == 0) return EstadoPresencia::Tomada;
  if (error == EAGAIN || error == EACCES) return EstadoPresencia::Ocupada;
  if (texto) *texto = QString::fromLocal8Bit(std::strerror(error));
  return EstadoPresencia::Fallida;
}

// Opens (making it when missing) the presence file; -1 with *error when it cannot.
int AbrirPresencia(const QString& rutaPrincipal, bool escritura, QString* error) {
  const QString ruta = RutaPresencia(rutaPrincipal);
  const QByteArray nativa = QFile::encodeName(ruta);
  const bool existia = QFileInfo::exists(ruta);
  int d = ::open(nativa.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (d < 0 && !escritura && (errno == EROFS || errno == EACCES))
    d = ::open(nativa.constData(), O_RDONLY | O_CLOEXEC);
  if (d < 0) {
    if (error) *error = TextoErrno();
    return -1;
  }
  // Made here: the folder's sharing decides who else may open it, as for the archive's files.
  if (!existia) AplicarPermisosCarpeta(ruta);
  return d;
}

}  // namespace

QString RutaPresencia(const QString& rutaPrincipal) {
  return QDir(QFileInfo(rutaPrincipal).absolutePath()).filePath(NombrePresencia);
}

EstadoPresencia AnunciarPresencia(const QString& rutaPrincipal, QString* error) {
  const QString ruta = QFileInfo(rutaPrincipal).absoluteFilePath();
  if (propia.Descriptor >= 0 && propia.Ruta == ruta) return EstadoPresencia::Tomada;
  RetirarPresencia();
  const int d = AbrirPresencia(ruta, false, error);
  if (d < 0) return EstadoPresencia::Fallida;
  const EstadoPresencia e = Resultado(Bloquear(d, F_RDLCK), error);
  if (e != EstadoPresencia::Tomada) {
    ::close(d);
    return e;
  }
  propia = {ruta, d};
  return e;
}

void RetirarPresencia() {
  if (propia.Descriptor >= 0) ::close(propia.Descriptor);
  propia = {};
}

QString PresenciaAnunciada() { return propia.Descriptor >= 0 ? propia.Ruta : QString(); }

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
  if (propia.Descriptor >= 0 && propia.Ruta == ruta) {
    // A failed conversion leaves the shared lock as it was.
    m_estado = Resultado(Bloquear(propia.Descriptor, F_WRLCK), &m_error);
    m_convertida = m_estado == EstadoPresencia::Tomada;
    return;
  }
  m_descriptor = AbrirPresencia(ruta, true, &m_error);
  if (m_descriptor < 0) return;
  m_estado = Resultado(Bloquear(m_descriptor, F_WRLCK), &m_error);
  if (m_estado != EstadoPresencia::Tomada) {
    ::close(m_descriptor);
    m_descriptor = -1;
  }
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
  if (m_convertida && propia.Descriptor >= 0) {
    // Back to shared: nothing else can hold a lock on it meanwhile, so this cannot fail.
    Bloquear(propia.Descriptor, F_RDLCK);
    m_convertida = false;
  }
  if (m_descriptor >= 0) {
    ::close(m_descriptor);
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
