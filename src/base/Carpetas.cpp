#include "base/Carpetas.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/Estado.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"

QString CarpetaDatos() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return QStringLiteral("-1");
  return QDir::toNativeSeparators(base) + QDir::separator() + QStringLiteral("Karvolenta");
}

QString CarpetaImagenes() {
  // On a server the volumes are its tables, named as the files would be.
  if (bd::HayServidor()) return bd::RutaServidor(QString());
  QString ruta = LeerClaveReg(QStringLiteral("DirImagen"));
  if (ruta == QLatin1String("-1")) ruta = PonerBarra(CarpetaDatos());
  // With its parents: the default data folder itself may not exist yet.
  if (!ruta.isEmpty() && !ExisteCarpeta(ruta)) QDir().mkpath(ruta);
  return ruta;
}

bool ExisteCarpeta(const QString& ruta) {
  if (ruta.isEmpty()) return false;
  return QFileInfo(ruta).isDir();
}

bool ExisteFichero(const QString& ruta) {
  if (ruta.isEmpty()) return false;
  return QFileInfo(ruta).isFile();
}
