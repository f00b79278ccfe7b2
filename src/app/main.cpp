#include <QApplication>
#include <QIcon>

#include "app/ModuloMain.h"
#include "app/MudanzaOrdenes.h"
#include "platform/Proceso.h"

int main(int argc, char* argv[]) {
  LimitarHilosReconocimiento(argv);
  IgnorarTuberiasRotas();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("karvolenta"));
  QApplication::setOrganizationName(QStringLiteral("brantovelix"));
  QApplication::setApplicationVersion(QStringLiteral(KARVOLENTA_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/karvolenta.svg")));
  // The desktop ties the windows to the menu entry (its icon and name) by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("cat.brantovelix.Karvolenta"));
  // A move of the archive runs without a window and ends the process.
  const QStringList args = QCoreApplication::arguments();
  const qsizetype mover = args.indexOf(QStringLiteral("--move-archive"));
  if (mover > 0) {
    if (mover + 1 >= args.size()) return 2;
    return MoverArchivoDesdeOrdenes(args.at(mover + 1));
  }
  // The main window ends the program when it closes; dialogs before it must not.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!Main()) return 1;
  return app.exec();
}
