#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/InstanciaUnica.h"
#include "app/LineaOrdenes.h"
#include "app/ModuloMain.h"
#include "app/Mnemonicos.h"
#include "app/MudanzaOrdenes.h"
#include "app/ClaveOrdenes.h"
#include "app/CopiaOrdenes.h"
#include "app/ExportacionOrdenes.h"
#include "base/Registro.h"
#include "i18n/TraduccionesQt.h"
#include "platform/Proceso.h"
#include "app/Bitacoras.h"
#include "recognition/HilosReconocimiento.h"

#include <cstdio>

namespace {

// The language stored in the settings, read without the settings store: opening it makes the
// toolkit read the system's locale, which it then keeps. -1 when unknown (or where the settings
// are no file).
int IdiomaSinAjustes() {
#ifdef Q_OS_UNIX
  QByteArray carpeta = qgetenv("XDG_CONFIG_HOME");
  if (carpeta.isEmpty()) carpeta = qgetenv("HOME") + "/.config";
  QFile f(QString::fromLocal8Bit(carpeta) + QStringLiteral("/brantovelix/karvolenta.conf"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  bool general = false;
  while (!f.atEnd()) {
    const QByteArray linea = f.readLine().trimmed();
    if (linea.startsWith('[')) general = linea == "[General]";
    else if (general && linea.startsWith("Idioma=")) {
      const QByteArray valor = linea.mid(7).trimmed();
      return valor == "0" ? 0 : valor == "1" ? 1 : -1;
    }
  }
#endif
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  ImpedirVolcadosMemoria();
  IgnorarTuberiasRotas();
  if (OrdenesSinVentana(argc, argv) && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The toolkit's own dialogs write dates in the user's language, not the system's.
  if (const int idioma = IdiomaSinAjustes(); idioma >= 0) FijarLocaleSistema(qint16(idioma));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("karvolenta"));
  QApplication::setOrganizationName(QStringLiteral("brantovelix"));
  QApplication::setApplicationVersion(QStringLiteral(KARVOLENTA_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/karvolenta.svg")));
  // The desktop ties the windows to the menu entry (its icon and name) by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("cat.brantovelix.Karvolenta"));
  // The log, from the first line on: what support reads of this run.
  AbrirBitacoraPrograma(QCoreApplication::arguments().contains(QStringLiteral("--verbose")));
  // Alt and a letter presses a dialog's button, as it opens a menu.
  InstalarMnemonicosDialogos();
  const OrdenesPrograma ordenes = LeerOrdenes(QCoreApplication::arguments());
  if (ordenes.Salir) return ordenes.Codigo;
  if (!ordenes.HilosReconocimiento.isEmpty()) {
    const int hilos = HilosPorPagina(ordenes.HilosReconocimiento);
    std::printf("%d\n", hilos);
    return hilos > 0 ? 0 : 1;
  }
  // A move of the archive runs without a window and ends the process.
  if (!ordenes.MoverA.isEmpty()) return MoverArchivoDesdeOrdenes(ordenes.MoverA);
  // So do the check, a backup and a restore, for scheduled jobs.
  if (!ordenes.RestaurarDe.isEmpty()) return RestaurarDesdeOrdenes(ordenes);
  if (ordenes.DeshacerRestauracion) return DeshacerRestauracionDesdeOrdenes();
  if (!ordenes.CopiarEn.isEmpty()) return CopiarDesdeOrdenes(ordenes);
  if (ordenes.Comprobar) return ComprobarDesdeOrdenes();
  if (!ordenes.ExportarEn.isEmpty()) return ExportarDesdeOrdenes(ordenes);
  if (ordenes.CambiarClave) return CambiarClaveDesdeOrdenes();
  // A second start on the same settings brings the first to the front instead.
  InstanciaUnica instancia;
  if (instancia.HayOtra()) return 0;
  // The language is asked again as at a first start.
  if (ordenes.ReiniciarIdioma) GrabarClaveReg(QStringLiteral("Idioma"), QString());
  // The main window ends the program when it closes; dialogs before it must not.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!Main()) return 1;
  return app.exec();
}
