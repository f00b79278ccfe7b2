#include "platform/FicherosPrivados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
