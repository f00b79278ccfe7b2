#include "platform/FicherosPrivados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr QFileDevice::Permissions CarpetaPrivada =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The lock a running program holds in its temporary folder (and the lock's own helper files,
// which share its name).
const QString NombreCerrojoTemporal = QStringLiteral(".en-uso");
std::unique_ptr<QLockFile> cerrojoTemporal;
QString carpetaReservada;

#ifdef Q_OS_UNIX
QFileDevice::Permissions PermisosDeModo(mode_t modo) {
  QFileDevice::Permissions p;
  if (modo & S_IRUSR) p |= QFileDevice::ReadOwner;
  if (modo & S_IWUSR) p |= QFileDevice::WriteOwner;
  if (modo & S_IXUSR) p |= QFileDevice::ExeOwner;
  if (modo & S_IRGRP) p |= QFileDevice::ReadGroup;
  if (modo & S_IWGRP) p |= QFileDevice::WriteGroup;
  if (modo & S_IXGRP) p |= QFileDevice::ExeGroup;
  if (modo & S_IROTH) p |= QFileDevice::ReadOther;
  if (modo & S_IWOTH) p |= QFileDevice::WriteOther;
  if (modo & S_IXOTH) p |= QFileDevice::ExeOther;
  return p;
}

mode_t ModoDePermisos(QFileDevice::Permissions p) {
  mode_t modo = 0;
  if (p & QFileDevice::ReadOwner) modo |= S_IRUSR;
  if (p & QFileDevice::WriteOwner) modo |= S_IWUSR;
  if (p & QFileDevice::ExeOwner) modo |= S_IXUSR;
  if (p & QFileDevice::ReadGroup) modo |= S_IRGRP;
  if (p & QFileDevice::WriteGroup) modo |= S_IWGRP;
  if (p & QFileDevice::ExeGroup) modo |= S_IXGRP;
  if (p & QFileDevice::ReadOther) modo |= S_IROTH;
  if (p & QFileDevice::WriteOther) modo |= S_IWOTH;
  if (p & QFileDevice::ExeOther) modo |= S_IXOTH;
  return modo;
}

// The descriptor's file takes the permissions decided for the folder it is in.
bool AplicarEnDescriptor(int fd, const QString& ruta) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  const bool esCarpeta = S_ISDIR(st.st_mode);
  const PermisosNuevos p = PermisosEnCarpeta(QFileInfo(ruta).absolutePath());
  mode_t modo = ModoDePermisos(esCarpeta ? p.Carpeta : p.Fichero);
  // A folder made in a setgid folder is setgid itself, so that what goes into it keeps the
  // office's group too; a plain mode would take that away.
  if (esCarpeta && p.Compartida) modo |= st.st_mode & S_ISGID;
  // The group first: a change of group by somebody other than the superuser clears the setgid
  // bit, which the mode then puts back. A group the user is no member of is refused; the file
  // keeps the one it has.
  if (p.Grupo >= 0 && st.st_gid != gid_t(p.Grupo)) {
    const int r = ::fchown(fd, uid_t(-1), gid_t(p.Grupo));
    Q_UNUSED(r);
  }
  return ::fchmod(fd, modo) == 0;
}
#endif

}  // namespace

bool CrearCarpetaPrivada(const QString& ruta) {
  if (ruta.isEmpty()) return false;
  const QString carpeta = QDir::cleanPath(ruta);
  constexpr QFileDevice::Permissions privada =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  if (!QFileInfo(carpeta).isDir()) {
    const QString padre = QFileInfo(carpeta).absolutePath();
    // Another copy of the program may create it at the same moment: what counts is that it is
    // there afterwards, and then it is made private like any existing one.
    if (!QDir().mkpath(padre) || (!QDir().mkdir(carpeta, privada) && !QFileInfo(carpeta).isDir()))
      return false;
  }
  return QFile::setPermissions(carpeta, privada);
}

bool HacerPrivado(QFileDevice& fichero) { return fichero.setPermissions(PermisosPrivados); }

QString CrearFicheroPrivado(const QString& carpeta, const QString& prefijo,
                            const QString& sufijo) {
  // The temporary file's own way: a name tried with exclusive creation until one is free, made
  // for its owner only.
  QTemporaryFile fichero(QDir(carpeta).filePath(prefijo + QStringLiteral("XXXXXX") + sufijo));
  fichero.setAutoRemove(false);
  if (!fichero.open()) return {};
  if (!HacerPrivado(fichero)) {
    fichero.remove();
    return {};
  }
  return fichero.fileName();
}

PermisosNuevos PermisosEnCarpeta(const QString& carpeta) {
  PermisosNuevos p;
  p.Fichero = PermisosPrivados;
  p.Carpeta = CarpetaPrivada;
#ifdef Q_OS_UNIX
  struct stat st {};
  if (carpeta.isEmpty() || ::stat(QFile::encodeName(carpeta).constData(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return p;
  if ((st.st_mode & S_IWOTH) && (st.st_mode & S_ISVTX)) return p;
  if (st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH | S_ISGID))) return p;
  p.Compartida = true;
  // The program must be able to write what it makes itself, however the folder is set up.
  p.Carpeta = PermisosDeModo(st.st_mode & 0777) | CarpetaPrivada;
  p.Fichero = PermisosDeModo(st.st_mode & 0666) | PermisosPrivados;
  p.Grupo = qint64(st.st_gid);
#else
  Q_UNUSED(carpeta);
#endif
  return p;
}

bool AplicarPermisosCarpeta(QFileDevice& fichero) {
#ifdef Q_OS_UNIX
  // A file replaced keeps what it had: the save copied it onto the file that takes its place.
  if (qobject_cast<QSaveFile*>(&fichero) && QFileInfo::exists(fichero.fileName())) return true;
  return AplicarEnDescriptor(fichero.handle(), fichero.fileName());
#else
  // Windows gives a new file its folder's access list, which is the office's choice there.
  Q_UNUSED(fichero);
  return true;
#endif
}

bool AplicarPermisosCarpeta(const QString& ruta) {
#ifdef Q_OS_UNIX
  // Through a descriptor of the file itself: a link put in its place is not followed.
  const int fd =
      ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = AplicarEnDescriptor(fd, ruta);
  ::close(fd);
  return ok;
#else
  Q_UNUSED(ruta);
  return true;
#endif
}

bool ReservarCarpetaTemporal(const QString& carpeta) {
  if (carpeta.isEmpty()) return false;
  const QString limpia = QDir::cleanPath(carpeta);
  // Qt's and the libraries' temporary files (the print spool among them) follow these.
#ifdef Q_OS_WIN
  qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(limpia)));
  qputenv("TEMP", QFile::encodeName(QDir::toNativeSeparators(limpia)));
#else
  qputenv("TMPDIR", QFile::encodeName(limpia));
#endif
  if (cerrojoTemporal && carpetaReservada == limpia) return true;
  cerrojoTemporal.reset();
  carpetaReservada.clear();
  auto cerrojo = std::make_unique<QLockFile>(QDir(limpia).filePath(NombreCerrojoTemporal));
  // Held as long as the program runs: only a holder that is gone makes it stale, never its age.
  cerrojo->setStaleLockTime(0);
  if (!cerrojo->tryLock(0)) return false;
  cerrojoTemporal = std::move(cerrojo);
  carpetaReservada = limpia;
  const QFileInfoList restos = QDir(limpia).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& resto : restos) {
    if (resto.fileName().startsWith(NombreCerrojoTemporal)) continue;
    // A link goes, never what it points to.
    if (resto.isDir() && !resto.isSymLink())
      QDir(resto.filePath()).removeRecursively();
    else
      QFile::remove(resto.filePath());
  }
  return true;
}
