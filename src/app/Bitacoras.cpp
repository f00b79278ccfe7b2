#include "app/Bitacoras.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSysInfo>
#include <QUrl>

#include "base/Carpetas.h"
#include "platform/Bitacora.h"

QString CarpetaBitacoraPrograma() {
  const QString datos = CarpetaDatos();
  return datos == QLatin1String("-1") ? QString() : CarpetaBitacora(datos);
}

void AbrirBitacoraPrograma(bool detallado) {
  OpcionesBitacora opciones;
  opciones.Detallada = detallado;
  if (!AbrirBitacora(CarpetaBitacoraPrograma(), opciones)) return;
  // No key or passphrase is ever on the command line (they come from the secret store, the
  // environment or the standard input), so it is written whole.
  qCInfo(lcPrograma).noquote() << "Karvolenta" << QCoreApplication::applicationVersion()
                               << "started, Qt" << qVersion() << "on"
                               << QSysInfo::prettyProductName() << "pid"
                               << QCoreApplication::applicationPid() << "arguments"
                               << QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

bool MostrarCarpetaBitacora() {
  const QString carpeta = CarpetaBitacoraPrograma();
  if (carpeta.isEmpty() || !QDir().mkpath(carpeta)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(carpeta));
}
