#include "platform/FicherosPrivados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
